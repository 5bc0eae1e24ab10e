#include "XMLPropertyListParser.h"

#include "PropertyListCoding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

void appendCodePoint(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        utf8AppendCodeUnit(out, static_cast<std::uint16_t>(codePoint));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

std::size_t XMLPropertyListParser::lineNumber() const {
    std::size_t end = std::min(pos_, text_.size());
    return 1 +
           static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<long>(end), '\n'));
}

Value XMLPropertyListParser::fail(std::string message) {
    if (!problem_)
        problem_ = message + " on line " + std::to_string(lineNumber());
    return Value();
}

void XMLPropertyListParser::skipSpace() {
    while (!atEnd() && isSpace(text_[pos_]))
        ++pos_;
}

bool XMLPropertyListParser::skipPast(std::string_view terminator, const char* what) {
    std::size_t end = text_.find(terminator, pos_);
    if (end == std::string_view::npos) {
        fail(std::string("Unterminated ") + what);
        return false;
    }
    pos_ = end + terminator.size();
    return true;
}

bool XMLPropertyListParser::skipMisc() {
    while (true) {
        skipSpace();
        if (startsWith("<!--")) {
            if (!skipPast("-->", "comment"))
                return false;
        } else if (startsWith("<?")) {
            if (!skipPast("?>", "processing instruction"))
                return false;
        } else {
            return true;
        }
    }
}

bool XMLPropertyListParser::skipDocumentType() {
    // <!DOCTYPE name PUBLIC "..." "..." [ internal subset ]>: quoted parts and the subset may hold
    // '>' of their own.
    pos_ += 2;
    char quote = 0;
    int brackets = 0;
    while (!atEnd()) {
        char c = text_[pos_++];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return true;
        }
    }
    fail("Unterminated document type declaration");
    return false;
}

std::optional<XMLPropertyListParser::Tag> XMLPropertyListParser::readStartTag() {
    if (atEnd() || text_[pos_] != '<') {
        fail(atEnd() ? "Unexpected end of the document" : "Expected an element");
        return std::nullopt;
    }
    ++pos_;
    Tag tag;
    while (!atEnd() && isNameCharacter(text_[pos_]))
        tag.name += text_[pos_++];
    if (tag.name.empty()) {
        fail("Expected an element name");
        return std::nullopt;
    }
    // Attributes are read for their syntax only; none changes how a value is read.
    while (true) {
        skipSpace();
        if (atEnd()) {
            fail("Unterminated tag <" + tag.name + ">");
            return std::nullopt;
        }
        if (text_[pos_] == '>') {
            ++pos_;
            return tag;
        }
        if (startsWith("/>")) {
            pos_ += 2;
            tag.closed = true;
            return tag;
        }
        std::size_t nameStart = pos_;
        while (!atEnd() && isNameCharacter(text_[pos_]))
            ++pos_;
        if (pos_ == nameStart) {
            fail("Malformed attribute in <" + tag.name + ">");
            return std::nullopt;
        }
        skipSpace();
        if (atEnd() || text_[pos_] != '=') {
            fail("Malformed attribute in <" + tag.name + ">");
            return std::nullopt;
        }
        ++pos_;
        skipSpace();
        if (atEnd() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
            fail("Malformed attribute in <" + tag.name + ">");
            return std::nullopt;
        }
        char quote = text_[pos_++];
        std::size_t end = text_.find(quote, pos_);
        if (end == std::string_view::npos) {
            fail("Unterminated attribute value in <" + tag.name + ">");
            return std::nullopt;
        }
        pos_ = end + 1;
    }
}

bool XMLPropertyListParser::readEndTag(std::string_view name) {
    if (!startsWith("</")) {
        fail("Expected </" + std::string(name) + ">");
        return false;
    }
    pos_ += 2;
    if (!startsWith(name)) {
        fail("Expected </" + std::string(name) + ">");
        return false;
    }
    pos_ += name.size();
    skipSpace();
    if (atEnd() || text_[pos_] != '>') {
        fail("Expected </" + std::string(name) + ">");
        return false;
    }
    ++pos_;
    return true;
}

bool XMLPropertyListParser::readReference(std::string& out) {
    std::size_t end = text_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 12) {
        fail("Malformed entity reference");
        return false;
    }
    std::string_view name = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        unsigned codePoint = 0;
        auto [ptr, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() ||
            codePoint > 0x10FFFF) {
            fail("Malformed character reference");
            return false;
        }
        appendCodePoint(out, codePoint);
    } else {
        fail("Unknown entity &" + std::string(name) + ";");
        return false;
    }
    return true;
}

std::optional<std::string> XMLPropertyListParser::readText(std::string_view element) {
    std::string out;
    while (true) {
        if (atEnd()) {
            fail("Unterminated <" + std::string(element) + ">");
            return std::nullopt;
        }
        char c = text_[pos_];
        if (c == '<') {
            if (startsWith("</")) {
                if (!readEndTag(element))
                    return std::nullopt;
                return out;
            }
            if (startsWith("<!--")) {
                if (!skipPast("-->", "comment"))
                    return std::nullopt;
                continue;
            }
            if (startsWith("<![CDATA[")) {
                pos_ += 9;
                std::size_t end = text_.find("]]>", pos_);
                if (end == std::string_view::npos) {
                    fail("Unterminated CDATA section");
                    return std::nullopt;
                }
                out.append(text_.substr(pos_, end - pos_));
                pos_ = end + 3;
                continue;
            }
            fail("Unexpected element inside <" + std::string(element) + ">");
            return std::nullopt;
        }
        if (c == '&') {
            if (!readReference(out))
                return std::nullopt;
            continue;
        }
        if (c == '\r') {
            // Line ends are normalised to a line feed, as every XML reader does.
            out += '\n';
            ++pos_;
            if (!atEnd() && text_[pos_] == '\n')
                ++pos_;
            continue;
        }
        out += c;
        ++pos_;
    }
}

