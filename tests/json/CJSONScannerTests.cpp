#include "json/CJSONScanner.h"

#include "tests/support/TestSupport.h"
#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <map>

namespace {

Value jsonData(std::string_view text) {
    return Value::data(bytesOf(text));
}

const std::map<long, std::string> kMessages = {
    {-1, "Could not scan dictionary. Dictionary that does not start with '{' character."},
    {-2, "Could not scan dictionary. Failed to scan a key."},
    {-3, "Could not scan dictionary. Key was not terminated with a ':' character."},
    {-4, "Could not scan dictionary. Failed to scan a value."},
    {-5, "Could not scan dictionary. Key value pairs not delimited with a ',' character."},
    {-7, "Could not scan array. Array not started by a '{' character."},
    {-8, "Could not scan array. Could not scan a value."},
    {-9, "Could not scan array. Array not terminated by a ']' character."},
    {-11, "Could not scan string constant. String not started by a '\"' character."},
    {-12, "Could not scan string constant. Unicode character could not be decoded."},
    {-13, "Could not scan string constant. Unknown escape code."},
    {-14, "Could not scan number constant."},
};

enum class Scan { Object, Dictionary, Array, String, Number };

bool run(CJSONScanner& scanner, Scan scan, Value* out, std::optional<NSError>* error) {
    switch (scan) {
    case Scan::Object:
        return scanner.scanJSONObject(out, error);
    case Scan::Dictionary:
        return scanner.scanJSONDictionary(out, error);
    case Scan::Array:
        return scanner.scanJSONArray(out, error);
    case Scan::String:
        return scanner.scanJSONStringConstant(out, error);
    case Scan::Number:
        return scanner.scanJSONNumberConstant(out, error);
    }
    return false;
}

Value scanOne(std::string_view text) {
    auto scanner = CJSONScanner::scannerWithData(jsonData(text));
    Value value;
    std::optional<NSError> error;
    EXPECT_TRUE(scanner->scanJSONObject(&value, &error)) << text;
    EXPECT_FALSE(error) << text;
    return value;
}

// Bytes of a text (ASCII or BMP only) in one of the wide encodings.
Bytes encodeWide(std::u16string_view text, int unitSize, bool bigEndian) {
    Bytes bytes;
    for (char16_t c : text)
        for (int k = 0; k < unitSize; ++k) {
            int shift = 8 * (bigEndian ? unitSize - 1 - k : k);
            bytes.push_back(shift < 16 ? static_cast<std::uint8_t>(c >> shift) : 0);
        }
    return bytes;
}

} // namespace

TEST(CJSONScanner, EveryErrorHasItsCodeAndMessageAndRestoresTheLocation) {
    struct Case {
        Scan scan;
        const char* text;
        long code;
    };
    const Case cases[] = {
        {Scan::Dictionary, "[1]", -1},
        {Scan::Dictionary, " {}", -1},
        {Scan::Dictionary, "{1:2}", -2},
        {Scan::Dictionary, "{'a':1}", -2},
        {Scan::Dictionary, "{", -2},
        {Scan::Dictionary, "{\"a\":1,", -2},
        {Scan::Dictionary, "{\"a\" 1}", -3},
        {Scan::Dictionary, "{\"a\"", -3},
        {Scan::Dictionary, "{\"a\":[1 2]}", -4},
        {Scan::Dictionary, "{\"a\":\"\\x\"}", -4},
        {Scan::Dictionary, "{\"a\":1 \"b\":2}", -5},
        {Scan::Dictionary, "{\"a\":tru}", -5},
        {Scan::Dictionary, "{\"a\":1", -5},
        {Scan::Dictionary, "{\"a\":1e+5}", -5},
        {Scan::Array, "{}", -7},
        {Scan::Array, "[x]", -8},
        {Scan::Array, "[,1]", -8},
        {Scan::Array, "[1,,2]", -8},
        {Scan::Array, "[1,", -8},
        {Scan::Array, "[", -8},
        {Scan::Array, "[{\"a\" 1}]", -8},
        {Scan::Array, "[1 2]", -9},
        {Scan::Array, "[1", -9},
        {Scan::Array, "[1e+5]", -9},
        {Scan::String, "'a'", -11},
        {Scan::String, " x", -11},
        {Scan::String, "\"abc", -11},
        {Scan::String, "\"\\u12g4\"", -12},
        {Scan::String, "\"\\u12", -12},
        {Scan::String, "\"a\xFF\"", -12},
        {Scan::String, "\"\xED\xA0\x80\"", -12},
        {Scan::String, "\"\\x41\"", -13},
        {Scan::String, "\"\\", -13},
        {Scan::Number, "x", -14},
        {Scan::Number, "+5", -14},
        {Scan::Object, "'a'", -11},
        {Scan::Object, "{\"a\":x}", -5},
        {Scan::Object, "[\"a]", -8},
    };
    for (const Case& c : cases) {
        auto scanner = CJSONScanner::scannerWithData(jsonData(c.text));
        Value out = Value::string("untouched");
        std::optional<NSError> error;
        EXPECT_FALSE(run(*scanner, c.scan, &out, &error)) << c.text;
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->domain(), "CJSONScannerErrorDomain") << c.text;
        EXPECT_EQ(error->code(), c.code) << c.text;
        EXPECT_EQ(error->localizedDescription(), kMessages.at(c.code)) << c.text;
        EXPECT_EQ(error->userInfo().size(), 1u) << c.text;
        EXPECT_EQ(scanner->scanLocation(), 0u) << c.text;
        EXPECT_EQ(out, Value::string("untouched")) << c.text;
        // Failing without an error out-parameter behaves the same.
        scanner->setScanLocation(0);
        EXPECT_FALSE(run(*scanner, c.scan, nullptr, nullptr)) << c.text;
    }
}

