/*
 * Checks the DevTools JSON reader and writer as a pair. parseDevToolsJson turns text into a Value
 * that tests false when the text is refused. serializeDevToolsJson writes a Value as compact text,
 * or as the empty string when the Value has no JSON form or nests too deeply. The cases cover
 * round trips, number types, strict refusal of malformed text, depth limits on both sides and the
 * repair of invalid UTF-8 on output.
 */
#include "platform/web/DevToolsJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace std::string_literals;

TEST(DevToolsJson, TextsReadAndWriteBackInTheirCompactForm) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {R"({"id":1,"result":{"b":[true,false,null],"a":"x"}})",
         R"({"id":1,"result":{"b":[true,false,null],"a":"x"}})"},
        {" [ 1 , 2 ]\r\n\t", "[1,2]"},
        {"{}", "{}"},
        {"[]", "[]"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-0", "0"},
        // A negative zero that came as a fraction stays one (the fuzzer found it read back as 0).
        {"-0e4", "-0.0"},
        {"-0.0", "-0.0"},
        {"1.5", "1.5"},
        {"2.0", "2"},
        {"-1E+2", "-100"},
        {"1e400", "null"},
        {"-1e400", "null"},
        {"1e-400", "0"},
        {R"("a\"b\\c\/d\b\f\n\r\t")", R"("a\"b\\c/d\u0008\u000c\n\r\t")"},
        {R"("\u00e9\u20ac")", "\"\xC3\xA9\xE2\x82\xAC\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        // A page's lone surrogates come escaped and go back the same way.
        {R"("\ud800x\udc00")", R"("\ud800x\udc00")"},
        {R"("a\u0000b")", R"("a\u0000b")"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
    };
    for (const Case& c : cases) {
        Value value = parseDevToolsJson(c.text);
        // ASSERT rather than EXPECT, so an absent value is never handed to the writer.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(serializeDevToolsJson(value), c.written) << c.text;
    }
}

// true and false read as numbers of Boolean type, with values 1 and 0. An integer text outside the
// int64 range becomes the nearest double: 2^63 stays 2^63 as a Double, and -2^63-1 rounds to
// -2^63.
TEST(DevToolsJson, NumbersKeepTheirFlavour) {
    struct Case {
        const char* text;
        Value::NumberType type;
        double value;
    };
    const Case cases[] = {
        {"0", Value::NumberType::Integer, 0},
        {"-42", Value::NumberType::Integer, -42},
        {"true", Value::NumberType::Boolean, 1},
        {"false", Value::NumberType::Boolean, 0},
        {"1.0", Value::NumberType::Double, 1},
        {"1e2", Value::NumberType::Double, 100},
        // Beyond 64 bits: the nearest double, never a wrapped integer.
        {"9223372036854775808", Value::NumberType::Double, 9223372036854775808.0},
        {"-9223372036854775809", Value::NumberType::Double, -9223372036854775808.0},
        {"123456789012345678901234567890", Value::NumberType::Double, 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        Value value = parseDevToolsJson(c.text);
        ASSERT_TRUE(value.isNumber()) << c.text;
        EXPECT_EQ(value.numberType(), c.type) << c.text;
        EXPECT_DOUBLE_EQ(value.doubleValue(), c.value) << c.text;
    }
    // The int64 maximum stays an exact Integer; doubleValue alone could not show this, since it
    // rounds to 2^63.
    EXPECT_EQ(parseDevToolsJson("9223372036854775807").integerValue(),
              std::numeric_limits<std::int64_t>::max());
}

// Only strict JSON is read. Comments, trailing commas, single quotes, hex, leading zeros, bare
// dots, plus signs, NaN, Infinity, a raw tab or invalid UTF-8 inside a string, and anything after
// the value are all refused. The s suffix keeps the NUL bytes inside the last two strings.
TEST(DevToolsJson, MalformedTextsReadAsAbsent) {
    const std::string cases[] = {
        "",
        " ",
        "[1,]",
        R"({"a":1,})",
        "/*c*/1",
        "// c\n1",
        "'a'",
        "0x10",
        "01",
        "1 2",
        "[1] [2]",
        "tru",
        "nul",
        "NaN",
        "Infinity",
        "[.5]",
        "[1.]",
        "[+1]",
        "1e",
        "-",
        R"("\x41")",
        "{a:1}",
        R"({"a"})",
        R"({"a" 1})",
        "[1 2]",
        "[1,,2]",
        R"("abc)",
        "[",
        "{",
        R"("\u12")",
        R"("\uzzzz")",
        "\"a\tb\"",
        "\"a\xff\"",
        "\"\xC0\xAF\"",
        // Raw surrogate bytes are not UTF-8; only the escape form is taken.
        "\"\xED\xA0\x80\"",
        "[1]\0"s,
        "\"a\0b\""s,
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(parseDevToolsJson(text)) << text;
}

// Reading allows 512 levels and refuses 513; input far deeper, or never closed, is refused as
// well.
TEST(DevToolsJson, NestingIsBoundedOnBothSides) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseDevToolsJson(nested(512)));
    EXPECT_FALSE(parseDevToolsJson(nested(513)));
    EXPECT_FALSE(parseDevToolsJson(nested(100000)));
    EXPECT_FALSE(parseDevToolsJson(std::string(100000, '{')));

    // This builds 601 nested arrays, past the writer's own depth limit, so the writer answers with
    // the empty string.
    Value deep = Value::array({});
    for (int i = 0; i < 600; ++i)
        deep = Value::array({deep});
    EXPECT_EQ(serializeDevToolsJson(deep), "");
}

// Each invalid byte is replaced by the three-byte replacement sequence, so a truncated two-byte
// tail yields two replacements. Only control characters below 0x20 are escaped; 0x7f and valid
// multi-byte sequences pass through unchanged. NaN and the infinities write as null.
TEST(DevToolsJson, WritingGivesOneLineOfValidUTF8) {
    struct Case {
        Value value;
        std::string written;
    };
    const Case cases[] = {
        {Value::string("a\xff"
                       "b\xE2\x82"),
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {Value::string("line\nbreak\x01\x7f"), "\"line\\nbreak\\u0001\x7f\""},
        {Value::string("\xE2\x80\xA8"), "\"\xE2\x80\xA8\""},
        {Value::number(std::nan("")), "null"},
        {Value::number(-std::numeric_limits<double>::infinity()), "null"},
        {Value::number(0.1), "0.1"},
        {Value::integer(1), "1"},
        {Value::boolean(true), "true"},
        {Value::null(), "null"},
        {Value::dictionary({{"k\"", Value::array({Value::integer(2), Value::string("")})}}),
         R"({"k\"":[2,""]})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serializeDevToolsJson(c.value), c.written) << c.written;
}

// A default Value, bytes, dates and geometry have no JSON form. One of them nested anywhere makes
// the whole result empty, not partial.
TEST(DevToolsJson, ValuesWithoutAJsonFormAreRefused) {
    const Value cases[] = {
        Value(),
        Value::data(Bytes{1, 2}),
        Value::date(0),
        Value::geometry(CGPoint{1, 2}),
        Value::array({Value::integer(1), Value::date(5)}),
        Value::dictionary({{"a", Value::dictionary({{"b", Value::data({})}})}}),
    };
    for (const Value& value : cases)
        EXPECT_EQ(serializeDevToolsJson(value), "") << value.className();
}
