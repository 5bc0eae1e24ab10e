#include "DecodedTree.h"

#include <cmath>
#include <cstdint>

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// UTF-8 that may also encode surrogates (in their three-byte form), as long as no high
// surrogate is directly followed by a low one: such a pair must have been joined into one
// four-byte sequence.
bool isUTF8AllowingLoneSurrogates(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* end = p + s.size();
    std::uint32_t previous = 0;
    while (p < end) {
        unsigned char c = *p;
        std::uint32_t codePoint;
        int length;
        if (c < 0x80) {
            codePoint = c;
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            codePoint = c & 0x1Fu;
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            codePoint = c & 0x0Fu;
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            codePoint = c & 0x07u;
            length = 4;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if (!isContinuation(p[i]))
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3Fu);
        }
        if ((length == 3 && codePoint < 0x800) ||
            (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)))
            return false;
        bool highSurrogateBefore = previous >= 0xD800 && previous <= 0xDBFF;
        if (highSurrogateBefore && codePoint >= 0xDC00 && codePoint <= 0xDFFF)
            return false;
        previous = codePoint;
        p += length;
    }
    return true;
}

} // namespace

DecodedTree::DecodedTree(const Value& root) {
    std::vector<const Value*> pending{&root};
    while (!pending.empty()) {
        const Value& value = *pending.back();
        pending.pop_back();
        switch (value.kind()) {
        case Value::Kind::Null:
            break;
        case Value::Kind::Number:
            if (value.numberType() == Value::NumberType::Boolean) {
                if (value.doubleValue() != 0 && value.doubleValue() != 1)
                    holdsOnlyJSONValues_ = false;
            } else if (value.numberType() != Value::NumberType::Double) {
                holdsOnlyJSONValues_ = false;
            } else if (!std::isfinite(value.doubleValue())) {
                hasNonFiniteNumber_ = true;
            }
            break;
        case Value::Kind::String:
            inspectString(*value.asString());
            break;
        case Value::Kind::Array:
            for (const Value& element : *value.asArray()) {
                if (element.isAbsent())
                    holdsOnlyJSONValues_ = false;
                pending.push_back(&element);
            }
            break;
        case Value::Kind::Dictionary:
            for (const auto& [key, member] : *value.asDictionary()) {
                inspectString(key);
                if (member.isAbsent())
                    holdsOnlyJSONValues_ = false;
                pending.push_back(&member);
            }
            break;
        default:
            holdsOnlyJSONValues_ = false;
            break;
        }
    }
}

void DecodedTree::inspectString(const std::string& s) {
    if (!isUTF8AllowingLoneSurrogates(s))
        holdsOnlyJSONValues_ = false;
    if (containsLoneSurrogate(s))
        hasLoneSurrogate_ = true;
}
