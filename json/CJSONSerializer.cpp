#include "CJSONSerializer.h"

#include "ShortestDouble.h"

#include "platform/foundation/NSException.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Appends to one string through a cursor, so that writing a single character costs a store. The
// text is written into chunks (the first on the stack, the others of a fixed size that the
// allocator hands out again from one call to the next) and goes into the string at once, at its
// final size, when the writer goes, also when an exception leaves it half written: the string
// is neither grown step by step, with a copy at each step, nor filled with zeros ahead.
class Output {
public:
    explicit Output(std::string& out)
        : out_(out), start_(local_), cursor_(local_), limit_(local_ + sizeof local_) {}
    ~Output() {
        try {
            std::size_t total = static_cast<std::size_t>(cursor_ - start_);
            for (const Chunk& chunk : full_)
                total += chunk.used;
            out_.reserve(out_.size() + total);
            for (const Chunk& chunk : full_)
                out_.append(chunk.bytes, chunk.used);
            out_.append(start_, static_cast<std::size_t>(cursor_ - start_));
        } catch (...) {
            // Out of memory while handing the text over: the string keeps what it could take.
        }
        for (const Chunk& chunk : full_)
            release(chunk.bytes);
        release(start_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    char* room(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - cursor_) < n)
            nextChunk(n);
        return cursor_;
    }
    void put(char c) {
        if (cursor_ == limit_)
            nextChunk(1);
        *cursor_++ = c;
    }
    void put(std::string_view s) {
        if (!s.empty())
            std::memcpy(room(s.size()), s.data(), s.size());
        cursor_ += s.size();
    }
    void advance(std::size_t n) { cursor_ += n; }

private:
    struct Chunk {
        char* bytes;
        std::size_t used;
    };
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    void nextChunk(std::size_t n);
    void release(char* bytes) const {
        if (bytes != local_)
            delete[] bytes;
    }

    std::string& out_;
    std::vector<Chunk> full_;
    char* start_;
    char* cursor_;
    char* limit_;
    char local_[4096];
};

void Output::nextChunk(std::size_t n) {
    const std::size_t size = std::max(kChunkBytes, n);
    char* bytes = new char[size];
    try {
        full_.push_back({start_, static_cast<std::size_t>(cursor_ - start_)});
    } catch (...) {
        delete[] bytes;
        throw;
    }
    start_ = bytes;
    cursor_ = bytes;
    limit_ = bytes + size;
}

// The escape letter for each byte that is written escaped, 0 for the rest. Escaping in one pass
// gives the same text as replacing the characters one after the other with the backslash first:
// no replacement produces a character that a later one would replace again.
constexpr std::array<char, 256> escapeTable() {
    std::array<char, 256> table{};
    table['\\'] = '\\';
    table['"'] = '"';
    table['/'] = '/';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    return table;
}
constexpr auto kEscapes = escapeTable();

[[noreturn]] void raiseCannotSerialize(const Value& value) {
    throw NSException(NSGenericException, "Cannot serialize data of type '" + value.className() + "'");
}

// A byte buffer described as the platform does, bytes in hexadecimal in groups of four, cut short
// for long buffers so that the message stays readable.
std::string describeData(const Bytes& bytes) {
    constexpr std::size_t shown = 32;
    std::string text = "<";
    for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
        if (i > 0 && i % 4 == 0)
            text += ' ';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
    }
    if (bytes.size() > shown)
        text += " ...";
    return text + ">";
}

void writeString(Output& out, std::string_view s) {
    // Room for the worst case (every byte escaped) and a chunk of slack, so that the text is
    // written through a local cursor with no checks.
    char* const start = out.room(2 * s.size() + 10);
    char* d = start;
    *d++ = '"';
    const char* p = s.data();
    const char* const end = p + s.size();
    auto copyEscaped = [&](const char* stop) {
        for (; p < stop; ++p) {
            char letter = kEscapes[static_cast<unsigned char>(*p)];
            if (letter == 0) {
                *d++ = *p;
            } else {
                *d++ = '\\';
                *d++ = letter;
            }
        }
    };
    while (end - p >= 8) {
        // Most text needs no escape: it is copied eight bytes at a time while no byte of a chunk
        // is a quote, a backslash, a slash or a control character.
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        std::uint64_t quote = chunk ^ (ones * '"');
        std::uint64_t backslash = chunk ^ (ones * '\\');
        std::uint64_t slash = chunk ^ (ones * '/');
        std::uint64_t suspects = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                 ((slash - ones) & ~slash) | ((chunk - ones * 0x20) & ~chunk);
        if ((suspects & highs) == 0) {
            std::memcpy(d, &chunk, 8);
            d += 8;
            p += 8;
            continue;
        }
        copyEscaped(p + 8);
    }
    copyEscaped(end);
    *d++ = '"';
    out.advance(static_cast<std::size_t>(d - start));
}