Value XMLPropertyListParser::parse(std::string& problem) {
    Value result = parseDocument();
    if (problem_) {
        problem = *problem_;
        return Value();
    }
    return result;
}

Value XMLPropertyListParser::parseDocument() {
    // Prolog: declaration, comments, processing instructions and the document type, in any order.
    while (true) {
        if (!skipMisc())
            return Value();
        if (!startsWith("<!DOCTYPE"))
            break;
        if (!skipDocumentType())
            return Value();
    }
    std::optional<Tag> tag = readStartTag();
    if (!tag)
        return Value();
    Value result;
    if (tag->name == "plist") {
        if (tag->closed)
            return fail("Empty <plist>");
        std::optional<Tag> inner;
        if (!skipMisc() || !(inner = readStartTag()))
            return Value();
        result = parseElement(*inner, 0);
        if (!result || !skipMisc() || !readEndTag("plist"))
            return Value();
    } else {
        result = parseElement(*tag, 0);
        if (!result)
            return Value();
    }
    if (!skipMisc())
        return Value();
    if (!atEnd())
        return fail("Unexpected content after the property list");
    return result;
}

Value XMLPropertyListParser::parseElement(const Tag& tag, int depth) {
    const std::string& name = tag.name;
    if (name == "dict" || name == "array") {
        if (depth >= maxDepth_)
            return fail("Property list nested too deeply");
        if (tag.closed)
            return name == "dict" ? Value::dictionary({}) : Value::array(Array{});
        return name == "dict" ? parseDictionary(depth + 1) : parseArray(depth + 1);
    }
    if (name == "true" || name == "false") {
        if (!tag.closed) {
            skipSpace();
            if (!readEndTag(name))
                return Value();
        }
        return Value::boolean(name == "true");
    }
    std::optional<std::string> text = tag.closed ? std::optional<std::string>(std::string()) : readText(name);
    if (!text)
        return Value();
    if (name == "string")
        return Value::string(std::move(*text));
    if (name == "integer")
        return parseInteger(*text);
    if (name == "real")
        return parseReal(*text);
    if (name == "data") {
        std::optional<Bytes> bytes = PropertyListCoding::base64Decode(*text);
        if (!bytes)
            return fail("Malformed base64 in <data>");
        return Value::data(std::move(*bytes));
    }
    if (name == "date") {
        std::optional<double> date = PropertyListCoding::parseDate(trimmed(*text));
        if (!date)
            return fail("Malformed <date>");
        return Value::date(*date);
    }
    return fail("Unknown element <" + name + ">");
}

Value XMLPropertyListParser::parseDictionary(int depth) {
    Dictionary entries;
    while (true) {
        if (!skipMisc())
            return Value();
        if (startsWith("</"))
            return readEndTag("dict") ? Value::dictionary(std::move(entries)) : Value();
        std::optional<Tag> keyTag = readStartTag();
        if (!keyTag)
            return Value();
        if (keyTag->name != "key")
            return fail("Expected <key> in <dict> but found <" + keyTag->name + ">");
        std::optional<std::string> key =
            keyTag->closed ? std::optional<std::string>(std::string()) : readText("key");
        if (!key || !skipMisc())
            return Value();
        if (startsWith("</"))
            return fail("Missing value for key in <dict>");
        std::optional<Tag> valueTag = readStartTag();
        if (!valueTag)
            return Value();
        Value value = parseElement(*valueTag, depth);
        if (!value)
            return Value();
        entries.set(std::move(*key), std::move(value));
    }
}

Value XMLPropertyListParser::parseArray(int depth) {
    Array items;
    while (true) {
        if (!skipMisc())
            return Value();
        if (startsWith("</"))
            return readEndTag("array") ? Value::array(std::move(items)) : Value();
        std::optional<Tag> tag = readStartTag();
        if (!tag)
            return Value();
        Value item = parseElement(*tag, depth);
        if (!item)
            return Value();
        items.push_back(std::move(item));
    }
}

Value XMLPropertyListParser::parseInteger(const std::string& text) {
    std::string_view digits = trimmed(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        return fail("Malformed <integer>");
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > limit + 1)
            return fail("<integer> out of range");
        return Value::integer(magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > limit)
        return fail("<integer> out of range");
    return Value::integer(static_cast<std::int64_t>(magnitude));
}

Value XMLPropertyListParser::parseReal(const std::string& text) {
    std::string_view digits = trimmed(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (equalsIgnoringCase(digits, "inf") || equalsIgnoringCase(digits, "infinity"))
        return Value::number(negative ? -HUGE_VAL : HUGE_VAL);
    if (equalsIgnoringCase(digits, "nan"))
        return Value::number(std::nan(""));
    double value = 0;
    // from_chars reads neither a sign (taken above) nor the names (taken above) here, only the
    // number, always with a dot, whatever the process locale.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    bool isNumberText = !digits.empty() &&
                        (std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.');
    if (!isNumberText || ec != std::errc() || ptr != digits.data() + digits.size())
        return fail("Malformed <real>");
    return Value::number(negative ? -value : value);
}
