#include "platform/foundation/NSCocoaError.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/PropertyListCoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using namespace std::string_literals;

namespace {

// The text as UTF-16 bytes of the given order, with or without a byte-order mark.
std::string utf16(std::u16string_view text, bool bigEndian, bool byteOrderMark) {
    std::string out;
    auto put = [&](char16_t unit) {
        char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    if (byteOrderMark)
        put(0xFEFF);
    for (char16_t unit : text)
        put(unit);
    return out;
}

Value strings(std::initializer_list<std::pair<std::string, std::string>> entries) {
    Dictionary dictionary;
    for (const auto& [key, value] : entries)
        dictionary.set(key, Value::string(value));
    return Value::dictionary(std::move(dictionary));
}

Value read(std::string_view text, std::optional<NSError>* error = nullptr) {
    return NSPropertyListSerialization::propertyListFromData(text, nullptr, error);
}

std::string written(const Value& value) {
    std::optional<Bytes> data =
        NSPropertyListSerialization::dataFromPropertyList(value, NSPropertyListFormat::XML);
    return data ? std::string(data->begin(), data->end()) : "<" + value.className() + " not writable>";
}

} // namespace

TEST(StringsFile, ReadsEveryAcceptedForm) {
    struct Case {
        const char* name;
        std::string data;
        Value expected;
    };
    const std::string german = "\"Cancel\" = \"Abbrechen\";\n\"Call %@?\" = \"%@ anrufen?\";\n";
    const Value germanTable = strings({{"Cancel", "Abbrechen"}, {"Call %@?", "%@ anrufen?"}});
    const std::u16string germanUTF16 = u"\"Cancel\" = \"Abbrechen\";\n\"Call %@?\" = \"%@ anrufen?\";\n";
    const Case cases[] = {
        {"plain", german, germanTable},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF" + german, germanTable},
        {"utf-16le with mark", utf16(germanUTF16, false, true), germanTable},
        {"utf-16be with mark", utf16(germanUTF16, true, true), germanTable},
        {"utf-16le without mark", utf16(germanUTF16, false, false), germanTable},
        {"utf-16be without mark", utf16(germanUTF16, true, false), germanTable},
        {"utf-16 non-ascii text", utf16(u"\"Ok\" = \"D'accord \u00e9\U0001F600\";", false, true),
         strings({{"Ok", "D'accord \xC3\xA9\xF0\x9F\x98\x80"}})},
        {"comments",
         "/* header\n * more */ \"a\" = \"b\"; // trailing\n// whole line\n\"c\" /* inside */ = \"d\";",
         strings({{"a", "b"}, {"c", "d"}})},
        {"escapes", R"("k" = "l1\nl2\t\"q\" \\ \'s\' \a\b\f\r\v";)",
         strings({{"k", "l1\nl2\t\"q\" \\ 's' \a\b\f\r\v"}})},
        {"\\U and \\u escapes", R"("e" = "\U00e9\u00E9\UD83D\UDE00\U41";)",
         strings({{"e", "\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80"
                        "A"}})},
        {"octal escapes", R"("o" = "\101\102\7\0z";)", strings({{"o", "AB\a\0z"s}})},
        {"unknown escape keeps the character", R"("x" = "\q\%";)", strings({{"x", "q%"}})},
        {"unquoted keys and values", "Key_1 = value.with/odd:chars-$+;",
         strings({{"Key_1", "value.with/odd:chars-$+"}})},
        {"single quotes", "'a' = 'it\"s';", strings({{"a", "it\"s"}})},
        {"key-only shorthand", "\"Ok\";\n\"Add\" = \"Hinzufugen\";",
         strings({{"Ok", "Ok"}, {"Add", "Hinzufugen"}})},
        {"raw line breaks inside quotes", "\"a\" = \"one\ntwo\";", strings({{"a", "one\ntwo"}})},
        {"later duplicate wins", "\"a\" = \"1\"; \"a\" = \"2\";", strings({{"a", "2"}})},
        {"braced", "{ \"a\" = \"b\"; }", strings({{"a", "b"}})},
        {"empty file", "", Value::dictionary({})},
        {"only comments", "  /* nothing */\n// here\n", Value::dictionary({})},
        {"empty string value", "\"Cancel\" = \"\";", strings({{"Cancel", ""}})},
    };
    for (const Case& c : cases) {
        std::optional<NSError> error;
        Value table = NSPropertyListSerialization::dictionaryFromStringsFileData(c.data, &error);
        EXPECT_EQ(table, c.expected) << c.name
                                     << (error ? ": " + error->localizedDescription().value_or("") : "")
                                     << "\n"
                                     << written(table);
        EXPECT_FALSE(error) << c.name;
    }
}