TEST(CJSONScanner, ReadsTheGrammarWithItsLiberties) {
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {"{}", Value::dictionary({})},
        {"{ }", Value::dictionary({})},
        {"{\"a\":1,}", Value::dictionary({{"a", Value::number(1)}})},
        {"[1,2,]", Value::array({Value::number(1), Value::number(2)})},
        {" [ 1 , 2 ] ", Value::array({Value::number(1), Value::number(2)})},
        {"[]", Value::array({})},
        {"{\"a\":}", Value::dictionary({})},
        {"{\"a\":1,\"a\":}", Value::dictionary({})},
        {"{\"a\":,\"b\":2}", Value::dictionary({{"b", Value::number(2)}})},
        {"{\n\"a\"\t:\r[true,false,null]\v,\f}",
         Value::dictionary(
             {{"a", Value::array({Value::boolean(true), Value::boolean(false), Value::null()})}})},
        {"[1-2,01,-0.5,3,1e3,-.5]",
         Value::array({Value::number(1), Value::number(1), Value::number(-0.5), Value::number(3),
                       Value::number(1000), Value::number(-0.5)})},
        {"\"\"", Value::string("")},
        {"\"caf\\u00e9\"", Value::string("caf\xC3\xA9")},
        {"\"\\u00C9\"", Value::string("\xC3\x89")},
        {"\"\\ud83d\\ude00\"", Value::string("\xF0\x9F\x98\x80")},
        {"\"\\ud83d\"", Value::string("\xED\xA0\xBD")},
        {"\"\\ude00\\ud83d\"", Value::string("\xED\xB8\x80\xED\xA0\xBD")},
        {"\"\\u0000\"", Value::string(std::string(1, '\0'))},
        {"\"raw \\ud83d\\ude00 and \\u00e9\\t after\"",
         Value::string("raw \xF0\x9F\x98\x80 and \xC3\xA9\t after")},
        // An escaped key keeps its text while the strings after it are unescaped.
        {"{\"a long key with an \\/ escape\":\"a long value with an \\n escape\",\"k\\u00e9\":[\"\\/\"]}",
         Value::dictionary({{"a long key with an / escape", Value::string("a long value with an \n escape")},
                            {"k\xC3\xA9", Value::array({Value::string("/")})}})},
        {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", Value::string("\"/\\\b\f\n\r\t")},
        {"\"raw\ttab\nline \xE2\x82\xAC\x01\"", Value::string("raw\ttab\nline \xE2\x82\xAC\x01")},
        {"true", Value::boolean(true)},
        {"false!", Value::boolean(false)},
        {"null", Value::null()},
        {"tru", Value()},
        {"+1", Value()},
        {".5", Value()},
        {"xyz", Value()},
        {"", Value()},
    };
    for (const Case& c : cases) {
        Value value = scanOne(c.text);
        EXPECT_EQ(value, c.expected) << c.text;
        EXPECT_EQ(value.kind(), c.expected.kind()) << c.text;
    }
    EXPECT_TRUE(scanOne("true").isBoolean());
    EXPECT_EQ(scanOne("3").numberType(), Value::NumberType::Double);
    EXPECT_EQ(scanOne("\"caf\\u00e9\"").stringValue().size(), 5u); // four characters, é in two bytes
}

