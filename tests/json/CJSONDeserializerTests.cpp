#include "json/CJSONDeserializer.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

Value jsonData(std::string_view text) {
    return Value::data(bytesOf(text));
}

} // namespace

TEST(CJSONDeserializer, NoBytesIsItsOwnError) {
    auto deserializer = CJSONDeserializer::deserializer();
    for (const Value& data : {Value::data({}), Value(), Value::string("{}")}) {
        std::optional<NSError> error;
        EXPECT_TRUE(deserializer->deserializeAsDictionary(data, &error).isAbsent());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "CJSONDeserializerErrorDomain");
        EXPECT_EQ(error->code(), -1);
        EXPECT_TRUE(error->userInfo().empty());
        error.reset();
        EXPECT_TRUE(deserializer->deserialize(data, &error).isAbsent());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "CJSONDeserializerErrorDomain");
    }
    EXPECT_TRUE(deserializer->deserialize(Value(), nullptr).isAbsent());
}

TEST(CJSONDeserializer, DictionaryEntryPoint) {
    auto deserializer = CJSONDeserializer::deserializer();
    std::optional<NSError> error;
    EXPECT_EQ(deserializer->deserializeAsDictionary(jsonData("{}"), &error), Value::dictionary({}));
    EXPECT_EQ(deserializer->deserializeAsDictionary(jsonData("{\"a\":1} trailing"), &error),
              Value::dictionary({{"a", Value::number(1)}}));
    EXPECT_FALSE(error);
    for (const char* text : {"[1]", " {}", "true"}) {
        EXPECT_TRUE(deserializer->deserializeAsDictionary(jsonData(text), &error).isAbsent());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "CJSONScannerErrorDomain");
        EXPECT_EQ(error->code(), -1);
    }
    // The code of the top-level dictionary wins over that of what failed inside it.
    deserializer->deserializeAsDictionary(jsonData("{\"a\":[1 2]}"), &error);
    EXPECT_EQ(error->code(), -4);
}

TEST(CJSONDeserializer, AnyValueEntryPoint) {
    auto deserializer = CJSONDeserializer::deserializer();
    std::optional<NSError> error;
    Value yes = deserializer->deserialize(jsonData("true"), &error);
    EXPECT_TRUE(yes.isBoolean());
    EXPECT_TRUE(yes.boolValue());
    EXPECT_TRUE(deserializer->deserialize(jsonData("null"), &error).isNull());
    EXPECT_EQ(deserializer->deserialize(jsonData(" [\"a\",\"b\"] x"), &error),
              Value::array({Value::string("a"), Value::string("b")}));
    EXPECT_EQ(deserializer->deserialize(jsonData("1 2"), &error), Value::number(1));
    EXPECT_FALSE(error);

    // Text that starts no value gives none and leaves the error alone.
    error = NSError("sentinel", -99);
    EXPECT_TRUE(deserializer->deserialize(jsonData("xyz"), &error).isAbsent());
    EXPECT_EQ(error->domain(), "sentinel");

    EXPECT_TRUE(deserializer->deserialize(jsonData("[1 2]"), &error).isAbsent());
    EXPECT_EQ(error->code(), -9);
    EXPECT_TRUE(deserializer->deserialize(jsonData("\"\\q\""), &error).isAbsent());
    EXPECT_EQ(error->code(), -13);
}