TEST(StringsFile, MalformedInputFailsCleanly) {
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"missing semicolon", "\"a\" = \"b\""},
        {"missing semicolon between entries", "\"a\" = \"b\"\n\"c\" = \"d\";"},
        {"unterminated string", "\"a\" = \"b;"},
        {"unterminated comment", "\"a\" = \"b\"; /* open"},
        {"missing equals", "\"a\" \"b\";"},
        {"missing value", "\"a\" = ;"},
        {"backslash at end", "\"a\" = \"b\\"},
        {"\\U without digits", "\"a\" = \"\\Uzz\";"},
        {"invalid utf-8", "\"a\" = \"\xFF\xFE\x41\";x"},
        {"truncated utf-8", "\"a\" = \"\xC3\";"},
        {"odd utf-16", utf16(u"\"a\"=\"b\";", false, true) + "x"},
        {"stray character", "\"a\" = \"b\"; #"},
        {"nul outside quotes", "\"a\" = \"b\";\0"s},
        {"non-string key", "{ (\"a\") = \"b\"; }"},
        {"unterminated dictionary", "{ \"a\" = \"b\";"},
        {"junk after a dictionary", "{ \"a\" = \"b\"; } x"},
        {"array", "(\"a\", \"b\")"},
        {"data", "<0fbd>"},
        {"binary property list", "bplist00\x01\x02"},
        {"unquoted non-ascii", "\xC3\xA9 = b;"},
    };
    for (const Case& c : cases) {
        std::optional<NSError> error;
        Value table = NSPropertyListSerialization::dictionaryFromStringsFileData(c.data, &error);
        EXPECT_TRUE(table.isAbsent()) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain") << c.name;
        EXPECT_LT(error->code(), 0) << c.name;
        EXPECT_TRUE(error->localizedDescription()) << c.name;
    }
}