void writeData(Output& out, const Bytes& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isValidUTF8(text))
        throw NSException(NSGenericException, "Could not serialize object '" + describeData(bytes) + "'");
    writeString(out, text);
}

// The most a number's text takes: writeShortestDouble's room, which is more than any integer's.
constexpr std::size_t kNumberRoom = kShortestDoubleRoom;

char* writeInteger(char* at, std::int64_t i) {
    return std::to_chars(at, at + 24, i).ptr;
}

// A double as the shortest text that reads back to the same value, with an exponent that has no
// '+' sign (our own scanner's number alphabet has none) and no leading zeros. Integral values
// have no fraction. Non-finite values are written as the platform's text form writes them
// ("inf", "-inf", "nan"), which no JSON reader reads back.
char* writeDoubleAt(char* at, double d) {
    if (std::abs(d) < 9007199254740992.0) { // neither NaN nor infinite
        // An integral value that fixed notation writes at least as briefly as scientific
        // notation (no trailing zero, or fewer than six digits) goes through the faster integer
        // conversion, which gives the same text.
        const auto i = static_cast<std::int64_t>(d);
        if (static_cast<double>(i) == d && (i % 10 != 0 || (i > -100000 && i < 100000)) &&
            !(i == 0 && std::signbit(d)))
            return writeInteger(at, i);
        return writeShortestDouble(at, d);
    }
    if (std::isnan(d)) {
        std::memcpy(at, "nan", 3);
        return at + 3;
    }
    if (std::isinf(d)) {
        if (d < 0)
            *at++ = '-';
        std::memcpy(at, "inf", 3);
        return at + 3;
    }
    return writeShortestDouble(at, d);
}

// A number's text at `at`, which has kNumberRoom bytes; returns its end.
char* writeNumberAt(char* at, const Value& number) {
    switch (number.numberType()) {
    case Value::NumberType::Boolean:
        // Booleans are stored as the 8-bit character type; any value other than 0 and 1 in that
        // type is written as the integer it holds.
        if (number.integerValue() == 0) {
            std::memcpy(at, "false", 5);
            return at + 5;
        }
        if (number.integerValue() == 1) {
            std::memcpy(at, "true", 4);
            return at + 4;
        }
        return writeInteger(at, number.integerValue());
    case Value::NumberType::Integer:
        return writeInteger(at, number.integerValue());
    case Value::NumberType::Double:
        return writeDoubleAt(at, number.doubleValue());
    }
    return at;
}

void writeNumber(Output& out, const Value& number) {
    if (!number.isNumber())
        raiseCannotSerialize(number);
    char* start = out.room(kNumberRoom);
    out.advance(static_cast<std::size_t>(writeNumberAt(start, number) - start));
}

// Writes the numbers and nulls of items from `from` on, each after a comma but the first element,
// and returns where the run ends: the first element of another kind, or the end. Arrays of
// numbers (coordinates, sizes) are written here, with one check for room per element instead of
// a turn of the container walk.
std::size_t writeScalarRun(Output& out, const Array& items, std::size_t from) {
    std::size_t i = from;
    for (; i < items.size(); ++i) {
        const Value& item = items[i];
        const Value::Kind kind = item.kind();
        if (kind != Value::Kind::Number && kind != Value::Kind::Null)
            break;
        char* at = out.room(kNumberRoom + 1);
        char* const start = at;
        if (i > 0)
            *at++ = ',';
        if (kind == Value::Kind::Number) {
            at = writeNumberAt(at, item);
        } else {
            std::memcpy(at, "null", 4);
            at += 4;
        }
        out.advance(static_cast<std::size_t>(at - start));
    }
    return i;
}

