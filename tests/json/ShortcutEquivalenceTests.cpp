// The decoder's shortcuts (objects built in one go, numbers read in one pass) must give exactly
// what the plain way gives: objects built member by member, numbers read through the general
// number alphabet.
#include "json/CJSONScanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

Value decode(const std::string& text) {
    auto scanner = CJSONScanner::scannerWithData(Value::data(Bytes(text.begin(), text.end())));
    Value value;
    EXPECT_TRUE(scanner->scanJSONObject(&value, nullptr)) << text;
    return value;
}

std::string describe(const Dictionary& d) {
    std::string text;
    for (const auto& [key, value] : d)
        text += key + "=" + std::to_string(value.intValue()) + " ";
    return text;
}

} // namespace

TEST(ShortcutEquivalence, ObjectsMatchMemberByMemberBuilding) {
    // Keys and values (0 for a member with no value, which removes the key).
    struct Member {
        std::string key;
        int value;
    };
    std::vector<std::vector<Member>> cases = {
        {{"a", 1}, {"b", 2}, {"a", 3}},
        {{"a", 1}, {"a", 0}, {"b", 2}, {"a", 4}},
        {{"a", 0}},
    };
    // Past the size where the dictionary keeps an index: repeats early, late, and removed keys
    // coming back.
    std::vector<Member> big;
    for (int i = 1; i <= 40; ++i)
        big.push_back({"key" + std::to_string(i % 17), i});
    cases.push_back(big);
    big.push_back({"key3", 0});
    big.push_back({"key3", 99});
    cases.push_back(big);
    std::vector<Member> distinct;
    for (int i = 1; i <= 30; ++i)
        distinct.push_back({std::string(static_cast<std::size_t>(i), 'k'), i});
    cases.push_back(distinct);

    for (const std::vector<Member>& members : cases) {
        std::string text = "{";
        Dictionary expected;
        for (const Member& m : members) {
            text += "\"" + m.key + "\":" + (m.value ? std::to_string(m.value) : "") + ",";
            expected.set(m.key, m.value ? Value::number(m.value) : Value());
        }
        text += "}";
        Value value = decode(text);
        ASSERT_TRUE(value.isDictionary()) << text;
        const Dictionary& d = *value.asDictionary();
        EXPECT_EQ(describe(d), describe(expected)) << text;
        for (const Member& m : members)
            EXPECT_EQ(d.find(m.key) != nullptr, expected.find(m.key) != nullptr) << m.key;
    }
}

TEST(ShortcutEquivalence, NumbersMatchTheGeneralReading) {
    const char* texts[] = {"0",
                           "-0",
                           "-0.0",
                           "7",
                           "1234567890123456789",
                           "12345678901234567890",
                           "0.1",
                           "0.30000000000000004",
                           "-65.613616999999977",
                           "43.420273000000009",
                           "9007199254740993",
                           "9007199254740993.0",
                           "9007199254740992.5",
                           "4.35",
                           "1.0e22",
                           "1e23",
                           "1e-22",
                           "123456789012345678.9",
                           "5e-324",
                           "1.7976931348623157e308",
                           "1e400",
                           "1e-400",
                           "00012.5000",
                           "1.",
                           "-",
                           "1e",
                           "1e-",
                           "1.5-3",
                           "2e5e3",
                           "-.5",
                           "3.14159265358979323846264338327950288"};
    for (const char* text : texts) {
        for (const char* after : {"", ",", "]"}) {
            std::string input = std::string(text) + after;
            auto fast = CDataScanner::scannerWithData(Value::data(Bytes(input.begin(), input.end())));
            auto general = CDataScanner::scannerWithData(Value::data(Bytes(input.begin(), input.end())));
            general->setDoubleCharacters(
                NSCharacterSet::characterSetWithCharactersInString("0123456789eE-."));
            Value a;
            Value b;
            EXPECT_EQ(fast->scanNumber(&a), general->scanNumber(&b)) << input;
            EXPECT_EQ(fast->scanLocation(), general->scanLocation()) << input;
            double x = a.doubleValue();
            double y = b.doubleValue();
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << input << ": " << x << " vs " << y;
        }
    }
}