TEST(StringsFile, ErrorNamesTheLine) {
    std::optional<NSError> error;
    NSPropertyListSerialization::dictionaryFromStringsFileData(
        "\"a\" = \"b\";\n\"c\" = \"d\";\n\"e\" \"f\";\n", &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    EXPECT_NE(error->localizedDescription()->find("line 3"), std::string::npos)
        << *error->localizedDescription();
}

TEST(ASCIIPropertyList, ReadsNestedValues) {
    NSPropertyListFormat format{};
    Value value = NSPropertyListSerialization::propertyListFromData(
        "{ list = (a, \"b c\", <0aFF 10>, { x = y; }, (), ); empty = {}; n = 42; }", &format);
    EXPECT_EQ(format, NSPropertyListFormat::OpenStep);
    Value expected = Value::dictionary({
        {"list", Value::array({Value::string("a"), Value::string("b c"), Value::data({0x0A, 0xFF, 0x10}),
                               Value::dictionary({{"x", Value::string("y")}}), Value::array(Array{})})},
        {"empty", Value::dictionary({})},
        {"n", Value::string("42")}, // the old form has no numbers
    });
    EXPECT_EQ(value, expected);
    EXPECT_EQ(read("\"just a string\""), Value::string("just a string"));
    EXPECT_EQ(read("<>"), Value::data({}));
}

TEST(ASCIIPropertyList, MalformedValuesFail) {
    for (const char* text : {"(a, b", "(a b)", "<0fb>", "<0fzz>", "{ a = b }", "(a,,b)", "{", ")", ""}) {
        std::optional<NSError> error;
        EXPECT_TRUE(read(text, &error).isAbsent()) << text;
        EXPECT_TRUE(error) << text;
    }
}

TEST(XMLPropertyList, ReadsAHandWrittenDocument) {
    const char* document = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Example//DTD PLIST 1.0//EN" "http://example.com/PropertyList-1.0.dtd">
<!-- interface file -->
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Clatterbox</string>
	<key>entities</key>
	<string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#233;&#x1F600;<![CDATA[<raw & text>]]></string>
	<key>count</key>
	<integer> -42 </integer>
	<key>hex</key>
	<integer>0x1F</integer>
	<key>ratio</key>
	<real>2.5e-1</real>
	<key>yes</key><true/>
	<key>no</key><false></false>
	<key>blob</key>
	<data>
	AAEC
	/w==
	</data>
	<key>when</key>
	<date>2009-06-17T12:30:00Z</date>
	<key>items</key>
	<array><string/><dict/><array/></array>
</dict>
</plist>
)";
    NSPropertyListFormat format{};
    std::optional<NSError> error;
    Value value = NSPropertyListSerialization::propertyListFromData(document, &format, &error);
    ASSERT_TRUE(value.isDictionary()) << (error ? *error->localizedDescription() : "");
    EXPECT_EQ(format, NSPropertyListFormat::XML);
    EXPECT_EQ(value["CFBundleName"].stringValue(), "Clatterbox");
    EXPECT_EQ(value["entities"].stringValue(), "<a> & \"b\" 'c' \xC3\xA9\xF0\x9F\x98\x80<raw & text>");
    EXPECT_EQ(value["count"].numberType(), Value::NumberType::Integer);
    EXPECT_EQ(value["count"].integerValue(), -42);
    EXPECT_EQ(value["hex"].integerValue(), 31);
    EXPECT_DOUBLE_EQ(value["ratio"].doubleValue(), 0.25);
    EXPECT_TRUE(value["yes"].isBoolean() && value["yes"].boolValue());
    EXPECT_TRUE(value["no"].isBoolean() && !value["no"].boolValue());
    EXPECT_EQ(value["blob"], Value::data({0x00, 0x01, 0x02, 0xFF}));
    EXPECT_EQ(value["when"], Value::date(1245241800));
    EXPECT_EQ(value["items"],
              Value::array({Value::string(""), Value::dictionary({}), Value::array(Array{})}));
    EXPECT_EQ(value.asDictionary()->keys().front(), "CFBundleName"); // document order is kept
}

TEST(XMLPropertyList, ReadsUTF16AndABareRootValue) {
    EXPECT_EQ(read(utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>\u00fc</string></plist>",
                         true, true)),
              Value::string("\xC3\xBC"));
    EXPECT_EQ(read("<array><integer>1</integer></array>"), Value::array({Value::integer(1)}));
}

TEST(XMLPropertyList, MalformedDocumentsFail) {
    const char* documents[] = {
        "<plist><string>a</plist>",
        "<plist><strin>a</strin></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string></dict></plist>",
        "<plist><integer>9223372036854775808</integer></plist>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><real>1,5</real></plist>",
        "<plist><data>AA=A</data></plist>",
        "<plist><data>A</data></plist>",
        "<plist><data>%%%%</data></plist>",
        "<plist><date>2009-02-30T00:00:00Z</date></plist>",
        "<plist><date>2009-06-17 12:30:00</date></plist>",
        "<plist/>",
        "<plist></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist><string>a</string></plist> trailing",
        "<plist><string>&bogus;</string></plist>",
        "<plist><string>&#xZZ;</string></plist>",
        "<plist><string>&#x110000;</string></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><true>x</true></plist>",
        "<!-- never closed <plist/>",
        "<plist><string>unterminated",
        "<plist attr=unquoted><true/></plist>",
        "<?xml version=\"1.0\"?>",
    };
    for (const char* document : documents) {
        std::optional<NSError> error;
        EXPECT_TRUE(read(document, &error).isAbsent()) << document;
        ASSERT_TRUE(error) << document;
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError) << document;
    }
}

