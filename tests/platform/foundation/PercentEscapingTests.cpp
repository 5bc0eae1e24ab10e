#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/QueryString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Text = std::optional<std::string>;
constexpr auto ASCII = PercentEscapeEncoding::ASCII;
constexpr auto UTF8 = PercentEscapeEncoding::UTF8;

struct EscapeCase {
    std::string text;
    Text ascii;
    Text utf8;
};

TEST(PercentEscaping, EscapesWhatAURIMayNotCarry) {
    const EscapeCase cases[] = {
        {"", "", ""},
        {"a b&c", "a%20b&c", "a%20b&c"},
        {"d[coord]", "d%5Bcoord%5D", "d%5Bcoord%5D"},
        {"-_.!~*'();/?:@&=+$,", "-_.!~*'();/?:@&=+$,", "-_.!~*'();/?:@&=+$,"},
        {"AZaz09", "AZaz09", "AZaz09"},
        {"100%", "100%25", "100%25"},
        {"a#b", "a%23b", "a%23b"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\n\t\x7f", "%0A%09%7F", "%0A%09%7F"},
        {std::string("a\0b", 3), "a%00b", "a%00b"},
        {"caf\xC3\xA9", std::nullopt, "caf%C3%A9"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", std::nullopt, "%E6%97%A5%E6%9C%AC"},
        {"\xF0\x9F\x98\x80", std::nullopt, "%F0%9F%98%80"},
        {"\xED\xA0\x80", std::nullopt, std::nullopt}, // a lone surrogate
        {"\xFF", std::nullopt, std::nullopt},
        {"\xC3", std::nullopt, std::nullopt},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringByAddingPercentEscapes(c.text, ASCII), c.ascii);
        EXPECT_EQ(stringByAddingPercentEscapes(c.text, UTF8), c.utf8);
    }
}

TEST(PercentEscaping, EscapesEveryByteOutsideTheLegalSet) {
    const std::string legal = "-_.!~*'();/?:@&=+$,";
    for (int b = 0; b < 128; ++b) {
        auto c = static_cast<char>(b);
        bool expectLegal = std::isalnum(b) || legal.find(c) != std::string::npos;
        EXPECT_EQ(isURILegalCharacter(static_cast<unsigned char>(b)), expectLegal) << b;
        auto escaped = stringByAddingPercentEscapes(std::string(1, c), ASCII);
        ASSERT_TRUE(escaped);
        EXPECT_EQ(escaped->size(), expectLegal ? 1u : 3u) << b;
    }
}

TEST(PercentEscaping, DecodesEscapesInTheEncoding) {
    const EscapeCase cases[] = {
        {"", "", ""},
        {"a%20b", "a b", "a b"},
        {"a+b", "a+b", "a+b"},
        {"%3d%3D", "==", "=="},
        {"%2525", "%25", "%25"},
        {"%00", std::string(1, '\0'), std::string(1, '\0')},
        {"%", std::nullopt, std::nullopt},
        {"x%2", std::nullopt, std::nullopt},
        {"%zz", std::nullopt, std::nullopt},
        {"%g0", std::nullopt, std::nullopt},
        {"%C3%A9", std::nullopt, "\xC3\xA9"},
        {"%7F", "\x7F", "\x7F"},
        {"%80", std::nullopt, std::nullopt},
        {"%C3", std::nullopt, std::nullopt},
        {"%C3x%A9", std::nullopt, std::nullopt},
        {"%ED%A0%80", std::nullopt, std::nullopt},          // would decode to a lone surrogate
        {"%C0%AF", std::nullopt, std::nullopt},             // an overlong "/"
        {"caf\xC3\xA9%20", "caf\xC3\xA9 ", "caf\xC3\xA9 "}, // characters that were not escaped stay
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringByReplacingPercentEscapes(c.text, ASCII), c.ascii);
        EXPECT_EQ(stringByReplacingPercentEscapes(c.text, UTF8), c.utf8);
    }
}

TEST(PercentEscaping, DecodingUndoesEscaping) {
    std::string everyASCII;
    for (int b = 0; b < 128; ++b)
        everyASCII += static_cast<char>(b);
    const std::string texts[] = {
        everyASCII,
        "100% sure & done",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
        "http://x.test/?a=1&b=c d#e",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto escaped = stringByAddingPercentEscapes(text, UTF8);
        ASSERT_TRUE(escaped);
        EXPECT_EQ(stringByReplacingPercentEscapes(*escaped, UTF8), text);
        // Escaping twice escapes the escapes.
        EXPECT_EQ(stringByReplacingPercentEscapes(*stringByAddingPercentEscapes(*escaped, UTF8), UTF8),
                  escaped);
    }
}

TEST(QueryString, SplitsAndDecodesPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* query;
        Pairs pairs;
    } cases[] = {
        {"", {}},
        {"&&", {}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"noequals&=x&y=&k=v", {{"k", "v"}}},
        {"=", {}},
        {"k=a%3Db", {{"k", "a=b"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"k=1&k=2", {{"k", "1"}, {"k", "2"}}},
        {"k=+%2B", {{"k", "++"}}},
        {"url=http%3A%2F%2Fx.test%2F%3Fa%3D1%26b%3D2", {{"url", "http://x.test/?a=1&b=2"}}},
        {"k=%C3%A9&j=1", {{"j", "1"}}},
        {"k=%zz&j=1", {{"j", "1"}}},
        {"%zz=1&j=1", {{"j", "1"}}},
        {"a%20b=c%26d", {{"a b", "c&d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(queryPairs(c.query, ASCII), c.pairs);
    }
    EXPECT_EQ(queryPairs("k=%C3%A9", UTF8), (Pairs{{"k", "\xC3\xA9"}}));
}

} // namespace
