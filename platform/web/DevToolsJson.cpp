/*
 * Converts protocol messages between JSON text and Value. A recursive-descent Reader parses one
 * document strictly, and a set of append functions writes a Value back as compact JSON. Both
 * directions bound nesting by maximumDepth, so recursion stays shallow. Strings stay as UTF-8
 * bytes on both sides, with a lone surrogate carried in its three-byte form, so a page's string
 * that arrived as an escape goes back out as the same escape. Numbers keep their integer or double
 * nature wherever the text allows it.
 */
#include "DevToolsJson.h"

#include "platform/foundation/NSStringUtilities.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Deeper than any message the browser writes, and shallow enough that reading it recursively
// stays far from the end of the stack.
constexpr int maximumDepth = 512;

// A strict reader of one JSON text. The browser escapes every UTF-16 unit outside printable
// ASCII, so a page's lone surrogate arrives as a "\ud800" escape: it is kept (as Value keeps
// them) rather than failing the whole message.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Absent when the value fails or when anything but whitespace follows it; for example, "{} x"
    // and "1 2" are both refused.
    Value document() {
        skipSpace();
        Value value = readValue(0);
        if (!value)
            return {};
        skipSpace();
        return position_ == text_.size() ? value : Value();
    }

private:
    bool atEnd() const { return position_ >= text_.size(); }
    // NUL stands for the end of the text, so a NUL byte inside the text also fails every case in
    // readValue.
    char peek() const { return atEnd() ? '\0' : text_[position_]; }

    void skipSpace() {
        while (!atEnd()) {
            char c = text_[position_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++position_;
        }
    }

    bool consumeWord(std::string_view word) {
        if (text_.substr(position_, word.size()) != word)
            return false;
        position_ += word.size();
        return true;
    }

    // depth counts the containers already open. A '{' or '[' is read only below maximumDepth, so
    // at most 512 containers nest. Anything that starts no literal falls through to readNumber,
    // which refuses it.
    Value readValue(int depth) {
        switch (peek()) {
        case '{':
            return depth < maximumDepth ? readObject(depth + 1) : Value();
        case '[':
            return depth < maximumDepth ? readArray(depth + 1) : Value();
        case '"': {
            std::string s;
            return readString(s) ? Value::string(std::move(s)) : Value();
        }
        case 't':
            // consumeWord checks only the word itself, so "truex" reads true and then fails at
            // document's end check or at the container's separator test.
            return consumeWord("true") ? Value::boolean(true) : Value();
        case 'f':
            return consumeWord("false") ? Value::boolean(false) : Value();
        case 'n':
            return consumeWord("null") ? Value::null() : Value();
        default:
            return readNumber();
        }
    }

    Value readArray(int depth) {
        ++position_; // [
        Array items;
        skipSpace();
        // An empty array is handled here because the loop below demands a value after "[" and
        // after each comma, which rejects both "[1,]" and "[,]".
        if (peek() == ']') {
            ++position_;
            return Value::array(std::move(items));
        }
        for (;;) {
            skipSpace();
            Value item = readValue(depth);
            if (!item)
                return {};
            items.push_back(std::move(item));
            skipSpace();
            if (peek() == ',') {
                ++position_;
                continue;
            }
            if (peek() != ']')
                return {};
            ++position_;
            return Value::array(std::move(items));
        }
    }

    Value readObject(int depth) {
        ++position_; // {
        // Entries keep their text order and are handed to Dictionary::withEntries as they stand,
        // duplicate keys included.
        std::vector<Dictionary::Entry> entries;
        skipSpace();
        if (peek() == '}') {
            ++position_;
            return Value::dictionary(Dictionary());
        }
        for (;;) {
            skipSpace();
            std::string key;
            // Keys must be string literals; an unquoted key fails the whole object.
            if (peek() != '"' || !readString(key))
                return {};
            skipSpace();
            if (peek() != ':')
                return {};
            ++position_;
            skipSpace();
            Value item = readValue(depth);
            if (!item)
                return {};
            entries.emplace_back(std::move(key), std::move(item));
            skipSpace();
            if (peek() == ',') {
                ++position_;
                continue;
            }
            if (peek() != '}')
                return {};
            ++position_;
            return Value::dictionary(Dictionary::withEntries(std::move(entries)));
        }
    }

    // Reads a string literal into `out`; the bytes between escapes are copied in runs.
    bool readString(std::string& out) {
        ++position_; // "
        for (;;) {
            std::size_t runStart = position_;
            while (!atEnd()) {
                auto c = static_cast<unsigned char>(text_[position_]);
                // The run stops at a quote, a backslash or a raw control byte. Bytes from 0x80 up
                // stay in the run and are checked as UTF-8 below.
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++position_;
            }
            std::string_view run = text_.substr(runStart, position_ - runStart);
            // A run with invalid UTF-8 fails the whole message instead of being repaired.
            if (!isValidUTF8(run))
                return false;
            out.append(run);
            if (atEnd())
                return false;
            char c = text_[position_++];
            if (c == '"')
                return true;
            if (c != '\\')
                return false; // a raw control character
            if (atEnd())
                return false;
            switch (text_[position_++]) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                // Exactly four hex digits must follow. Each escape is appended as its own UTF-16
                // unit through utf8AppendCodeUnit; this loop does not combine a pair of escapes.
                if (text_.size() - position_ < 4)
                    return false;
                unsigned unit = 0;
                for (int i = 0; i < 4; ++i) {
                    int digit = hexDigitValue(text_[position_ + i]);
                    if (digit < 0)
                        return false;
                    unit = unit * 16 + static_cast<unsigned>(digit);
                }
                position_ += 4;
                utf8AppendCodeUnit(out, static_cast<std::uint16_t>(unit));
                break;
            }
            default:
                return false;
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Value readNumber() {
        const std::size_t start = position_;
        if (peek() == '-')
            ++position_;
        // A leading zero stands alone, so "01" reads 0 and then fails on the trailing "1". A lone
        // "-", "+1" and ".5" all fail here.
        if (peek() == '0') {
            ++position_;
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++position_;
        } else {
            return {};
        }
        bool integral = true;
        if (peek() == '.') {
            integral = false;
            ++position_;
            // A fraction needs at least one digit, so "1." fails; the exponent below needs one
            // too, so "1e" fails as well.
            if (!isDigit(peek()))
                return {};
            while (isDigit(peek()))
                ++position_;
        }
        bool negativeExponent = false;
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++position_;
            if (peek() == '+' || peek() == '-')
                negativeExponent = text_[position_++] == '-';
            if (!isDigit(peek()))
                return {};
            while (isDigit(peek()))
                ++position_;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + position_;
        if (integral) {
            std::int64_t i = 0;
            // For example, "42" becomes the integer 42 and "-0" the integer 0.
            // "9223372036854775808" overflows int64 and is read again below as a double.
            auto [end, error] = std::from_chars(first, last, i);
            if (error == std::errc() && end == last)
                return Value::integer(i);
            // Beyond 64 bits: kept as the nearest double, as a browser's own numbers are.
        }
        double d = 0;
        auto [end, error] = std::from_chars(first, last, d);
        // When from_chars reports out of range, the result is chosen here: a negative exponent
        // underflows to zero, and any other exponent gives infinity, each with the text's sign.
        // For example, "-1e999" gives negative infinity.
        if (error == std::errc::result_out_of_range) {
            const bool negative = *first == '-';
            d = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
            return Value::number(negative ? -d : d);
        }
        // Anything from_chars does not consume exactly as the scan above measured it is refused.
        if (error != std::errc() || end != last)
            return {};
        return Value::number(d);
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

void appendEscapedUnit(std::string& out, unsigned unit) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    out.push_back(hex[(unit >> 12) & 0xF]);
    out.push_back(hex[(unit >> 8) & 0xF]);
    out.push_back(hex[(unit >> 4) & 0xF]);
    out.push_back(hex[unit & 0xF]);
}

// Length of the well-formed UTF-8 sequence at `p` (of `n` bytes left), 0 when there is none.
std::size_t sequenceLength(const unsigned char* p, std::size_t n) {
    // continuation checks the bound first, so a sequence cut short by the end of the text yields
    // 0.
    auto continuation = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    const unsigned char b = p[0];
    if (b >= 0xC2 && b <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second-byte limits rule out overlong three-byte forms after E0 and surrogates after
        // ED. The n < 2 test guards the read of p[1].
        if (n < 2 || (b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))
            return 0;
        return continuation(1) && continuation(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // F0 needs a second byte of 90 or more (no overlong form), and F4 one below 90 (nothing
        // past U+10FFFF). The leads C0, C1 and F5 and up, and stray continuation bytes, all fall
        // through to 0.
        if (n < 2 || (b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))
            return 0;
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

void appendString(std::string& out, std::string_view s) {
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        // Printable ASCII other than quote and backslash, including DEL, is copied in runs.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            std::size_t runEnd = i + 1;
            while (runEnd < n && p[runEnd] >= 0x20 && p[runEnd] < 0x80 && p[runEnd] != '"' &&
                   p[runEnd] != '\\')
                ++runEnd;
            out.append(s.substr(i, runEnd - i));
            i = runEnd;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            ++i;
            continue;
        case '\\':
            out += "\\\\";
            ++i;
            continue;
        case '\n':
            out += "\\n";
            ++i;
            continue;
        case '\r':
            out += "\\r";
            ++i;
            continue;
        case '\t':
            out += "\\t";
            ++i;
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            appendEscapedUnit(out, c);
            ++i;
            continue;
        }
        // A lone surrogate (kept in its generalised UTF-8 form) goes back out as the escape it
        // came in as, so a page's string survives the round trip.
        if (c == 0xED && i + 2 < n && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF && (p[i + 2] & 0xC0) == 0x80) {
            appendEscapedUnit(out, 0xD000u | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu));
            i += 3;
            continue;
        }
        // Each byte that starts no well-formed sequence is replaced on its own, so the next byte
        // gets its own chance. For example, C3 41 gives U+FFFD and then "A".
        if (std::size_t length = sequenceLength(p + i, n - i)) {
            out.append(s.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD"; // U+FFFD for each byte that starts no character
            ++i;
        }
    }
    out.push_back('"');
}

void appendNumber(std::string& out, const Value& value) {
    // Booleans are a number type in Value and go out as the JSON literals.
    switch (value.numberType()) {
    case Value::NumberType::Boolean:
        out += value.boolValue() ? "true" : "false";
        return;
    case Value::NumberType::Integer:
        out += std::to_string(value.integerValue());
        return;
    case Value::NumberType::Double:
        break;
    }
    const double d = value.doubleValue();
    if (!std::isfinite(d)) {
        out += "null"; // JSON has no such numbers
        return;
    }
    if (d == 0 && std::signbit(d)) {
        out += "-0.0"; // "-0" would read back as the integer 0
        return;
    }
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same double; for example, 0.1 is
    // written as "0.1".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, error == std::errc() ? end : buffer);
}

// Fails when a value lies more than maximumDepth levels below the top, or when it holds a kind
// JSON has no form for. out may then hold partial text, which serializeDevToolsJson discards.
bool append(std::string& out, const Value& value, int depth) {
    if (depth > maximumDepth)
        return false;
    switch (value.kind()) {
    case Value::Kind::Null:
        out += "null";
        return true;
    case Value::Kind::Number:
        appendNumber(out, value);
        return true;
    case Value::Kind::String:
        appendString(out, *value.asString());
        return true;
    case Value::Kind::Array: {
        out.push_back('[');
        bool first = true;
        for (const Value& item : *value.asArray()) {
            if (!first)
                out.push_back(',');
            first = false;
            if (!append(out, item, depth + 1))
                return false;
        }
        out.push_back(']');
        return true;
    }
    case Value::Kind::Dictionary: {
        out.push_back('{');
        bool first = true;
        // Keys are written in the dictionary's iteration order, through the same escaping as
        // string values.
        for (const auto& [key, item] : *value.asDictionary()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendString(out, key);
            out.push_back(':');
            if (!append(out, item, depth + 1))
                return false;
        }
        out.push_back('}');
        return true;
    }
    // These kinds have no JSON form, so the whole serialization fails.
    case Value::Kind::Absent:
    case Value::Kind::Data:
    case Value::Kind::Date:
    case Value::Kind::Geometry:
    case Value::Kind::Object:
        return false;
    }
    return false;
}

} // namespace

Value parseDevToolsJson(std::string_view text) {
    return Reader(text).document();
}

std::string serializeDevToolsJson(const Value& value) {
    std::string out;
    // Any failure gives the empty string, never partial JSON.
    if (!append(out, value, 0))
        return {};
    return out;
}
