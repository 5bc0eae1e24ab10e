#include "XMLPropertyListWriter.h"

#include "PropertyListCoding.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

void appendCharacterReference(std::string& out, unsigned codePoint) {
    static const char digits[] = "0123456789ABCDEF";
    out += "&#x";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        unsigned digit = (codePoint >> shift) & 0xF;
        if (digit || started || shift == 0) {
            out += digits[digit];
            started = true;
        }
    }
    out += ';';
}

std::string formatReal(double d) {
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d < 0 ? "-infinity" : "+infinity";
    std::array<char, 64> buffer{};
    auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d);
    return ec == std::errc() ? std::string(buffer.data(), ptr) : std::string("0");
}

// Well-formed UTF-8, where lone surrogates in their generalised form also count.
bool isWritableText(const std::string& text) {
    if (!containsLoneSurrogate(text))
        return isValidUTF8(text);
    std::string copy;
    copy.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xED && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
            static_cast<unsigned char>(text[i + 1]) <= 0xBF) {
            copy += '?';
            i += 2;
        } else {
            copy += text[i];
        }
    }
    return isValidUTF8(copy);
}

} // namespace

bool XMLPropertyListWriter::fail(std::string message) {
    if (problem_.empty())
        problem_ = std::move(message);
    return false;
}

std::optional<std::string> XMLPropertyListWriter::write(const Value& value, std::string& problem) {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    if (!writeValue(value, 0)) {
        problem = problem_;
        return std::nullopt;
    }
    out_ += "</plist>\n";
    return std::move(out_);
}

void XMLPropertyListWriter::indent(int depth) {
    out_.append(static_cast<std::size_t>(depth), '\t');
}

void XMLPropertyListWriter::appendEscaped(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '&') {
            out_ += "&amp;";
        } else if (c == '<') {
            out_ += "&lt;";
        } else if (c == '>') {
            out_ += "&gt;";
        } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            appendCharacterReference(out_, c);
        } else if (c == 0xED && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            // A lone surrogate in its generalised UTF-8 form.
            unsigned unit = 0xD000 | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                            (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            appendCharacterReference(out_, unit);
            i += 3;
            continue;
        } else {
            out_ += static_cast<char>(c);
        }
        ++i;
    }
}

bool XMLPropertyListWriter::writeValue(const Value& value, int depth) {
    switch (value.kind()) {
    case Value::Kind::String: {
        const std::string& text = *value.asString();
        if (!isWritableText(text))
            return fail("A string that is not valid UTF-8 cannot be written");
        indent(depth);
        out_ += "<string>";
        appendEscaped(text);
        out_ += "</string>\n";
        return true;
    }
    case Value::Kind::Number:
        indent(depth);
        switch (value.numberType()) {
        case Value::NumberType::Boolean:
            out_ += value.boolValue() ? "<true/>\n" : "<false/>\n";
            break;
        case Value::NumberType::Integer:
            out_ += "<integer>" + std::to_string(value.integerValue()) + "</integer>\n";
            break;
        case Value::NumberType::Double:
            out_ += "<real>" + formatReal(value.doubleValue()) + "</real>\n";
            break;
        }
        return true;
    case Value::Kind::Data:
        indent(depth);
        out_ += "<data>" + PropertyListCoding::base64Encode(*value.asData()) + "</data>\n";
        return true;
    case Value::Kind::Date: {
        std::optional<std::string> text = PropertyListCoding::formatDate(value.dateValue());
        if (!text)
            return fail("A date outside the years 0000 to 9999 cannot be written");
        indent(depth);
        out_ += "<date>" + *text + "</date>\n";
        return true;
    }
    case Value::Kind::Array: {
        if (depth >= maxDepth_)
            return fail("Property list nested too deeply");
        const Array& items = *value.asArray();
        indent(depth);
        if (items.empty()) {
            out_ += "<array/>\n";
            return true;
        }
        out_ += "<array>\n";
        for (const Value& item : items)
            if (!writeValue(item, depth + 1))
                return false;
        indent(depth);
        out_ += "</array>\n";
        return true;
    }
    case Value::Kind::Dictionary: {
        if (depth >= maxDepth_)
            return fail("Property list nested too deeply");
        const Dictionary& entries = *value.asDictionary();
        indent(depth);
        if (entries.empty()) {
            out_ += "<dict/>\n";
            return true;
        }
        out_ += "<dict>\n";
        for (const auto& [key, item] : entries) {
            if (!isWritableText(key))
                return fail("A key that is not valid UTF-8 cannot be written");
            indent(depth + 1);
            out_ += "<key>";
            appendEscaped(key);
            out_ += "</key>\n";
            if (!writeValue(item, depth + 1))
                return false;
        }
        indent(depth);
        out_ += "</dict>\n";
        return true;
    }
    default:
        return fail("A " + value.className() + " is not a property-list value");
    }
}
