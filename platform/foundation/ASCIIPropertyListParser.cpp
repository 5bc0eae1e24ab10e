#include "ASCIIPropertyListParser.h"

#include "NSStringUtilities.h"

#include <algorithm>

namespace {

bool isUnquotedCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// How a character is named in a message: printable ASCII as itself, anything else by its code,
// so messages never carry control characters from the document.
std::string describe(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F)
        return std::string("'") + c + "'";
    static const char digits[] = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 0xF];
}

void appendCodePoint(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        utf8AppendCodeUnit(out, static_cast<std::uint16_t>(codePoint));
    }
}

} // namespace

std::size_t ASCIIPropertyListParser::lineNumber() const {
    std::size_t end = std::min(pos_, text_.size());
    return 1 +
           static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<long>(end), '\n'));
}

Value ASCIIPropertyListParser::fail(std::string message) {
    if (!problem_)
        problem_ = message + " on line " + std::to_string(lineNumber());
    return Value();
}

bool ASCIIPropertyListParser::skipSpaceAndComments() {
    while (!atEnd()) {
        char c = peek();
        if (isSpace(c)) {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
            std::size_t end = text_.find('\n', pos_);
            pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
            std::size_t end = text_.find("*/", pos_ + 2);
            if (end == std::string_view::npos) {
                fail("Unterminated comment");
                return false;
            }
            pos_ = end + 2;
        } else {
            break;
        }
    }
    return true;
}

Value ASCIIPropertyListParser::parse(std::string& problem) {
    Value result;
    if (skipSpaceAndComments()) {
        if (atEnd()) {
            result = Value::dictionary({});
        } else {
            bool startsWithString = peek() == '"' || peek() == '\'' || isUnquotedCharacter(peek());
            result = parseValue(0);
            if (result && skipSpaceAndComments() && !atEnd()) {
                if (startsWithString) {
                    // More after a leading string: the document is a strings file.
                    pos_ = 0;
                    result = parseDictionaryBody(0, false);
                } else {
                    result = fail("Unexpected " + describe(peek()) + " after the property list");
                }
            }
        }
    }
    if (problem_) {
        problem = *problem_;
        return Value();
    }
    return result;
}

Value ASCIIPropertyListParser::parseValue(int depth) {
    if (atEnd())
        return fail("Unexpected end of the property list");
    char c = peek();
    if (c == '{' || c == '(') {
        if (depth >= maxDepth_)
            return fail("Property list nested too deeply");
        ++pos_;
        return c == '{' ? parseDictionaryBody(depth + 1, true) : parseArray(depth + 1);
    }
    if (c == '"' || c == '\'')
        return parseQuotedString();
    if (c == '<')
        return parseData();
    if (isUnquotedCharacter(c))
        return parseUnquotedString();
    return fail("Unexpected " + describe(c));
}

Value ASCIIPropertyListParser::parseUnquotedString() {
    std::size_t start = pos_;
    while (!atEnd() && isUnquotedCharacter(peek()))
        ++pos_;
    return Value::string(text_.substr(start, pos_ - start));
}

Value ASCIIPropertyListParser::parseQuotedString() {
    char quote = text_[pos_++];
    std::string out;
    while (true) {
        if (atEnd())
            return fail("Unterminated quoted string");
        char c = text_[pos_];
        if (c == quote) {
            ++pos_;
            return Value::string(std::move(out));
        }
        if (c == '\\') {
            ++pos_;
            if (!readEscape(out))
                return Value();
            continue;
        }
        std::size_t run = pos_;
        while (run < text_.size() && text_[run] != quote && text_[run] != '\\')
            ++run;
        out.append(text_.substr(pos_, run - pos_));
        pos_ = run;
    }
}

