#include "CDataScanner.h"

#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// First occurrence of needle in [begin, end), as strnstr finds it: a zero byte in the haystack
// ends the search, and an empty needle is found at once.
const std::uint8_t* boundedSearch(const std::uint8_t* begin, const std::uint8_t* end, const char* needle,
                                  std::size_t needleLength) {
    if (needleLength == 0)
        return begin;
    if (const void* zero = std::memchr(begin, 0, static_cast<std::size_t>(end - begin)))
        end = static_cast<const std::uint8_t*>(zero);
    const auto first = static_cast<std::uint8_t>(needle[0]);
    for (const std::uint8_t* p = begin; static_cast<std::size_t>(end - p) >= needleLength; ++p) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, first, static_cast<std::size_t>(end - p)));
        if (!p || static_cast<std::size_t>(end - p) < needleLength)
            return nullptr;
        if (std::memcmp(p + 1, needle + 1, needleLength - 1) == 0)
            return p;
    }
    return nullptr;
}

// Indentation comes in long runs of spaces: those are passed sixteen (or eight) bytes at a time,
// landing on the first byte that is not a space.
const std::uint8_t* skipSpaces(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    const __m128i spaces16 = _mm_set1_epi8(' ');
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto matches = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, spaces16)));
        if (matches != 0xFFFF)
            return p + std::countr_zero(~matches);
        p += 16;
    }
#endif
    constexpr std::uint64_t spaces = 0x2020202020202020ull;
    while (end - p >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        std::uint64_t others = chunk ^ spaces;
        if (others != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return p + std::countr_zero(others) / 8;
            else
                return p + std::countl_zero(others) / 8;
        }
        p += 8;
    }
    while (p < end && *p == ' ')
        ++p;
    return p;
}

// The value of the longest leading decimal number of text that starts with a digit or a point.
// from_chars reads it in no locale. Out of range it gives no value where strtod gives +-inf or
// +-0: those rare texts go to strtod in the "C" locale.
double readDecimal(const char* p, const char* end) {
    double value = 0;
    auto [stop, ec] = std::from_chars(p, end, value);
    if (ec == std::errc::invalid_argument)
        return 0;
    if (ec != std::errc()) {
        std::string text(p, stop);
        value = strtod_l(text.c_str(), nullptr, cLocale());
    }
    return value;
}

__extension__ using Wide = unsigned __int128;

// 2^(127 + b) / 10^k rounded down, for k from 1 to 22, with b the bit width of 10^k: 128-bit
// reciprocals of the powers of ten with their top bit set.
struct Reciprocal {
    Wide value;
    int shift; // b
};

constexpr Reciprocal reciprocalOfPowerOfTen(int k) {
    Wide divisor = 1;
    for (int i = 0; i < k; ++i)
        divisor *= 10;
    int bits = 0;
    while ((divisor >> bits) != 0)
        ++bits;
    // Long division of the single bit 2^(127 + bits), one quotient bit at a time; the remainder
    // stays below twice the divisor, well inside 128 bits.
    Wide quotient = 0;
    Wide remainder = 0;
    for (int bit = 127 + bits; bit >= 0; --bit) {
        remainder = remainder * 2 + (bit == 127 + bits ? 1 : 0);
        quotient = quotient * 2;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient += 1;
        }
    }
    return {quotient, bits};
}

constexpr auto kReciprocals = [] {
    std::array<Reciprocal, 23> table{};
    for (int k = 1; k <= 22; ++k)
        table[static_cast<std::size_t>(k)] = reciprocalOfPowerOfTen(k);
    return table;
}();

// mantissa / 10^k (k from 1 to 22) rounded to the nearest double, from the mantissa times the
// reciprocal. The product P falls short of the exact scaled quotient T by less than the mantissa
// (T lies in [P, P + mantissa)), so wherever the bits below the 53 kept ones are not within that
// distance of the halfway point or of the next carry, T rounds the way P does. Those rare
// texts, and exact ties, are left to the full reader (false).
bool dividedExactly(std::uint64_t mantissa, int k, double& value) {
    const Reciprocal& r = kReciprocals[static_cast<std::size_t>(k)];
    const Wide low = static_cast<Wide>(mantissa) * static_cast<std::uint64_t>(r.value);
    const Wide high = static_cast<Wide>(mantissa) * static_cast<std::uint64_t>(r.value >> 64);
    // P = high * 2^64 + low, as H = P >> 64 (the low 64 bits of P only ever widen the margin).
    const Wide h = high + (low >> 64);
    const auto hHigh = static_cast<std::uint64_t>(h >> 64);
    if (hHigh == 0)
        return false; // a mantissa this small is read exactly elsewhere
    const int width = 128 - std::countl_zero(hHigh);
    const int t = width - 53; // bits of H below the 53 kept ones
    if (t < 64)
        return false;
    const Wide top = static_cast<Wide>(1) << t;
    const Wide half = top >> 1;
    const Wide rest = h & (top - 1);
    auto kept = static_cast<std::uint64_t>(h >> t);
    if (rest + 2 <= half) {
        // T's rest is below halfway: round down.
    } else if (rest >= half && rest + 2 <= top) {
        ++kept; // above halfway, no carry into the kept bits
    } else {
        return false;
    }
    // kept * 2^exponent, with kept from 2^52 to 2^53, put together as the bits of a double.
    int exponent = t + 64 - 127 - r.shift;
    if (kept == (1ull << 53)) {
        kept >>= 1;
        ++exponent;
    }
    const int biased = exponent + 52 + 1023;
    if (biased <= 0 || biased >= 2047)
        return false;
    value = std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) | (kept - (1ull << 52)));
    return true;
}

