/*
 * Serializes a Value tree to compact JSON text by recursive descent. write and quoted each start
 * an empty string, and append and appendString grow it in place, so nested arrays and dictionaries
 * share one buffer. Every string, dictionary key and byte buffer passes through appendString,
 * which repairs it to UTF-8 before escaping. Numbers that JSON cannot hold become null.
 */
#include "adnet/JsonWriter.h"

#include "adnet/Utf8Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string JsonWriter::write(const Value& value) {
    std::string out;
    append(out, value);
    return out;
}

std::string JsonWriter::quoted(std::string_view text) {
    std::string out;
    appendString(out, text);
    return out;
}

void JsonWriter::append(std::string& out, const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Number: {
        // Booleans share the Number kind, so they are tested first and come out as true or false
        // rather than as a number.
        if (value.isBoolean()) {
            out += value.boolValue() ? "true" : "false";
        } else if (value.numberType() == Value::NumberType::Integer) {
            out += std::to_string(value.integerValue());
        } else if (!std::isfinite(value.doubleValue())) {
            out += "null"; // JSON has no infinities
        } else {
            char buffer[64];
            // std::to_chars without a precision writes the shortest text that reads back as the
            // same double, so 0.1 comes out as "0.1"; 64 bytes hold any such form.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, value.doubleValue());
            out.append(buffer, result.ptr);
        }
        break;
    }
    case Value::Kind::String:
        appendString(out, *value.asString());
        break;
    case Value::Kind::Data: {
        const Bytes& bytes = *value.asData();
        // A byte buffer is written as a string of its raw bytes; bytes that are not UTF-8 are
        // replaced during repair, so the JSON cannot carry them back exactly.
        appendString(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        break;
    }
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        // The separator goes before every item but the first, so an empty array is "[]" and no
        // trailing comma appears.
        for (const Value& item : *value.asArray()) {
            if (!first)
                out += ',';
            first = false;
            append(out, item);
        }
        out += ']';
        break;
    }
    case Value::Kind::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : *value.asDictionary()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            append(out, item);
        }
        out += '}';
        break;
    }
    default:
        out += "null";
        break;
    }
}

void JsonWriter::appendString(std::string& out, std::string_view text) {
    std::string valid = Utf8Text::repaired(text);
    out += '"';
    for (char c : valid) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}