TEST(XMLPropertyList, RoundTripsEveryKind) {
    std::string loneSurrogate;
    utf8AppendCodeUnit(loneSurrogate, 0xD83D);
    Bytes everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.push_back(static_cast<std::uint8_t>(i));
    Value original = Value::dictionary({
        {"markup <&> \"quoted\"", Value::string("a & b < c > d ]]> e")},
        {"controls", Value::string("tab\tline\nreturn\r\ncr\rbell\x07nul\0end"s)},
        {"unicode", Value::string("caf\xC3\xA9 \xF0\x9F\x98\x80")},
        {"lone surrogate", Value::string("x" + loneSurrogate + "y")},
        {"leading and trailing space", Value::string("  padded  ")},
        {"empty", Value::string("")},
        {"max", Value::integer(INT64_MAX)},
        {"min", Value::integer(INT64_MIN)},
        {"tenth", Value::number(0.1)},
        {"tiny", Value::number(-2.5e-300)},
        {"whole real", Value::number(3.0)},
        {"infinity", Value::number(-HUGE_VAL)},
        {"true", Value::boolean(true)},
        {"false", Value::boolean(false)},
        {"bytes", Value::data(everyByte)},
        {"no bytes", Value::data({})},
        {"date", Value::date(1245241800)},
        {"date with fraction", Value::date(1700000000.25)},
        {"before 1970", Value::date(-86400.5)},
        {"nested", Value::array({Value::array({Value::dictionary({{"k", Value::array(Array{})}})}),
                                 Value::dictionary({})})},
    });
    std::string document = written(original);
    std::optional<NSError> error;
    Value back = read(document, &error);
    EXPECT_EQ(back, original) << document << (error ? *error->localizedDescription() : "");
    EXPECT_EQ(back["whole real"].numberType(), Value::NumberType::Double);
    EXPECT_EQ(back["max"].numberType(), Value::NumberType::Integer);
    EXPECT_TRUE(back["true"].isBoolean());
    EXPECT_EQ(back.asDictionary()->keys(), original.asDictionary()->keys());
    EXPECT_TRUE(std::isnan(read(written(Value::number(std::nan("")))).doubleValue()));
}

TEST(XMLPropertyList, WritesTheExpectedDocument) {
    Value value = Value::dictionary({{"a & b", Value::string("x<y")},
                                     {"list", Value::array({Value::integer(1), Value::boolean(true)})},
                                     {"none", Value::array(Array{})}});
    EXPECT_EQ(written(value), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<plist version=\"1.0\">\n"
                              "<dict>\n"
                              "\t<key>a &amp; b</key>\n"
                              "\t<string>x&lt;y</string>\n"
                              "\t<key>list</key>\n"
                              "\t<array>\n"
                              "\t\t<integer>1</integer>\n"
                              "\t\t<true/>\n"
                              "\t</array>\n"
                              "\t<key>none</key>\n"
                              "\t<array/>\n"
                              "</dict>\n"
                              "</plist>\n");
}

TEST(XMLPropertyList, RefusesValuesThatAreNotPropertyLists) {
    const Value values[] = {
        Value::null(),
        Value(),
        Value::geometry(CGPoint{1, 2}),
        Value::object(std::make_shared<NSObject>()),
        Value::array({Value::string("fine"), Value::null()}),
        Value::string("\xFF not utf-8"),
        Value::dictionary({{"\xC0\xAF", Value::string("bad key")}}),
        Value::date(1e15),
    };
    for (const Value& value : values) {
        std::optional<NSError> error;
        EXPECT_FALSE(
            NSPropertyListSerialization::dataFromPropertyList(value, NSPropertyListFormat::XML, &error));
        ASSERT_TRUE(error) << value.className();
        EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
        EXPECT_FALSE(
            NSPropertyListSerialization::propertyListIsValidForFormat(value, NSPropertyListFormat::XML));
    }
    EXPECT_FALSE(
        NSPropertyListSerialization::dataFromPropertyList(Value::string("a"), NSPropertyListFormat::Binary));
}

