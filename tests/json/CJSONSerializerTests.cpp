#include "json/CJSONSerializer.h"

#include "platform/foundation/NSException.h"
#include "tests/support/TestSupport.h"
#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

TEST(CJSONSerializer, WritesCompactText) {
    struct Case {
        Value value;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Value::dictionary({{"a", Value::array({Value::integer(1), Value::boolean(true), Value::null()})}}),
         "{\"a\":[1,true,null]}"},
        {Value::dictionary({{"z", Value::integer(1)}, {"a", Value::dictionary({})}, {"m", Value::array({})}}),
         "{\"z\":1,\"a\":{},\"m\":[]}"},
        {Value::array(
             {Value::array({Value::array({})}), Value::dictionary({{"k", Value::array({Value::null()})}})}),
         "[[[]],{\"k\":[null]}]"},
        {Value::string("a/b"), "\"a\\/b\""},
        {Value::string("\\\""), "\"\\\\\\\"\""},
        {Value::string("\r\n\b\f\t"), "\"\\r\\n\\b\\f\\t\""},
        {Value::string("\x01 caf\xC3\xA9 \xED\xA0\xBD"), "\"\x01 caf\xC3\xA9 \xED\xA0\xBD\""},
        {Value::string(""), "\"\""},
        {Value::data(bytesOf("a\"b")), "\"a\\\"b\""},
        {Value::boolean(false), "false"},
        {Value::boolean(true), "true"},
        {Value::integer(0), "0"},
        {Value::integer(1), "1"},
        {Value::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Value::number(3), "3"},
        {Value::number(-0.5), "-0.5"},
        {Value::number(0.1), "0.1"},
        {Value::number(-0.0), "-0"},
        {Value::number(1e21), "1e21"},
        {Value::number(1e-7), "1e-7"},
        {Value::number(-1.7976931348623157e308), "-1.7976931348623157e308"},
        {Value::number(5e-324), "5e-324"},
        {Value::number(inf), "inf"},
        {Value::number(-inf), "-inf"},
        {Value::number(-std::nan("")), "nan"},
    };
    auto serializer = CJSONSerializer::serializer();
    for (const Case& c : cases)
        EXPECT_EQ(serializer->serializeObject(c.value), c.expected);
}

TEST(CJSONSerializer, TypedWritersAgreeWithTheDispatcher) {
    auto serializer = CJSONSerializer::serializer();
    EXPECT_EQ(serializer->serializeNull(Value()), "null");
    EXPECT_EQ(serializer->serializeNumber(Value::number(2.5)), "2.5");
    EXPECT_EQ(serializer->serializeString("x\ny"), "\"x\\ny\"");
    EXPECT_EQ(serializer->serializeArray({Value::string("a"), Value::integer(2)}), "[\"a\",2]");
    EXPECT_EQ(serializer->serializeArray({}), "[]");
    EXPECT_EQ(serializer->serializeDictionary({{"interactions", Value::array({Value::string("0,1,2,0.5")})}}),
              "{\"interactions\":[\"0,1,2,0.5\"]}");
    EXPECT_EQ(serializer->serializeDictionary({}), "{}");
}

TEST(CJSONSerializer, RaisesForValuesJSONCannotHold) {
    struct Case {
        Value value;
        const char* reason;
    };
    const Case cases[] = {
        {Value::dictionary({{"a", Value::array({Value::integer(1), Value::date(0)})}}),
         "Cannot serialize data of type 'NSDate'"},
        {Value::geometry(CGPoint{1, 2}), "Cannot serialize data of type 'NSValue'"},
        {Value::array({Value()}), "Cannot serialize data of type 'nil'"},
        {Value::array({Value::data({0xC3, 0x28, 0xFF})}), "Could not serialize object '<c328ff>'"},
        {Value::data(Bytes(40, 0xFF)), "Could not serialize object '<ffffffff ffffffff ffffffff ffffffff "
                                       "ffffffff ffffffff ffffffff ffffffff ...>'"},
    };
    auto serializer = CJSONSerializer::serializer();
    for (const Case& c : cases) {
        try {
            serializer->serializeObject(c.value);
            ADD_FAILURE() << "no exception for " << c.reason;
        } catch (const NSException& exception) {
            EXPECT_EQ(exception.name(), NSGenericException);
            EXPECT_EQ(exception.reason(), c.reason);
        }
    }
    EXPECT_THROW(serializer->serializeNumber(Value::string("1")), NSException);
}