// The eight digits of a chunk as a number, the first byte the most significant digit.
std::uint64_t eightDigitsValue(std::uint64_t chunk) {
    chunk -= 0x3030303030303030ull;
    chunk = chunk * 10 + (chunk >> 8); // pairs of digits
    return (((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
           32;
}

// Accumulates the run of decimal digits at p into value (which wraps past 19 digits); returns
// the end of the run. Eight bytes at a time where the data has eight left.
const std::uint8_t* readDigits(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& value) {
    if constexpr (std::endian::native == std::endian::little) {
        static constexpr std::uint64_t powers[] = {1,      10,      100,      1000,     10000,
                                                   100000, 1000000, 10000000, 100000000};
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            // High bit of each byte that is not a digit: below '0' borrows, above '9' carries into
            // it. Borrows and carries only reach later bytes, so the first flag is exact.
            std::uint64_t others =
                (chunk | (chunk + 0x4646464646464646ull) | (chunk - 0x3030303030303030ull)) &
                0x8080808080808080ull;
            int n = others == 0 ? 8 : std::countr_zero(others) / 8;
            if (n == 0)
                return p;
            if (n < 8) // the n digits go last, after leading zeros
                chunk = (chunk << (8 * (8 - n))) | (0x3030303030303030ull >> (8 * n));
            value = value * powers[n] + eightDigitsValue(chunk);
            p += n;
            if (n < 8)
                return p;
        }
    }
    while (p < end && isDigit(static_cast<char>(*p)))
        value = value * 10 + static_cast<std::uint64_t>(*p++ - '0');
    return p;
}

} // namespace

CDataScanner::CDataScanner()
    : doubleCharacters_(NSCharacterSet::characterSetWithCharactersInString("0123456789eE-.")) {}

CDataScanner::~CDataScanner() = default;

std::shared_ptr<CDataScanner> CDataScanner::scannerWithData(const Value& data) {
    return makeWithData<CDataScanner>(data);
}

void CDataScanner::setData(const Value& data) {
    const Bytes* bytes = data.asData();
    if (bytes ? data.isIdenticalTo(data_) : data_.isAbsent())
        return;
    data_ = bytes ? data : Value();
    if (!bytes) {
        start_ = end_ = current_ = nullptr;
        length_ = 0;
        return;
    }
    start_ = bytes->data();
    length_ = bytes->size();
    end_ = start_ + length_;
    current_ = start_;
}

void CDataScanner::setScanLocation(std::uint32_t location) {
    current_ = start_ + (location < length_ ? location : length_);
}

std::uint16_t CDataScanner::scanCharacter() {
    if (current_ >= end_)
        return 0;
    return *current_++;
}

void CDataScanner::storeUTF8(const std::uint8_t* begin, const std::uint8_t* end, std::string* intoString) {
    if (!intoString)
        return;
    std::string_view run(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
    if (isValidUTF8(run))
        intoString->assign(run);
}

bool CDataScanner::scanUTF8String(const char* text, std::string* intoString) {
    std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(end_ - current_) < n || (n > 0 && std::memcmp(current_, text, n) != 0))
        return false;
    current_ += n;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    storeUTF8(bytes, bytes + n, intoString);
    return true;
}

bool CDataScanner::scanString(const std::string& text, std::string* intoString) {
    std::size_t n = text.size();
    if (static_cast<std::size_t>(end_ - current_) < n ||
        (n > 0 && std::memcmp(current_, text.data(), n) != 0))
        return false;
    current_ += n;
    if (intoString)
        *intoString = text;
    return true;
}

bool CDataScanner::scanCharactersFromSet(const NSCharacterSet& set, std::string* intoString) {
    const std::uint8_t* probe = current_;
    while (probe < end_ && set.byteIsMember(*probe))
        ++probe;
    if (probe == current_)
        return false;
    storeUTF8(current_, probe, intoString);
    current_ = probe;
    return true;
}

bool CDataScanner::scanUpToCharactersFromSet(const NSCharacterSet& set, std::string* intoString) {
    const std::uint8_t* probe = current_;
    while (probe < end_ && !set.byteIsMember(*probe))
        ++probe;
    if (probe == current_)
        return false;
    storeUTF8(current_, probe, intoString);
    current_ = probe;
    return true;
}

bool CDataScanner::scanUpToString(const std::string& text, std::string* intoString) {
    if (current_ >= end_)
        return false;
    // The text is taken up to its first NUL, as its C string would be.
    const std::uint8_t* found = boundedSearch(current_, end_, text.c_str(), std::strlen(text.c_str()));
    if (!found)
        return false;
    storeUTF8(current_, found, intoString);
    current_ = found;
    return true;
}

bool CDataScanner::scanNumber(Value* number) {
    if (plainDoubleCharacters_ && scanPlainDecimal(number))
        return true;
    const std::uint8_t* probe = current_;
    while (probe < end_ && doubleCharacters_.byteIsMember(*probe))
        ++probe;
    if (probe == current_)
        return false;
    if (number)
        *number = Value::number(
            doubleValueOf(reinterpret_cast<const char*>(current_), reinterpret_cast<const char*>(probe)));
    current_ = probe;
    return true;
}

bool CDataScanner::scanPlainDecimal(Value* number) {
    double value;
    const std::uint8_t* stop = readPlainDecimal(current_, end_, value);
    if (!stop)
        return false;
    if (number)
        *number = Value::number(value);
    current_ = stop;
    return true;
}

const std::uint8_t* CDataScanner::readPlainDecimal(const std::uint8_t* p, const std::uint8_t* end,
                                                   double& number) {
    // -?digits(.digits)?([eE]-?digits)? with at most 19 significant digits in all: the mantissa
    // fits in 64 bits.
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    const std::uint8_t* digits = p;
    p = readDigits(p, end, mantissa);
    std::ptrdiff_t count = p - digits;
    if (count == 0)
        return nullptr;
    bool integral = true;
    int exponent = 0;
    if (p < end && *p == '.') {
        const std::uint8_t* fraction = ++p;
        p = readDigits(p, end, mantissa);
        if (p == fraction)
            return nullptr;
        count += p - fraction;
        if (count <= 19) // beyond, the text is read in full and the exponent is not used
            exponent = -static_cast<int>(p - fraction);
        integral = false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        if (negativeExponent)
            ++p;
        const std::uint8_t* exponentDigits = p;
        int written = 0;
        while (p < end && isDigit(static_cast<char>(*p)) && p - exponentDigits < 4)
            written = written * 10 + (*p++ - '0');
        if (p == exponentDigits)
            return nullptr;
        exponent += negativeExponent ? -written : written;
        integral = false;
    }
    // The run of number characters must end here, or the text is not plain.
    if (p < end && (isDigit(static_cast<char>(*p)) || *p == '.' || *p == 'e' || *p == 'E' || *p == '-'))
        return nullptr;
    double value;
    if (count > 19) {
        // The mantissa overflowed: the text is read in full.
        value = readDecimal(reinterpret_cast<const char*>(digits), reinterpret_cast<const char*>(p));
    } else if (integral) {
        value = static_cast<double>(mantissa); // rounds correctly
    } else if (mantissa <= (1ull << 53) && exponent >= -22 && exponent <= 22) {
        // Both the mantissa and the power of ten are exact doubles, so one multiplication or
        // division rounds correctly, as reading the text in full would.
        static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        value = exponent < 0 ? static_cast<double>(mantissa) / powers[-exponent]
                             : static_cast<double>(mantissa) * powers[exponent];
    } else if (exponent < 0 && exponent >= -22 && dividedExactly(mantissa, -exponent, value)) {
        // done
    } else {
        value = readDecimal(reinterpret_cast<const char*>(digits), reinterpret_cast<const char*>(p));
    }
    number = negative ? -value : value;
    return p;
}

double CDataScanner::doubleValueOf(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end && isWhitespace(static_cast<std::uint8_t>(*p)))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // Only a digit or a decimal point can start the number: from_chars would also read "inf" and
    // "nan", which the platform's reading of text does not.
    if (p == end || !(isDigit(*p) || *p == '.'))
        return 0;
    // Integers (of up to 19 digits, which fit in 64 bits) are the common case: the conversion of
    // a 64-bit integer to double rounds correctly, as from_chars would.
    std::uint64_t integer = 0;
    const char* q = p;
    for (; q < end && isDigit(*q) && q - p < 19; ++q)
        integer = integer * 10 + static_cast<std::uint64_t>(*q - '0');
    if (q > p && (q == end || !(isDigit(*q) || *q == '.' || *q == 'e' || *q == 'E'))) {
        double value = static_cast<double>(integer);
        return negative ? -value : value;
    }
    double value = readDecimal(p, end);
    return negative ? -value : value;
}

void CDataScanner::skipWhitespaceRun() {
    current_ = skipWhitespaceFrom(current_, end_);
}

const std::uint8_t* CDataScanner::skipWhitespaceFrom(const std::uint8_t* p, const std::uint8_t* end) {
    for (;;) {
        p = skipSpaces(p, end);
        if (p >= end || !isWhitespace(*p))
            return p;
        ++p;
    }
}

std::optional<std::string> CDataScanner::remainingString() const {
    std::string_view rest(reinterpret_cast<const char*>(current_), static_cast<std::size_t>(end_ - current_));
    if (!isValidUTF8(rest))
        return std::nullopt;
    return std::string(rest);
}
