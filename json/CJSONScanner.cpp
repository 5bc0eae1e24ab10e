#include "CJSONScanner.h"

#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/ValueArena.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool fail(std::optional<NSError>* error, long code) {
    if (error)
        *error = NSError::withMessage(kCJSONScannerErrorDomain, code, CJSONScanner::messageForCode(code));
    return false;
}

// ---- Transcoding

enum class Encoding { UTF8, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

Encoding detectEncoding(const Bytes& bytes) {
    if (bytes.size() < 4)
        return Encoding::UTF8;
    bool z0 = bytes[0] == 0, z1 = bytes[1] == 0, z2 = bytes[2] == 0, z3 = bytes[3] == 0;
    if (z0 && !z1 && z2 && !z3)
        return Encoding::UTF16BE;
    if (z0 && z1 && z2 && !z3)
        return Encoding::UTF32BE;
    if (!z0 && z1 && !z2 && z3)
        return Encoding::UTF16LE;
    if (!z0 && z1 && z2 && z3)
        return Encoding::UTF32LE;
    return Encoding::UTF8;
}

void appendCodePoint(Bytes& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<std::uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    }
}

// A text that cannot become UTF-8 (odd length, an unpaired surrogate, a code point beyond
// U+10FFFF) does not decode at all, as the platform's string conversion gives nothing for it.
std::optional<Bytes> transcodeToUTF8(const Bytes& in, Encoding encoding) {
    const bool wide = encoding == Encoding::UTF32BE || encoding == Encoding::UTF32LE;
    const bool big = encoding == Encoding::UTF16BE || encoding == Encoding::UTF32BE;
    const std::size_t unitSize = wide ? 4 : 2;
    if (in.size() % unitSize != 0)
        return std::nullopt;
    auto unitAt = [&](std::size_t i) {
        std::uint32_t u = 0;
        for (std::size_t k = 0; k < unitSize; ++k)
            u |= static_cast<std::uint32_t>(in[i + k]) << (8 * (big ? unitSize - 1 - k : k));
        return u;
    };
    Bytes out;
    out.reserve(wide ? in.size() : in.size() * 3 / 2);
    for (std::size_t i = 0; i < in.size(); i += unitSize) {
        std::uint32_t cp = unitAt(i);
        if (!wide && cp >= 0xD800 && cp <= 0xDBFF && i + 2 < in.size()) {
            std::uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        appendCodePoint(out, cp);
    }
    return out;
}

// ---- String runs

#if defined(__SSE2__)
// Sixteen bytes of a string run: which of them are '"' or '\' (bit i for byte i), and which are
// from 0x80 (their sign bits).
struct RunMarks {
    unsigned stops;
    unsigned highs;
    // The high bytes before the first stop, which end the run.
    unsigned highsBeforeStop() const { return highs & ((1u << std::countr_zero(stops)) - 1); }
};

RunMarks runMarks(__m128i chunk) {
    const __m128i stops =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\')));
    return {static_cast<unsigned>(_mm_movemask_epi8(stops)), static_cast<unsigned>(_mm_movemask_epi8(chunk))};
}
#endif

// End of the run of bytes that are neither '"' nor '\', many bytes at a time; tells whether the
// run holds any byte from 0x80 (which then needs checking as UTF-8).
const std::uint8_t* findQuoteOrBackslash(const std::uint8_t* p, const std::uint8_t* end, bool& nonASCII) {
#if defined(__SSE2__)
    // Sixteen bytes at a time; the sign bits of the bytes tell non-ASCII ones.
    unsigned high = 0;
    while (end - p >= 16) {
        const RunMarks marks = runMarks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (marks.stops != 0) {
            nonASCII = (high | marks.highsBeforeStop()) != 0;
            return p + std::countr_zero(marks.stops);
        }
        high |= marks.highs;
        p += 16;
    }
    while (p < end && *p != '"' && *p != '\\') {
        high |= *p & 0x80u;
        ++p;
    }
    nonASCII = high != 0;
    return p;
#else
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::uint64_t seen = 0;
    while (end - p >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        std::uint64_t quote = chunk ^ (ones * '"');
        std::uint64_t backslash = chunk ^ (ones * '\\');
        // The lowest flagged byte is exact; flags above it may be spurious.
        std::uint64_t found = (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
        if (found == 0) {
            seen |= chunk;
            p += 8;
            continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
            int bits = std::countr_zero(found) - 7; // bits of the bytes before the stop
            seen |= bits == 0 ? 0 : chunk & (~0ull >> (64 - bits));
            nonASCII = (seen & highs) != 0;
            return p + bits / 8;
        }
        break;
    }
    while (p < end && *p != '"' && *p != '\\') {
        seen |= *p;
        ++p;
    }
    nonASCII = (seen & highs) != 0;
    return p;
#endif
}

} // namespace

// Elements and members of the containers being scanned, innermost last: each container takes
// its own from the top when it closes, so the stacks keep their capacity from one container to
// the next and every finished container is allocated once, at its final size. Strings and
// containers go into the document's arena, made when the first of them is; the stacks go before
// the arena does.
struct CJSONScanner::Scratch {
    explicit Scratch(std::size_t textBytes) : textBytes(textBytes) {}
    ~Scratch() {
        items.clear();
        members.clear();
        pending.clear();
        if (arena)
            arena->release();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    ValueArena& document() {
        if (!arena)
            arena = ValueArena::create(textBytes);
        return *arena;
    }
    // The scanned value as an ordinary one, safe to keep after the scan.
    Value finish(Value value) { return arena ? arena->document(std::move(value)) : std::move(value); }

    std::size_t textBytes;
    ValueArena* arena = nullptr;
    Array items;
    std::vector<Dictionary::Entry> members;
    // The fast path's members, their keys in the data or in the arena.
    std::vector<ValueArena::Member> pending;
};

// The decoder's fast path: the grammar of scanObject, scanDictionary and scanArray over a local
// cursor, with strings made in place from the text. It succeeds exactly where they do, with the
// same value and the same end; on any error it gives up (null) and the scan is run again the
// member-by-member way, which then reports the error as it always has.
class CJSONScanner::FastReader {
public:
    FastReader(CJSONScanner& scanner, Scratch& scratch)
        : scanner_(scanner), scratch_(scratch), end_(scanner.end_),
          plainNumbers_(scanner.plainDoubleCharacters_) {}

    // Each takes the cursor and gives the one past what it read.
    const std::uint8_t* object(const std::uint8_t* p, Value& out, int depth);
    const std::uint8_t* dictionary(const std::uint8_t* p, Value& out, int depth); // p at '{'
    const std::uint8_t* array(const std::uint8_t* p, Value& out, int depth);      // p at '['

private:
    const std::uint8_t* skipWhitespace(const std::uint8_t* p) const {
        // Most values follow no white space at all: only a run goes to the shared skipper.
        if (p < end_ && *p <= ' ' && isWhitespace(*p))
            return skipWhitespaceFrom(p, end_);
        return p;
    }
    // The text of the string whose opening quote is just before p, either in place in the data
    // or unescaped into a buffer of the reader (valid until the next string).
    const std::uint8_t* stringBody(const std::uint8_t* p, std::string_view& text);
    const std::uint8_t* number(const std::uint8_t* p, Value& out);

    CJSONScanner& scanner_;
    Scratch& scratch_;
    const std::uint8_t* const end_;
    const bool plainNumbers_;
    std::string unescaped_;
};

const std::uint8_t* CJSONScanner::FastReader::object(const std::uint8_t* p, Value& out, int depth) {
    p = skipWhitespace(p);
    switch (p < end_ ? *p : 0) {
    case '"': {
        std::string_view text;
        p = stringBody(p + 1, text);
        if (p)
            out = scratch_.document().string(text.data(), text.size());
        return p;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return number(p, out);
    case '[':
        return depth < kMaximumNesting ? array(p, out, depth) : nullptr;
    case '{':
        return depth < kMaximumNesting ? dictionary(p, out, depth) : nullptr;
    case 't':
        if (end_ - p >= 4 && std::memcmp(p, "true", 4) == 0) {
            out = Value::boolean(true);
            return p + 4;
        }
        out = Value();
        return p;
    case 'f':
        if (end_ - p >= 5 && std::memcmp(p, "false", 5) == 0) {
            out = Value::boolean(false);
            return p + 5;
        }
        out = Value();
        return p;
    case 'n':
        if (end_ - p >= 4 && std::memcmp(p, "null", 4) == 0) {
            out = Value::null();
            return p + 4;
        }
        out = Value();
        return p;
    case '\'':
        return nullptr; // a string that does not start with '"'
    default:
        out = Value();
        return p;
    }
}

const std::uint8_t* CJSONScanner::FastReader::number(const std::uint8_t* p, Value& out) {
    double value;
    if (plainNumbers_) {
        if (const std::uint8_t* stop = readPlainDecimal(p, end_, value)) {
            out = Value::number(value);
            return stop;
        }
    }
    // Anything else takes the scanner's general reading.
    scanner_.current_ = p;
    if (!scanner_.scanNumber(&out))
        return nullptr;
    return scanner_.current_;
}

const std::uint8_t* CJSONScanner::FastReader::dictionary(const std::uint8_t* p, Value& out, int depth) {
    std::vector<ValueArena::Member>& members = scratch_.pending;
    const std::size_t first = members.size();
    p = skipWhitespace(p + 1);
    for (;;) {
        if (p >= end_)
            return nullptr;
        if (*p == '}')
            break;
        if (*p != '"')
            return nullptr;
        std::string_view key;
        const std::uint8_t* keyStart = p + 1;
        p = stringBody(keyStart, key);
        if (!p)
            return nullptr;
        if (key.data() != reinterpret_cast<const char*>(keyStart)) {
            // Unescaped into the reader's buffer, which the next string reuses.
            auto* copy = static_cast<char*>(value_storage::allocateInArena(&scratch_.document(), key.size()));
            key = std::string_view(static_cast<const char*>(std::memcpy(copy, key.data(), key.size())),
                                   key.size());
        }
        p = skipWhitespace(p);
        if (p >= end_ || *p != ':')
            return nullptr;
        Value value;
        p = object(p + 1, value, depth + 1);
        if (!p)
            return nullptr;
        members.emplace_back(key, std::move(value));
        p = skipWhitespace(p);
        if (p < end_ && *p == ',') {
            p = skipWhitespace(p + 1);
            continue;
        }
        if (p >= end_ || *p != '}')
            return nullptr;
    }
    // In text order, so a later member replaces an earlier one and a member with no value
    // removes what was stored under its key so far.
    out = scratch_.document().dictionary(members.data() + first, members.data() + members.size());
    members.resize(first);
    return p + 1;
}

const std::uint8_t* CJSONScanner::FastReader::array(const std::uint8_t* p, Value& out, int depth) {
    Array& items = scratch_.items;
    const std::size_t first = items.size();
    p = skipWhitespace(p + 1);
    while (p >= end_ || *p != ']') {
        // Arrays of numbers (coordinates, sizes) are common: a plain number is read here, without
        // going through object and number; anything else takes the general way.
        double number;
        const std::uint8_t* stop = plainNumbers_ && p < end_ && (*p == '-' || (*p >= '0' && *p <= '9'))
                                       ? readPlainDecimal(p, end_, number)
                                       : nullptr;
        if (stop) {
            items.push_back(Value::number(number));
            p = stop;
        } else {
            Value item;
            p = object(p, item, depth + 1);
            if (!p || item.isAbsent())
                return nullptr;
            items.push_back(std::move(item));
        }
        p = skipWhitespace(p);
        if (p < end_ && *p == ',') {
            p = skipWhitespace(p + 1);
            continue;
        }
        if (p >= end_ || *p != ']')
            return nullptr;
    }
    out = scratch_.document().array(items.data() + first, items.data() + items.size());
    items.resize(first);
    return p + 1;
}

const std::uint8_t* CJSONScanner::FastReader::stringBody(const std::uint8_t* p, std::string_view& text) {
    auto view = [](const std::uint8_t* begin, const std::uint8_t* end) {
        return std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
    };
    bool nonASCII = false;
    const std::uint8_t* stop = findQuoteOrBackslash(p, end_, nonASCII);
    if (stop >= end_ || (nonASCII && !isValidUTF8(view(p, stop))))
        return nullptr;
    if (*stop == '"') {
        text = view(p, stop);
        return stop + 1;
    }
    // Escapes: the text is built in the buffer as scanStringText builds it, through a cursor. An
    // escape never writes more bytes than it takes, so room for the rest of a run and four bytes
    // is enough at every step.
    std::size_t written = 0;
    auto reserve = [&](std::size_t more) {
        if (unescaped_.size() < written + more)
            unescaped_.resize(std::max(unescaped_.size() * 2, written + more));
        return reinterpret_cast<std::uint8_t*>(unescaped_.data());
    };
    std::uint8_t* buffer = reserve(static_cast<std::size_t>(stop - p) + 4);
    std::memcpy(buffer, p, static_cast<std::size_t>(stop - p));
    written = static_cast<std::size_t>(stop - p);
    p = stop;
    for (;;) {
        // At a backslash.
        if (end_ - p < 2)
            return nullptr;
        const std::uint8_t letter = p[1];
        p += 2;
        std::uint8_t* d = buffer + written;
        switch (letter) {
        case '"':
        case '/':
        case '\\':
            *d++ = letter;
            break;
        case 'b':
            *d++ = '\b';
            break;
        case 'f':
            *d++ = '\f';
            break;
        case 'n':
            *d++ = '\n';
            break;
        case 'r':
            *d++ = '\r';
            break;
        case 't':
            *d++ = '\t';
            break;
        case 'u': {
            if (end_ - p < 4)
                return nullptr;
            std::uint32_t unit = 0;
            for (int k = 0; k < 4; ++k) {
                int digit = hexDigitValue(static_cast<char>(p[k]));
                if (digit < 0)
                    return nullptr;
                unit = unit * 16 + static_cast<std::uint32_t>(digit);
            }
            p += 4;
            // As utf8AppendCodeUnit: a low surrogate after a lone high one (in its three-byte
            // form at the end of the text so far) makes the pair's four-byte sequence.
            std::uint32_t cp = unit;
            if (unit >= 0xDC00 && unit <= 0xDFFF && written >= 3 && d[-3] == 0xED && d[-2] >= 0xA0 &&
                d[-2] <= 0xAF) {
                const std::uint32_t high = 0xD000u | ((d[-2] & 0x3Fu) << 6) | (d[-1] & 0x3Fu);
                d -= 3;
                cp = 0x10000u + ((high - 0xD800u) << 10) + (unit - 0xDC00u);
            }
            if (cp < 0x80) {
                *d++ = static_cast<std::uint8_t>(cp);
            } else if (cp < 0x800) {
                *d++ = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
                *d++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                *d++ = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
                *d++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                *d++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            } else {
                *d++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
                *d++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                *d++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                *d++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            }
            break;
        }
        default:
            return nullptr;
        }
        written = static_cast<std::size_t>(d - buffer);
        const std::uint8_t* const run = p;
        nonASCII = false;
#if defined(__SSE2__)
        // The run between escapes is mostly short: it is copied sixteen bytes at a time while
        // its end is looked for, the bytes past the end being written over later.
        unsigned high = 0;
        while (end_ - p >= 16) {
            buffer = reserve(16 + 4);
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + written), chunk);
            const RunMarks marks = runMarks(chunk);
            if (marks.stops != 0) {
                const int before = std::countr_zero(marks.stops);
                high |= marks.highsBeforeStop();
                p += before;
                written += static_cast<std::size_t>(before);
                break;
            }
            high |= marks.highs;
            p += 16;
            written += 16;
        }
        nonASCII = high != 0;
        if (end_ - p < 16 && (p >= end_ || (*p != '"' && *p != '\\')))
#endif
        {
            bool tailNonASCII = false;
            stop = findQuoteOrBackslash(p, end_, tailNonASCII);
            nonASCII = nonASCII || tailNonASCII;
            const auto tail = static_cast<std::size_t>(stop - p);
            buffer = reserve(tail + 4);
            std::memcpy(buffer + written, p, tail);
            written += tail;
            p = stop;
        }
        if (p >= end_ || (nonASCII && !isValidUTF8(view(run, p))))
            return nullptr;
        buffer = reserve(4);
        if (*p == '"') {
            text = std::string_view(reinterpret_cast<const char*>(buffer), written);
            return p + 1;
        }
    }
}

bool CJSONScanner::readFast(Value& out, int container) {
    Scratch scratch(length_);
    scratch.items.reserve(64);
    scratch.pending.reserve(64);
    FastReader reader(*this, scratch);
    const std::uint8_t* start = current_;
    Value value;
    const std::uint8_t* stop = container == '{'   ? reader.dictionary(start, value, 0)
                               : container == '[' ? reader.array(start, value, 0)
                                                  : reader.object(start, value, 0);
    if (!stop) {
        current_ = start;
        return false;
    }
    current_ = stop;
    out = scratch.finish(std::move(value));
    return true;
}

CJSONScanner::CJSONScanner() = default;
CJSONScanner::~CJSONScanner() = default;

std::shared_ptr<CJSONScanner> CJSONScanner::scannerWithData(const Value& data) {
    return makeWithData<CJSONScanner>(data);
}

void CJSONScanner::setData(const Value& data) {
    // A byte-order mark is not looked for: text that starts with one is taken as UTF-8.
    const Bytes* bytes = data.asData();
    Encoding encoding = bytes ? detectEncoding(*bytes) : Encoding::UTF8;
    if (encoding == Encoding::UTF8) {
        CDataScanner::setData(data);
        return;
    }
    std::optional<Bytes> utf8 = transcodeToUTF8(*bytes, encoding);
    CDataScanner::setData(utf8 ? Value::data(std::move(*utf8)) : Value());
}

std::string CJSONScanner::messageForCode(long code) {
    switch (code) {
    case DictionaryStartMissing:
        return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case DictionaryKeyFailed:
        return "Could not scan dictionary. Failed to scan a key.";
    case DictionaryKeyNotTerminated:
        return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case DictionaryValueFailed:
        return "Could not scan dictionary. Failed to scan a value.";
    case DictionaryPairsNotDelimited:
        return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
    case ArrayStartMissing:
        // The message names a brace although arrays open with a bracket; it is kept word for word
        // because callers may compare the text.
        return "Could not scan array. Array not started by a '{' character.";
    case ArrayValueFailed:
        return "Could not scan array. Could not scan a value.";
    case ArrayNotTerminated:
        return "Could not scan array. Array not terminated by a ']' character.";
    case StringNotStarted:
        return "Could not scan string constant. String not started by a '\"' character.";
    case StringUnicodeNotDecoded:
        return "Could not scan string constant. Unicode character could not be decoded.";
    case StringUnknownEscape:
        return "Could not scan string constant. Unknown escape code.";
    case NumberMissing:
        return "Could not scan number constant.";
    default:
        return std::string();
    }
}

bool CJSONScanner::scanJSONObject(Value* outObject, std::optional<NSError>* error) {
    if (Value value; readFast(value, 0)) {
        if (outObject)
            *outObject = std::move(value);
        return true;
    }
    Scratch scratch(length_);
    Value value;
    if (!scanObject(value, error, scratch, 0))
        return false;
    if (outObject)
        *outObject = scratch.finish(std::move(value));
    return true;
}

bool CJSONScanner::scanJSONDictionary(Value* outDictionary, std::optional<NSError>* error) {
    if (Value value; currentCharacter() == '{' && readFast(value, '{')) {
        if (outDictionary)
            *outDictionary = std::move(value);
        return true;
    }
    Scratch scratch(length_);
    Value value;
    if (!scanDictionary(value, error, scratch, 0))
        return false;
    if (outDictionary)
        *outDictionary = scratch.finish(std::move(value));
    return true;
}

bool CJSONScanner::scanJSONArray(Value* outArray, std::optional<NSError>* error) {
    if (Value value; currentCharacter() == '[' && readFast(value, '[')) {
        if (outArray)
            *outArray = std::move(value);
        return true;
    }
    Scratch scratch(length_);
    Value value;
    if (!scanArray(value, error, scratch, 0))
        return false;
    if (outArray)
        *outArray = scratch.finish(std::move(value));
    return true;
}

bool CJSONScanner::scanJSONStringConstant(Value* outString, std::optional<NSError>* error) {
    std::string text;
    if (long code = scanStringText(text))
        return fail(error, code);
    if (outString)
        *outString = Value::string(std::move(text));
    return true;
}

bool CJSONScanner::scanJSONNumberConstant(Value* outNumber, std::optional<NSError>* error) {
    if (!scanNumber(outNumber))
        return fail(error, NumberMissing);
    return true;
}

bool CJSONScanner::scanNotQuoteCharactersIntoString(std::string* intoString) {
    bool nonASCII = false;
    const std::uint8_t* runEnd = findQuoteOrBackslash(current_, end_, nonASCII);
    if (runEnd == current_)
        return false;
    storeUTF8(current_, runEnd, intoString);
    current_ = runEnd;
    return true;
}

// `depth` counts the containers open around the value. Nested scans get no error out-parameter:
// the container that holds them reports its own error instead.
bool CJSONScanner::scanObject(Value& out, std::optional<NSError>* error, Scratch& scratch, int depth) {
    skipWhitespace();
    switch (currentCharacter()) {
    case '"':
    case '\'': { // a single-quoted string fails as a string that does not start with '"'
        std::string text;
        if (long code = scanStringText(text))
            return fail(error, code);
        out = scratch.document().string(std::move(text));
        return true;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return scanJSONNumberConstant(&out, error);
    case '[':
        return depth < kMaximumNesting && scanArray(out, error, scratch, depth);
    case '{':
        return depth < kMaximumNesting && scanDictionary(out, error, scratch, depth);
    case 't':
        out = scanUTF8String("true", nullptr) ? Value::boolean(true) : Value();
        return true;
    case 'f':
        out = scanUTF8String("false", nullptr) ? Value::boolean(false) : Value();
        return true;
    case 'n':
        out = scanUTF8String("null", nullptr) ? Value::null() : Value();
        return true;
    default:
        out = Value();
        return true;
    }
}

bool CJSONScanner::scanDictionary(Value& out, std::optional<NSError>* error, Scratch& scratch, int depth) {
    // No white space is skipped before the brace, so a top-level dictionary must start the data.
    const std::uint8_t* start = current_;
    if (!scanCharacter('{'))
        return fail(error, DictionaryStartMissing);
    std::vector<Dictionary::Entry>& members = scratch.members;
    const std::size_t first = members.size();
    auto failHere = [&](long code) {
        members.resize(first);
        current_ = start;
        return fail(error, code);
    };
    while (currentCharacter() != '}') {
        skipWhitespace();
        if (currentCharacter() == '}')
            break;
        std::string key;
        if (scanStringText(key) != 0)
            return failHere(DictionaryKeyFailed);
        skipWhitespace();
        if (!scanCharacter(':'))
            return failHere(DictionaryKeyNotTerminated);
        Value value;
        if (!scanObject(value, nullptr, scratch, depth + 1))
            return failHere(DictionaryValueFailed);
        members.emplace_back(std::move(key), std::move(value));
        skipWhitespace();
        if (scanCharacter(',')) {
            skipWhitespace();
            continue;
        }
        if (currentCharacter() != '}')
            return failHere(DictionaryPairsNotDelimited);
    }
    ++current_; // the closing brace
    // In text order, so a later member replaces an earlier one and a member with no value
    // removes what was stored under its key so far.
    auto begin = members.begin() + static_cast<std::ptrdiff_t>(first);
    Dictionary dictionary = Dictionary::withEntries(std::vector<Dictionary::Entry>(
        std::make_move_iterator(begin), std::make_move_iterator(members.end())));
    members.resize(first);
    out = scratch.document().dictionary(std::move(dictionary));
    return true;
}

bool CJSONScanner::scanArray(Value& out, std::optional<NSError>* error, Scratch& scratch, int depth) {
    const std::uint8_t* start = current_;
    if (!scanCharacter('['))
        return fail(error, ArrayStartMissing);
    Array& items = scratch.items;
    const std::size_t first = items.size();
    auto failHere = [&](long code) {
        items.resize(first);
        current_ = start;
        return fail(error, code);
    };
    skipWhitespace();
    while (currentCharacter() != ']') {
        Value item;
        // An array cannot hold an empty element, so a position with no value (`[,1]`, `[x]`,
        // data that ends after a comma) fails the array as an element that could not be scanned.
        if (!scanObject(item, nullptr, scratch, depth + 1) || item.isAbsent())
            return failHere(ArrayValueFailed);
        items.push_back(std::move(item));
        skipWhitespace();
        if (scanCharacter(',')) {
            skipWhitespace();
            continue;
        }
        if (currentCharacter() != ']')
            return failHere(ArrayNotTerminated);
    }
    ++current_; // the closing bracket
    auto begin = items.begin() + static_cast<std::ptrdiff_t>(first);
    out =
        scratch.document().array(Array(std::make_move_iterator(begin), std::make_move_iterator(items.end())));
    items.resize(first);
    return true;
}

// Strings are built as UTF-8. Raw bytes are taken as they stand when they are valid UTF-8; a run
// that is not fails the string with -12, as a character that could not be decoded. A `\u` escape
// appends one UTF-16 code unit: a high surrogate followed by a low one becomes the four-byte
// sequence of the pair, and a lone surrogate is kept in its three-byte generalised form.
// Data that ends before the closing quote fails with -11: the string has no closing delimiter.
long CJSONScanner::scanStringText(std::string& text) {
    const std::uint8_t* start = current_;
    skipWhitespace();
    if (!scanCharacter('"')) {
        current_ = start;
        return StringNotStarted;
    }
    for (;;) {
        bool nonASCII = false;
        const std::uint8_t* runEnd = findQuoteOrBackslash(current_, end_, nonASCII);
        if (runEnd != current_) {
            std::string_view run(reinterpret_cast<const char*>(current_),
                                 static_cast<std::size_t>(runEnd - current_));
            if (nonASCII && !isValidUTF8(run)) {
                current_ = start;
                return StringUnicodeNotDecoded;
            }
            text.append(run);
            current_ = runEnd;
        }
        if (current_ >= end_) {
            current_ = start;
            return StringNotStarted;
        }
        if (*current_++ == '"')
            return 0;
        switch (scanCharacter()) { // the escape letter; 0 at the end of the data
        case '"':
            text.push_back('"');
            break;
        case '/':
            text.push_back('/');
            break;
        case '\\':
            text.push_back('\\');
            break;
        case 'b':
            text.push_back('\b');
            break;
        case 'f':
            text.push_back('\f');
            break;
        case 'n':
            text.push_back('\n');
            break;
        case 'r':
            text.push_back('\r');
            break;
        case 't':
            text.push_back('\t');
            break;
        case 'u': {
            int unit = 0;
            for (int k = 0; k < 4; ++k) {
                int digit = current_ + k < end_ ? hexDigitValue(static_cast<char>(current_[k])) : -1;
                if (digit < 0) {
                    current_ = start;
                    return StringUnicodeNotDecoded;
                }
                unit = unit * 16 + digit;
            }
            current_ += 4;
            utf8AppendCodeUnit(text, static_cast<std::uint16_t>(unit));
            break;
        }
        default:
            current_ = start;
            return StringUnknownEscape;
        }
    }
}