TEST(CJSONScanner, StringRunsOfEveryLengthAndAlignment) {
    // Runs before the first escape and between escapes, read by different means.
    for (std::size_t length = 0; length < 40; ++length) {
        const std::string run(length, 'a');
        EXPECT_EQ(scanOne("\"" + run + "\\n\""), Value::string(run + "\n"));
        EXPECT_EQ(scanOne("[\"\\t" + run + "\\n" + run + "\"]"),
                  Value::array({Value::string("\t" + run + "\n" + run)}));
        for (std::size_t at = 0; at < length; ++at) {
            std::string accented = run;
            accented.replace(at, 1, "\xC3\xA9");
            EXPECT_EQ(scanOne("\"" + accented + "\""), Value::string(accented));
            EXPECT_EQ(scanOne("[\"\\/" + accented + "\"]"), Value::array({Value::string("/" + accented)}));

            std::string broken = run;
            broken[at] = '\xFF';
            for (const std::string& text :
                 {"\"" + broken + "\\t\"", "\"\\t" + broken + "\\t\"", "\"\\t" + broken + "\""}) {
                auto scanner = CJSONScanner::scannerWithData(jsonData(text));
                std::optional<NSError> error;
                EXPECT_FALSE(scanner->scanJSONStringConstant(nullptr, &error)) << length << " " << at;
                EXPECT_EQ(error ? error->code() : 0, -12) << length << " " << at;
                Value value;
                EXPECT_FALSE(CJSONScanner::scannerWithData(jsonData("[" + text + "]"))
                                 ->scanJSONObject(&value, &error));
                EXPECT_EQ(error ? error->code() : 0, -8) << length << " " << at;
            }
        }
    }
}

TEST(CJSONScanner, LaterDuplicateKeysReplaceInPlace) {
    Value value = scanOne("{\"a\":1,\"b\":2,\"a\":3}");
    const Dictionary& d = *value.asDictionary();
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d["a"].doubleValue(), 3.0);
}

TEST(CJSONScanner, ValuesThatStartNothingConsumeOnlyWhiteSpace) {
    auto scanner = CJSONScanner::scannerWithData(jsonData("  tru"));
    Value value = Value::string("x");
    std::optional<NSError> error;
    EXPECT_TRUE(scanner->scanJSONObject(&value, &error));
    EXPECT_TRUE(value.isAbsent());
    EXPECT_FALSE(error);
    EXPECT_EQ(scanner->scanLocation(), 2u);
}

TEST(CJSONScanner, NotQuoteRuns) {
    auto scanner = CJSONScanner::scannerWithData(jsonData("ab\xC3\xA9\\\""));
    std::string text;
    EXPECT_TRUE(scanner->scanNotQuoteCharactersIntoString(&text));
    EXPECT_EQ(text, "ab\xC3\xA9");
    EXPECT_EQ(scanner->scanLocation(), 4u);
    EXPECT_FALSE(scanner->scanNotQuoteCharactersIntoString(&text));
    scanner->scanCharacter();
    EXPECT_FALSE(scanner->scanNotQuoteCharactersIntoString(nullptr));
}

TEST(CJSONScanner, DetectsWideEncodingsByTheirZeroBytes) {
    struct Case {
        const char* name;
        int unitSize;
        bool bigEndian;
    };
    const Case cases[] = {
        {"UTF-16LE", 2, false}, {"UTF-16BE", 2, true}, {"UTF-32LE", 4, false}, {"UTF-32BE", 4, true}};
    for (const Case& c : cases) {
        Bytes bytes = encodeWide(u"{\"a\":1,\"\u00e9\u20ac\":\"\u4e2d\"}", c.unitSize, c.bigEndian);
        std::optional<NSError> error;
        Value value = CJSONDeserializer::deserializer()->deserializeAsDictionary(Value::data(bytes), &error);
        EXPECT_EQ(value, Value::dictionary({{"a", Value::number(1)},
                                            {"\xC3\xA9\xE2\x82\xAC", Value::string("\xE4\xB8\xAD")}}))
            << c.name;
        EXPECT_FALSE(error) << c.name;
    }
    // A surrogate pair in UTF-16 becomes one four-byte sequence.
    Bytes pair = encodeWide(u"[\"\U0001F600\"]", 2, false);
    EXPECT_EQ(CJSONDeserializer::deserializer()->deserialize(Value::data(pair)),
              Value::array({Value::string("\xF0\x9F\x98\x80")}));
    // The scanner works on the UTF-8 text.
    auto scanner = CJSONScanner::scannerWithData(Value::data(encodeWide(u"[1]", 2, true)));
    EXPECT_EQ(*scanner->data().asData(), bytesOf("[1]"));
}

