#include "CDataScanner.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <system_error>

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
    // from_chars reads the longest leading decimal number, in no locale. Out of range it gives
    // no value where strtod gives +-inf or +-0: those rare texts go to strtod in the "C" locale.
    double value = 0;
    auto [stop, ec] = std::from_chars(p, end, value);
    if (ec == std::errc::invalid_argument)
        return 0;
    if (ec != std::errc()) {
        std::string text(p, stop);
        value = strtod_l(text.c_str(), nullptr, cLocale());
    }
    return negative ? -value : value;
}

void CDataScanner::skipWhitespaceRun() {
    // Indentation comes in long runs of spaces: those are passed eight bytes at a time, landing
    // on the first byte that is not a space.
    constexpr std::uint64_t spaces = 0x2020202020202020ull;
    for (;;) {
        while (end_ - current_ >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, current_, 8);
            std::uint64_t others = chunk ^ spaces;
            if (others == 0) {
                current_ += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                current_ += std::countr_zero(others) / 8;
            else
                current_ += std::countl_zero(others) / 8;
            break;
        }
        if (current_ >= end_ || !isWhitespace(*current_))
            return;
        ++current_;
    }
}

std::optional<std::string> CDataScanner::remainingString() const {
    std::string_view rest(reinterpret_cast<const char*>(current_), static_cast<std::size_t>(end_ - current_));
    if (!isValidUTF8(rest))
        return std::nullopt;
    return std::string(rest);
}
