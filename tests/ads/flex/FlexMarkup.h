#pragma once

#include "platform/foundation/Value.h"
#include "tests/support/TestSupport.h"
#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <string_view>

// Markup as the ad client receives it: JSON text decoded by the ad client's own deserializer, so
// numbers, booleans and nulls have the kinds a real reply gives them.
inline Value markup(std::string_view json) {
    std::optional<NSError> error;
    Value value = CJSONDeserializer::deserializer()->deserialize(Value::data(bytesOf(json)), &error);
    EXPECT_FALSE(value.isAbsent()) << "unreadable test markup: " << json;
    return value;
}