TEST(CJSONScanner, TextThatDoesNotTranscodeLeavesNoData) {
    Bytes odd = encodeWide(u"{\"a\":1}", 2, false);
    odd.push_back('x');
    Bytes loneSurrogate = encodeWide(u"{\"a\":\"\xD800\"}", 2, false);
    Bytes beyondUnicode = encodeWide(u"[1]", 4, false);
    beyondUnicode.insert(beyondUnicode.end(), {0x00, 0x00, 0x11, 0x00});
    for (const Bytes& bytes : {odd, loneSurrogate, beyondUnicode}) {
        auto scanner = CJSONScanner::scannerWithData(Value::data(bytes));
        EXPECT_TRUE(scanner->data().isAbsent());
        std::optional<NSError> error;
        EXPECT_TRUE(CJSONDeserializer::deserializer()
                        ->deserializeAsDictionary(Value::data(bytes), &error)
                        .isAbsent());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), -1);
        EXPECT_EQ(error->domain(), "CJSONScannerErrorDomain");
    }
}

TEST(CJSONScanner, OtherZeroPatternsAndShortBuffersAreUTF8) {
    // A byte-order mark is not recognised: the text is taken as UTF-8 and starts no dictionary.
    Bytes marked = {0xFF, 0xFE, '{', 0, '}', 0};
    auto scanner = CJSONScanner::scannerWithData(Value::data(marked));
    EXPECT_EQ(*scanner->data().asData(), marked);
    // Three bytes are never transcoded.
    EXPECT_EQ(CJSONDeserializer::deserializer()->deserialize(Value::data({'7', 0, 0})), Value::number(7));
}

TEST(CJSONScanner, NestingIsBoundedWithoutExhaustingTheStack) {
    auto nested = [](int depth, std::string_view open, std::string_view close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    auto deserializer = CJSONDeserializer::deserializer();
    std::optional<NSError> error;
    const int limit = CJSONScanner::kMaximumNesting;
    EXPECT_TRUE(deserializer->deserialize(jsonData(nested(limit, "[", "]")), &error).isArray());
    EXPECT_TRUE(deserializer->deserializeAsDictionary(jsonData(nested(limit, "{\"k\":", "}")), &error)
                    .isDictionary());
    EXPECT_FALSE(error);

    EXPECT_TRUE(deserializer->deserialize(jsonData(nested(limit + 1, "[", "]")), &error).isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -8);
    EXPECT_TRUE(deserializer->deserializeAsDictionary(jsonData(nested(limit + 1, "{\"k\":", "}")), &error)
                    .isAbsent());
    EXPECT_EQ(error->code(), -4);

    EXPECT_TRUE(deserializer->deserialize(jsonData(std::string(100000, '[')), &error).isAbsent());
    EXPECT_EQ(error->code(), -8);
    EXPECT_TRUE(deserializer->deserialize(jsonData(nested(50000, "[{\"a\":", "}]")), &error).isAbsent());
    EXPECT_EQ(error->code(), -8);
}

TEST(CJSONScanner, EveryTruncationOfADocumentFailsCleanly) {
    const std::string document = "{\"ad_type\":\"text\",\"text\":\"Caf\\u00e9 \\\"Zur "
                                 "Post\\\"\\n\xE2\x82\xAC\",\"pixels\":[\"http:\\/\\/a\\/p\","
                                 "null],\"refresh\":60,\"ratio\":-1.5e-3,\"flags\":{\"test\":true,\"gray\":"
                                 "false},\"pair\":\"\\ud83d\\ude00\"}";
    auto deserializer = CJSONDeserializer::deserializer();
    std::optional<NSError> error;
    ASSERT_TRUE(deserializer->deserializeAsDictionary(jsonData(document), &error).isDictionary());
    for (std::size_t length = 1; length < document.size(); ++length) {
        std::string prefix = document.substr(0, length);
        error.reset();
        EXPECT_TRUE(deserializer->deserializeAsDictionary(jsonData(prefix), &error).isAbsent()) << prefix;
        ASSERT_TRUE(error) << prefix;
        EXPECT_EQ(error->domain(), "CJSONScannerErrorDomain");
        EXPECT_TRUE(error->code() <= -1 && error->code() >= -5) << prefix;
        // Any value may start anywhere: scanning from each position gives a value or an error.
        for (std::size_t from = 0; from < length; from += 7) {
            auto scanner = CJSONScanner::scannerWithData(jsonData(prefix));
            scanner->setScanLocation(static_cast<std::uint32_t>(from));
            Value value;
            std::optional<NSError> positionError;
            bool matched = scanner->scanJSONObject(&value, &positionError);
            EXPECT_NE(matched, positionError.has_value()) << prefix << " @" << from;
        }
    }
}
