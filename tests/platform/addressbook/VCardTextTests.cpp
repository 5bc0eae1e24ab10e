#include "platform/addressbook/VCardText.h"

#include <gtest/gtest.h>

namespace {

TEST(VCardText, EscapesAndUnescapesValues) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Smith, Jones; Partners", "Smith\\, Jones\\; Partners"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\nlines"},
        {"\\n is not a line break", "\\\\n is not a line break"},
        {"trailing\\", "trailing\\\\"},
        {"Zürich 東京", "Zürich 東京"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VCardText::escapeText(c.text), c.escaped);
        EXPECT_EQ(VCardText::unescapeText(c.escaped), c.text);
    }
    // What other applications write.
    EXPECT_EQ(VCardText::unescapeText("A\\NB\\:C\\x"), "A\nB:C\\x");
}

TEST(VCardText, StorableTextKeepsOnlyWhatACardHolds) {
    struct Case {
        std::string given;
        std::string stored;
    };
    const Case cases[] = {
        {"a\r\nb\rc\nd", "a\nb\nc\nd"},
        {std::string("nul\0bell\a tab\tdel\x7f", 18), "nulbell tab\tdel"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"lone surrogate \xED\xA0\x80", "lone surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xE6\x9D", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ok 😀", "ok 😀"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VCardText::storableText(c.given), c.stored);
}

TEST(VCardText, SplitsComponentsOnlyAtUnescapedSeparators) {
    EXPECT_EQ(VCardText::splitComponents("Doe;John\\;Jr;;Dr\\, Prof;"),
              (std::vector<std::string>{"Doe", "John;Jr", "", "Dr, Prof", ""}));
    EXPECT_EQ(VCardText::splitComponents("a\\\\;b"), (std::vector<std::string>{"a\\", "b"}));
    EXPECT_EQ(VCardText::splitComponents(""), (std::vector<std::string>{""}));
}

TEST(VCardText, QuotesParameterValues) {
    struct Case {
        std::string label;
        std::string quoted;
    };
    const Case cases[] = {
        {"work", "\"work\""}, {"a;b:c,d", "\"a;b:c,d\""}, {"say \"hi\"", "\"say ^'hi^'\""},
        {"x\ny", "\"x^ny\""}, {"^caret", "\"^^caret\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(VCardText::quoteParameterValue(c.label), c.quoted);
        auto line = VCardText::parseContentLine("TEL;TYPE=" + c.quoted + ":1");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->parameter("TYPE"), std::vector<std::string>{c.label});
        EXPECT_EQ(line->value, "1");
    }
}

TEST(VCardText, FoldsAtSeventyFiveOctetsWithoutSplittingCharacters) {
    struct Case {
        std::string line;
    };
    const Case cases[] = {
        {std::string(75, 'a')},
        {std::string(76, 'a')},
        {std::string(300, 'b')},
        {"NOTE:" + std::string(40, 'x') +
         [] {
             std::string s;
             for (int i = 0; i < 60; ++i)
                 s += "é東😀";
             return s;
         }()},
        {""},
    };
    for (const Case& c : cases) {
        std::string folded = VCardText::foldLine(c.line);
        std::size_t start = 0;
        bool first = true;
        while (start < folded.size()) {
            std::size_t end = folded.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            std::string physical = folded.substr(start, end - start);
            EXPECT_LE(physical.size(), VCardText::kFoldWidth);
            if (!first) {
                EXPECT_EQ(physical[0], ' ');
            }
            // Every physical line is whole UTF-8 on its own.
            EXPECT_EQ(VCardText::storableText(physical), physical);
            start = end + 2;
            first = false;
        }
        EXPECT_EQ(VCardText::unfold(folded, 1 << 20),
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

TEST(VCardText, UnfoldsLineEndsAndDropsOverlongLines) {
    std::size_t dropped = 0;
    auto lines =
        VCardText::unfold("A:1\nB:2\r\n  3\r\n\tx\r\n\r\nC:" + std::string(50, 'z') + "\nD:4", 20, &dropped);
    EXPECT_EQ(lines, (std::vector<std::string>{"A:1", "B:2 3x", "D:4"}));
    EXPECT_EQ(dropped, 1u);
}

TEST(VCardText, ParsesContentLines) {
    auto line = VCardText::parseContentLine("item1.tel;type=WORK,voice;PREF=1;VALUE=\"a:b\":tel:+1;x");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->group, "item1");
    EXPECT_EQ(line->name, "TEL");
    EXPECT_EQ(line->parameter("TYPE"), (std::vector<std::string>{"WORK", "voice"}));
    EXPECT_EQ(line->parameter("VALUE"), std::vector<std::string>{"a:b"});
    EXPECT_EQ(line->value, "tel:+1;x");

    auto bare = VCardText::parseContentLine("TEL;WORK:123");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->parameter("TYPE"), std::vector<std::string>{"WORK"});

    for (const char* broken : {"", ":value", "NOVALUE", "TEL;TYPE=\"open:1", "T EL:1", "TEL;=x:1"})
        EXPECT_FALSE(VCardText::parseContentLine(broken)) << broken;
}

} // namespace