// Containers are walked with an explicit stack, so that no tree of values, however deep, can
// exhaust the call stack here.
void writeObject(Output& out, const Value& root) {
    struct Open {
        const Value* container;
        std::size_t next;
    };
    // The open containers, innermost last; the first levels of nesting need no allocation.
    constexpr std::size_t kInline = 32;
    class Stack {
    public:
        bool empty() const { return size_ == 0; }
        Open& back() { return size_ <= kInline ? inline_[size_ - 1] : deeper_.back(); }
        void push_back(Open open) {
            if (size_ < kInline)
                inline_[size_] = open;
            else
                deeper_.push_back(open);
            ++size_;
        }
        void pop_back() {
            if (size_ > kInline)
                deeper_.pop_back();
            --size_;
        }

    private:
        std::size_t size_ = 0;
        Open inline_[kInline];
        std::vector<Open> deeper_;
    };
    Stack open;
    const Value* value = &root;
    for (;;) {
        switch (value->kind()) {
        case Value::Kind::Null:
            out.put("null");
            break;
        case Value::Kind::Number:
            writeNumber(out, *value);
            break;
        case Value::Kind::String:
            writeString(out, *value->asString());
            break;
        case Value::Kind::Data:
            writeData(out, *value->asData());
            break;
        case Value::Kind::Array: {
            const Array& items = *value->asArray();
            if (items.empty()) {
                out.put("[]");
                break;
            }
            out.put('[');
            const std::size_t next = writeScalarRun(out, items, 0);
            if (next == items.size()) {
                out.put(']');
                break;
            }
            if (next > 0)
                out.put(',');
            open.push_back({value, next});
            value = &items[next];
            continue;
        }
        case Value::Kind::Dictionary: {
            const Dictionary& members = *value->asDictionary();
            if (members.empty()) {
                out.put("{}");
                break;
            }
            out.put('{');
            open.push_back({value, 0});
            writeString(out, members.entries().front().first);
            out.put(':');
            value = &members.entries().front().second;
            continue;
        }
        default:
            raiseCannotSerialize(*value);
        }
        // The value is written: move on to the next member of the innermost open container,
        // closing those that are done.
        for (;;) {
            if (open.empty())
                return;
            Open& top = open.back();
            ++top.next;
            if (const Array* items = top.container->asArray()) {
                top.next = writeScalarRun(out, *items, top.next);
                if (top.next < items->size()) {
                    out.put(',');
                    value = &(*items)[top.next];
                    break;
                }
                out.put(']');
            } else {
                const auto& entries = top.container->asDictionary()->entries();
                if (top.next < entries.size()) {
                    out.put(',');
                    writeString(out, entries[top.next].first);
                    out.put(':');
                    value = &entries[top.next].second;
                    break;
                }
                out.put('}');
            }
            open.pop_back();
        }
    }
}

} // namespace

std::shared_ptr<CJSONSerializer> CJSONSerializer::serializer() {
    return std::make_shared<CJSONSerializer>();
}

std::string CJSONSerializer::serializeObject(const Value& value) {
    std::string text;
    appendObject(text, value);
    return text;
}

std::string CJSONSerializer::serializeNull(const Value&) {
    return "null";
}

std::string CJSONSerializer::serializeNumber(const Value& number) {
    std::string text;
    appendNumber(text, number);
    return text;
}

std::string CJSONSerializer::serializeString(const std::string& s) {
    std::string text;
    appendString(text, s);
    return text;
}

std::string CJSONSerializer::serializeArray(const Array& a) {
    std::string text;
    {
        Output out(text);
        out.put('[');
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i > 0)
                out.put(',');
            writeObject(out, a[i]);
        }
        out.put(']');
    }
    return text;
}

std::string CJSONSerializer::serializeDictionary(const Dictionary& d) {
    std::string text;
    {
        Output out(text);
        out.put('{');
        bool first = true;
        for (const Dictionary::Entry& entry : d) {
            if (!first)
                out.put(',');
            first = false;
            writeString(out, entry.first);
            out.put(':');
            writeObject(out, entry.second);
        }
        out.put('}');
    }
    return text;
}

void CJSONSerializer::appendObject(std::string& out, const Value& value) {
    Output output(out);
    writeObject(output, value);
}

void CJSONSerializer::appendNumber(std::string& out, const Value& number) {
    Output output(out);
    writeNumber(output, number);
}

void CJSONSerializer::appendString(std::string& out, std::string_view s) {
    Output output(out);
    writeString(output, s);
}