TEST(CJSONSerializer, DoublesReadBackExactly) {
    std::mt19937_64 random(20090617);
    std::vector<double> values = {0.1,
                                  1.0 / 3,
                                  1e21,
                                  1e22,
                                  123456789012345678.0,
                                  2.2250738585072014e-308,
                                  4.9e-324,
                                  1.7976931348623157e308,
                                  -1e-300,
                                  0.0};
    for (int i = 0; i < 2000; ++i) {
        double d = std::bit_cast<double>(random());
        if (std::isfinite(d))
            values.push_back(d);
    }
    auto serializer = CJSONSerializer::serializer();
    auto deserializer = CJSONDeserializer::deserializer();
    for (double d : values) {
        std::string text = serializer->serializeArray({Value::number(d)});
        Value back = deserializer->deserialize(Value::data(bytesOf(text)));
        ASSERT_TRUE(back.isArray()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*back.asArray())[0].doubleValue()),
                  std::bit_cast<std::uint64_t>(d))
            << text;
    }
}

TEST(CJSONSerializer, WritingThenReadingGivesTheSameTree) {
    Value tree = Value::dictionary({
        {"text", Value::string("line\none \"quoted\" \\ / caf\xC3\xA9 \xF0\x9F\x98\x80 \x01")},
        {"list", Value::array(
                     {Value::number(-2.5e-10), Value::boolean(false), Value::null(), Value::dictionary({})})},
        {"nested", Value::dictionary({{"k", Value::array({Value::array({Value::string("")})})}})},
    });
    auto serializer = CJSONSerializer::serializer();
    std::string text = serializer->serializeObject(tree);
    EXPECT_EQ(text.find_first_of(" \n"), text.find(' ')); // the only spaces are inside strings
    Value back = CJSONDeserializer::deserializer()->deserializeAsDictionary(Value::data(bytesOf(text)));
    EXPECT_EQ(back, tree);
    EXPECT_EQ(serializer->serializeObject(back), text);
}

TEST(CJSONSerializer, DeepAndLongTextsComeOutWhole) {
    // Nesting well past the levels the writer keeps without allocating, many members, and
    // strings longer than the pieces the text is gathered in.
    Value deep = Value::string("end");
    std::string deepText = "\"end\"";
    for (int level = 0; level < 200; ++level) {
        if (level % 2 == 0) {
            deep = Value::array({Value::integer(level), deep});
            deepText = "[" + std::to_string(level) + "," + deepText + "]";
        } else {
            deep = Value::dictionary({{"k", deep}});
            deepText = "{\"k\":" + deepText + "}";
        }
    }
    Array many;
    std::string manyText = "[";
    for (int i = 0; i < 30000; ++i) {
        many.push_back(Value::string("item " + std::to_string(i)));
        manyText += (i ? ",\"item " : "\"item ") + std::to_string(i) + "\"";
    }
    manyText += "]";
    const std::string huge(200000, 'x');
    const std::string slashes(100000, '/');
    std::string slashesText;
    for (char c : slashes)
        slashesText += {'\\', c};

    auto serializer = CJSONSerializer::serializer();
    EXPECT_EQ(serializer->serializeObject(deep), deepText);
    EXPECT_EQ(serializer->serializeObject(Value::array(many)), manyText);
    EXPECT_EQ(serializer->serializeArray({Value::string(huge), Value::string(slashes)}),
              "[\"" + huge + "\",\"" + slashesText + "\"]");
    std::string appended = "prefix ";
    CJSONSerializer::appendObject(appended, deep);
    EXPECT_EQ(appended, "prefix " + deepText);
}
