#include "json/CDataScanner.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::shared_ptr<CDataScanner> scannerOver(std::string_view text) {
    return CDataScanner::scannerWithData(Value::data(bytesOf(text)));
}

} // namespace

TEST(CDataScanner, EmptyAndAbsentDataAreAtTheEnd) {
    for (const Value& data : {Value::data({}), Value()}) {
        auto scanner = CDataScanner::scannerWithData(data);
        EXPECT_TRUE(scanner->isAtEnd());
        EXPECT_EQ(scanner->currentCharacter(), 0);
        EXPECT_EQ(scanner->scanCharacter(), 0);
        EXPECT_FALSE(scanner->scanCharacter(0));
        Value number = Value::string("untouched");
        EXPECT_FALSE(scanner->scanNumber(&number));
        EXPECT_TRUE(number.isString());
        std::string text;
        EXPECT_FALSE(scanner->scanUpToString("x", &text));
        EXPECT_FALSE(scanner->scanUpToCharactersFromSet(NSCharacterSet(), &text));
        EXPECT_EQ(scanner->remainingString(), "");
        EXPECT_EQ(scanner->scanLocation(), 0u);
    }
}

TEST(CDataScanner, SkipsOnlyCLocaleWhitespace) {
    auto scanner = scannerOver("  \t\r\n x");
    scanner->skipWhitespace();
    EXPECT_EQ(scanner->scanLocation(), 6u);
    EXPECT_EQ(scanner->currentCharacter(), 'x');

    auto other = scannerOver("\v\f\xA0 ");
    other->skipWhitespace();
    EXPECT_EQ(other->scanLocation(), 2u); // 0xA0 is no white space
    EXPECT_EQ(other->currentCharacter(), 0xA0);
}

TEST(CDataScanner, ScansNumbersAsDoubles) {
    struct Case {
        const char* text;
        bool matches;
        double value;
        std::uint32_t location;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"12,3", true, 12.0, 2},
        {"-1.5e3", true, -1500.0, 6},
        {"1e+5", true, 1.0, 2},
        {"1.2.3", true, 1.2, 5},
        {"-", true, 0.0, 1},
        {"1e", true, 1.0, 2},
        {".5", true, 0.5, 2},
        {"1-2", true, 1.0, 3},
        {"00012", true, 12.0, 5},
        {"1e400", true, inf, 5},
        {"-1e400", true, -inf, 6},
        {"1e-400", true, 0.0, 6},
        {"4.9e-324", true, 4.9e-324, 8},
        {"9007199254740993", true, 9007199254740992.0, 16},
        {"-9999999999999999999", true, -1e19, 20},
        {"123456789012345678901", true, 123456789012345678901.0, 21},
        {"+5", false, 0, 0},
        {"x1", false, 0, 0},
    };
    for (const Case& c : cases) {
        auto scanner = scannerOver(c.text);
        Value number;
        EXPECT_EQ(scanner->scanNumber(&number), c.matches) << c.text;
        EXPECT_EQ(scanner->scanLocation(), c.location) << c.text;
        if (!c.matches)
            continue;
        EXPECT_EQ(number.numberType(), Value::NumberType::Double) << c.text;
        EXPECT_EQ(number.doubleValue(), c.value) << c.text;
    }
    // Matching without an out-parameter still moves the cursor.
    auto scanner = scannerOver("42]");
    EXPECT_TRUE(scanner->scanNumber(nullptr));
    EXPECT_EQ(scanner->currentCharacter(), ']');
}

TEST(CDataScanner, NumberAlphabetCanBeReplaced) {
    auto scanner = scannerOver("+2.5e+1;");
    scanner->setDoubleCharacters(NSCharacterSet::characterSetWithCharactersInString("0123456789.e+"));
    Value number;
    ASSERT_TRUE(scanner->scanNumber(&number));
    EXPECT_EQ(number.doubleValue(), 25.0);
    EXPECT_EQ(scanner->currentCharacter(), ';');
}