bool ASCIIPropertyListParser::readEscape(std::string& out) {
    if (atEnd()) {
        fail("Unterminated quoted string");
        return false;
    }
    char c = text_[pos_++];
    switch (c) {
    case 'a':
        out += '\a';
        return true;
    case 'b':
        out += '\b';
        return true;
    case 'f':
        out += '\f';
        return true;
    case 'n':
        out += '\n';
        return true;
    case 'r':
        out += '\r';
        return true;
    case 't':
        out += '\t';
        return true;
    case 'v':
        out += '\v';
        return true;
    case 'U':
    case 'u': {
        unsigned unit = 0;
        int digits = 0;
        while (digits < 4 && !atEnd() && hexDigitValue(peek()) >= 0) {
            unit = unit * 16 + static_cast<unsigned>(hexDigitValue(peek()));
            ++pos_;
            ++digits;
        }
        if (digits == 0) {
            fail("Missing hexadecimal digits after \\U");
            return false;
        }
        utf8AppendCodeUnit(out, static_cast<std::uint16_t>(unit));
        return true;
    }
    default:
        break;
    }
    if (c >= '0' && c <= '7') {
        unsigned code = static_cast<unsigned>(c - '0');
        for (int digits = 1; digits < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++digits)
            code = code * 8 + static_cast<unsigned>(text_[pos_++] - '0');
        appendCodePoint(out, code);
        return true;
    }
    // Any other character stands for itself; a multi-byte one is copied whole.
    --pos_;
    std::size_t length = 1;
    auto lead = static_cast<unsigned char>(c);
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    length = std::min(length, text_.size() - pos_);
    out.append(text_.substr(pos_, length));
    pos_ += length;
    return true;
}

Value ASCIIPropertyListParser::parseData() {
    ++pos_;
    Bytes bytes;
    int high = -1;
    while (true) {
        if (!skipSpaceAndComments())
            return Value();
        if (atEnd())
            return fail("Unterminated data");
        char c = text_[pos_++];
        if (c == '>')
            break;
        int digit = hexDigitValue(c);
        if (digit < 0)
            return fail("Unexpected " + describe(c) + " in data");
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        return fail("Odd number of hexadecimal digits in data");
    return Value::data(std::move(bytes));
}

Value ASCIIPropertyListParser::parseArray(int depth) {
    Array items;
    while (true) {
        if (!skipSpaceAndComments())
            return Value();
        if (atEnd())
            return fail("Unterminated array");
        if (peek() == ')') {
            ++pos_;
            return Value::array(std::move(items));
        }
        Value item = parseValue(depth);
        if (!item)
            return Value();
        items.push_back(std::move(item));
        if (!skipSpaceAndComments())
            return Value();
        if (atEnd())
            return fail("Unterminated array");
        if (peek() == ',') {
            ++pos_;
        } else if (peek() != ')') {
            return fail("Expected ',' or ')' but found " + describe(peek()));
        }
    }
}

Value ASCIIPropertyListParser::parseDictionaryBody(int depth, bool braced) {
    Dictionary entries;
    while (true) {
        if (!skipSpaceAndComments())
            return Value();
        if (atEnd()) {
            if (braced)
                return fail("Unterminated dictionary");
            break;
        }
        if (braced && peek() == '}') {
            ++pos_;
            break;
        }
        char c = peek();
        if (c != '"' && c != '\'' && !isUnquotedCharacter(c))
            return fail("Expected a string key but found " + describe(c));
        Value key = c == '"' || c == '\'' ? parseQuotedString() : parseUnquotedString();
        if (!key || !skipSpaceAndComments())
            return Value();
        if (atEnd())
            return fail("Missing ';' after a key");
        if (peek() == ';') {
            ++pos_;
            entries.set(key.stringValue(), key);
            continue;
        }
        if (peek() != '=')
            return fail("Expected '=' or ';' but found " + describe(peek()));
        ++pos_;
        if (!skipSpaceAndComments())
            return Value();
        Value value = parseValue(depth);
        if (!value || !skipSpaceAndComments())
            return Value();
        if (atEnd() || peek() != ';')
            return fail(atEnd() ? std::string("Missing ';' at the end of the input")
                                : "Missing ';' before " + describe(peek()));
        ++pos_;
        entries.set(key.stringValue(), std::move(value));
    }
    return Value::dictionary(std::move(entries));
}