TEST(PropertyListBounds, NestingDepthIsLimited) {
    const int limit = NSPropertyListSerialization::maximumDepth;
    auto asciiNested = [](int depth) { return std::string(depth, '(') + std::string(depth, ')'); };
    auto xmlNested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<array>";
            close += "</array>";
        }
        return "<plist>" + open + close + "</plist>";
    };
    EXPECT_TRUE(read(asciiNested(limit)).isArray());
    EXPECT_TRUE(read(asciiNested(limit + 1)).isAbsent());
    EXPECT_TRUE(read(xmlNested(limit)).isArray());
    EXPECT_TRUE(read(xmlNested(limit + 1)).isAbsent());
    // Far deeper than the limit: refused without running out of stack.
    EXPECT_TRUE(read(asciiNested(200000)).isAbsent());
    EXPECT_TRUE(read(xmlNested(100000)).isAbsent());

    Value deep = Value::array(Array{});
    for (int i = 1; i < limit; ++i)
        deep = Value::array({deep});
    EXPECT_TRUE(NSPropertyListSerialization::propertyListIsValidForFormat(deep, NSPropertyListFormat::XML));
    EXPECT_FALSE(NSPropertyListSerialization::propertyListIsValidForFormat(Value::array({deep}),
                                                                           NSPropertyListFormat::XML));
}

TEST(PropertyListBounds, InputSizeIsLimited) {
    std::string big(NSPropertyListSerialization::maximumInputSize + 1, ' ');
    big.front() = '(';
    big.back() = ')';
    std::optional<NSError> error;
    EXPECT_TRUE(read(big, &error).isAbsent());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPropertyListReadTooLargeError);

    std::string atLimit(NSPropertyListSerialization::maximumInputSize, ' ');
    atLimit.front() = '(';
    atLimit.back() = ')';
    EXPECT_TRUE(read(atLimit).isArray());
}

TEST(PropertyListCoding, DatesAndBase64) {
    EXPECT_EQ(PropertyListCoding::formatDate(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(PropertyListCoding::formatDate(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(PropertyListCoding::formatDate(-0.5), "1969-12-31T23:59:59.5Z");
    EXPECT_EQ(PropertyListCoding::formatDate(253402300799), "9999-12-31T23:59:59Z");
    EXPECT_FALSE(PropertyListCoding::formatDate(253402300800));
    EXPECT_FALSE(PropertyListCoding::formatDate(std::nan("")));
    EXPECT_EQ(PropertyListCoding::parseDate("2000-02-29T00:00:00Z"), 951782400);
    EXPECT_FALSE(PropertyListCoding::parseDate("1900-02-29T00:00:00Z"));
    EXPECT_FALSE(PropertyListCoding::parseDate("2000-01-01T24:00:00Z"));
    EXPECT_FALSE(PropertyListCoding::parseDate("2000-01-01T00:00:00.Z"));

    EXPECT_EQ(PropertyListCoding::base64Encode({}), "");
    EXPECT_EQ(PropertyListCoding::base64Encode({'f'}), "Zg==");
    EXPECT_EQ(PropertyListCoding::base64Encode({'f', 'o'}), "Zm8=");
    EXPECT_EQ(PropertyListCoding::base64Encode({'f', 'o', 'o'}), "Zm9v");
    EXPECT_EQ(PropertyListCoding::base64Decode("Zm8"), Bytes({'f', 'o'}));
    EXPECT_EQ(PropertyListCoding::base64Decode(" Zm\n9v "), Bytes({'f', 'o', 'o'}));
    EXPECT_FALSE(PropertyListCoding::base64Decode("Zg=a"));
    EXPECT_FALSE(PropertyListCoding::base64Decode("Z"));
    EXPECT_FALSE(PropertyListCoding::base64Decode("Zg==="));
}

TEST(PropertyListLocale, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    std::string document = written(Value::number(2.5));
    Value back = read("<plist><real>2.5</real></plist>");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(document.find("<real>2.5</real>"), std::string::npos);
    EXPECT_DOUBLE_EQ(back.doubleValue(), 2.5);
}