TEST(CDataScanner, LiteralsMatchWholeOrNotAtAll) {
    auto scanner = scannerOver("tru");
    std::string text = "before";
    EXPECT_FALSE(scanner->scanUTF8String("true", &text));
    EXPECT_EQ(scanner->scanLocation(), 0u);
    EXPECT_EQ(text, "before");
    EXPECT_TRUE(scanner->scanUTF8String("tr", &text));
    EXPECT_EQ(text, "tr");
    EXPECT_FALSE(scanner->scanString("x", &text));
    EXPECT_TRUE(scanner->scanString("u", nullptr));
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_FALSE(scanner->scanCharacter('u'));
}

TEST(CDataScanner, ScansRunsOfASet) {
    NSCharacterSet digits = NSCharacterSet::characterSetWithCharactersInString("0123456789");
    auto scanner = scannerOver("ab\xC3\xA9"
                               "12x");
    std::string text;
    EXPECT_FALSE(scanner->scanCharactersFromSet(digits, &text));
    EXPECT_TRUE(scanner->scanUpToCharactersFromSet(digits, &text));
    EXPECT_EQ(text, "ab\xC3\xA9");
    EXPECT_FALSE(scanner->scanUpToCharactersFromSet(digits, &text));
    EXPECT_TRUE(scanner->scanCharactersFromSet(digits, &text));
    EXPECT_EQ(text, "12");
    EXPECT_EQ(scanner->currentCharacter(), 'x');
}

TEST(CDataScanner, RunsThatAreNotUTF8MoveTheCursorButYieldNoString) {
    auto scanner = scannerOver("a\xFF b");
    std::string text = "before";
    EXPECT_TRUE(
        scanner->scanUpToCharactersFromSet(NSCharacterSet::characterSetWithCharactersInString(" "), &text));
    EXPECT_EQ(text, "before");
    EXPECT_EQ(scanner->scanLocation(), 2u);
    scanner->setScanLocation(0);
    EXPECT_EQ(scanner->remainingString(), std::nullopt);
    EXPECT_EQ(scanner->scanLocation(), 0u);
}

TEST(CDataScanner, ScansUpToAString) {
    auto scanner = scannerOver("key=value; next");
    std::string text;
    EXPECT_FALSE(scanner->scanUpToString("missing", &text));
    EXPECT_EQ(scanner->scanLocation(), 0u);
    EXPECT_TRUE(scanner->scanUpToString("; ", &text));
    EXPECT_EQ(text, "key=value");
    EXPECT_EQ(scanner->scanLocation(), 9u);
    EXPECT_TRUE(scanner->scanUpToString(";", &text)); // an occurrence at the cursor is an empty run
    EXPECT_EQ(text, "");
    EXPECT_EQ(scanner->scanLocation(), 9u);
    EXPECT_TRUE(scanner->scanUpToString("t", nullptr));
    EXPECT_EQ(scanner->remainingString(), "t");
    EXPECT_FALSE(scanner->scanUpToString("xt", nullptr)); // longer than what is left

    // A zero byte ends the search.
    auto zero = CDataScanner::scannerWithData(Value::data({'a', 'b', 0, 'c', 'd'}));
    EXPECT_FALSE(zero->scanUpToString("cd", nullptr));
    EXPECT_TRUE(zero->scanUpToString("b", &text));
    EXPECT_EQ(text, "a");
}

TEST(CDataScanner, LocationsAndData) {
    Value data = Value::data(bytesOf("abcdef"));
    auto scanner = CDataScanner::scannerWithData(data);
    scanner->scanCharacter();
    scanner->scanCharacter();
    std::uint32_t saved = scanner->scanLocation();
    scanner->scanUpToString("f", nullptr);
    scanner->setScanLocation(saved);
    EXPECT_EQ(scanner->currentCharacter(), 'c');
    scanner->setScanLocation(100);
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_EQ(scanner->scanLocation(), 6u);

    scanner->setScanLocation(3);
    scanner->setData(data); // the same buffer: the cursor stays
    EXPECT_EQ(scanner->scanLocation(), 3u);
    scanner->setData(Value::data(bytesOf("abcdef"))); // an equal but different buffer
    EXPECT_EQ(scanner->scanLocation(), 0u);
    scanner->setData(Value());
    EXPECT_TRUE(scanner->data().isAbsent());
    EXPECT_TRUE(scanner->isAtEnd());
}
