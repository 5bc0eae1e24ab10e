#include "NSCharacterSet.h"

#include <algorithm>

namespace {

// Decodes one character at p (end > p). Surrogates in their three-byte form are accepted,
// since the platform's strings can hold them; anything malformed yields its first byte.
std::uint32_t decodeLenient(const unsigned char*& p, const unsigned char* end) {
    unsigned char c = *p;
    int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? (c <= 0xEF ? 2 : 0) : c >= 0xC2 ? 1 : 0;
    if (extra == 0 || end - p <= extra) {
        ++p;
        return c;
    }
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            ++p;
            return c;
        }
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF) {
        ++p;
        return c;
    }
    p += extra + 1;
    return cp;
}

} // namespace

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view characters) {
    NSCharacterSet set;
    const auto* p = reinterpret_cast<const unsigned char*>(characters.data());
    const unsigned char* end = p + characters.size();
    while (p < end) {
        std::uint32_t cp = decodeLenient(p, end);
        if (cp < 256)
            set.bytes_[cp] = 1;
        else
            set.wide_.push_back(cp);
    }
    std::sort(set.wide_.begin(), set.wide_.end());
    set.wide_.erase(std::unique(set.wide_.begin(), set.wide_.end()), set.wide_.end());
    return set;
}

bool NSCharacterSet::characterIsMember(std::uint32_t character) const {
    if (character < 256)
        return bytes_[character] != 0;
    return std::binary_search(wide_.begin(), wide_.end(), character);
}
