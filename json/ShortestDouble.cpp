#include "ShortestDouble.h"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of v, at least one.
int decimalDigits(std::uint64_t v) {
    static constexpr std::uint64_t powers[] = {1ull,
                                               10ull,
                                               100ull,
                                               1000ull,
                                               10000ull,
                                               100000ull,
                                               1000000ull,
                                               10000000ull,
                                               100000000ull,
                                               1000000000ull,
                                               10000000000ull,
                                               100000000000ull,
                                               1000000000000ull,
                                               10000000000000ull,
                                               100000000000000ull,
                                               1000000000000000ull,
                                               10000000000000000ull,
                                               100000000000000000ull,
                                               1000000000000000000ull,
                                               10000000000000000000ull};
    // log10(2) is about 1233 / 4096: a guess from the bit width, off by at most one. Zero counts
    // as one, which has as many digits; the powers of ten past 1 are even, so v | 1 reaches them
    // when v does.
    v |= 1;
    const int guess = ((64 - std::countl_zero(v)) * 1233) >> 12;
    return guess + (v >= powers[guess] ? 1 : 0);
}

// The eight digits of v (below 10^8), leading zeros included, as eight characters in text order
// in the bytes of a word: each half (four digits) and then each quarter (two) split at once with
// multiplications by reciprocals, which are exact in these ranges.
std::uint64_t eightDigits(std::uint32_t v) {
    static_assert(std::endian::native == std::endian::little, "digits are stored in text order");
    // v / 10000 as a multiplication by 2^40 / 10000 rounded up, exact below 10^8.
    const std::uint64_t high = (static_cast<std::uint64_t>(v) * 109951163) >> 40;
    const std::uint64_t fours = high | ((v - high * 10000) << 32);
    const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007Full;
    const std::uint64_t pairs = ((fours - 100 * hundreds) << 16) + hundreds;
    std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    tens += (pairs - 10 * tens) << 8;
    return tens + 0x3030303030303030ull;
}

// The decimal digits of a number, right-aligned in groups of eight: they end at 24 bytes into
// the buffer, and 24 bytes may be copied from the first of them, so that wherever they go they
// go with one copy of a fixed size.
class DecimalDigits {
public:
    explicit DecimalDigits(std::uint64_t v) : count_(decimalDigits(v)) {
        std::memset(buffer_ + 24, 0, 24);
        store(16, v % 100000000);
        if (count_ > 8) {
            const std::uint64_t rest = v / 100000000;
            store(8, rest % 100000000);
            if (count_ > 16)
                store(0, rest / 100000000); // below 10^4
        }
    }
    const char* first() const { return buffer_ + 24 - count_; }
    int count() const { return count_; }

private:
    void store(int at, std::uint64_t group) {
        const std::uint64_t characters = eightDigits(static_cast<std::uint32_t>(group));
        std::memcpy(buffer_ + at, &characters, 8);
    }

    char buffer_[48];
    int count_;
};

// An integral value written in fixed notation: to_chars writes its exact digits, not its shortest
// ones padded with zeros. Fixed notation is only the shorter one below 10^22; past 2^64 (rarely)
// the digits come from 128 bits.
char* writeExactInteger(char* out, double value) {
    if (value < 18446744073709551616.0) {
        const DecimalDigits text(static_cast<std::uint64_t>(value));
        std::memcpy(out, text.first(), 24);
        return out + text.count();
    }
    __extension__ using Wide = unsigned __int128;
    auto v = static_cast<Wide>(value);
    char digits[40];
    char* start = digits + sizeof digits;
    do {
        *--start = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    const auto length = static_cast<std::size_t>(digits + sizeof digits - start);
    std::memcpy(out, start, length);
    return out + length;
}

} // namespace

char* writeShortestDouble(char* out, double value) {
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    // The shortest digits that read back to the value, closest to it among those: significand
    // times ten to the exponent. fmt's library exports its routine for them, which takes about a
    // third of the instructions of to_chars' own.
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    const DecimalDigits text(decimal.significand);
    const char* const first = text.first();
    const int digits = text.count();
    const int exponent = decimal.exponent;
    // The value is 0.DIGITS times ten to point.
    const int point = digits + exponent;
    const int scientificExponent = point - 1;
    const int magnitude = scientificExponent < 0 ? -scientificExponent : scientificExponent;

    // The lengths to_chars compares: its exponent has a sign and at least two digits.
    const int scientificLength = digits + (digits > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    const int fixedLength = exponent >= 0 ? digits + exponent : point > 0 ? digits + 1 : 2 - point + digits;
    // The copies below are of a fixed size, longer than the digits they carry; the room asked of
    // the caller covers them.
    if (fixedLength <= scientificLength) {
        if (exponent > 0)
            return writeExactInteger(out, value);
        if (exponent == 0) {
            std::memcpy(out, first, 24);
            return out + digits;
        }
        if (point > 0) {
            // Below 17, as an exponent below zero leaves a digit after the point.
            std::memcpy(out, first, 16);
            out[point] = '.';
            std::memcpy(out + point + 1, first + point, 16);
            return out + digits + 1;
        }
        // "0." and the zeros after the point (at most three, or scientific is shorter).
        const int zeros = -point;
        std::memcpy(out, "0.000", 5);
        std::memcpy(out + 2 + zeros, first, 24);
        return out + 2 + zeros + digits;
    }
    // One digit, the point and the others, then the exponent.
    out[0] = first[0];
    char* end = out + 1;
    if (digits > 1) {
        out[1] = '.';
        std::memcpy(out + 2, first + 1, 16);
        end = out + digits + 1;
    }
    *end++ = 'e';
    if (scientificExponent < 0)
        *end++ = '-';
    if (magnitude >= 100) {
        *end++ = static_cast<char>('0' + magnitude / 100);
        std::memcpy(end, &kDigitPairs[2 * (magnitude % 100)], 2);
        end += 2;
    } else if (magnitude >= 10) {
        std::memcpy(end, &kDigitPairs[2 * magnitude], 2);
        end += 2;
    } else {
        *end++ = static_cast<char>('0' + magnitude);
    }
    return end;
}
