// Any bytes, as the query of a command the canvas page sends: the parser gives names and values
// that are non-empty; and for an ASCII query (as every URL's is), names and values that are ASCII
// and that, escaped throughout and put back into a query, parse to the same dictionary.
#include "ads/landing/RaVezCanvasWebView.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_canvas_query: %s\n", what);
    std::abort();
}

bool isASCII(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    }
    return true;
}

// Every byte but letters and digits as an escape, so that no name or value can split the query.
std::string escapedFully(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            escaped += ch;
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0x0F];
        }
    }
    return escaped;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(bytes), size);
    const Dictionary parameters = RaVezCanvasWebView::dictionaryWithQueryString(query);
    const bool queryIsASCII = isASCII(query);
    if (parameters.size() > size / 3 + 1)
        fail("more pairs than the query has room for");

    std::string rebuilt;
    for (const auto& [name, value] : parameters) {
        const std::string* text = value.asString();
        if (!text)
            fail("a value that is no string");
        if (name.empty() || text->empty())
            fail("an empty name or value");
        // Only the escapes are decoded as ASCII; bytes written as they are stay as they are (a
        // query taken from a URL has none outside ASCII).
        if (queryIsASCII && (!isASCII(name) || !isASCII(*text)))
            fail("a name or value that is not ASCII");
        if (!rebuilt.empty())
            rebuilt += '&';
        rebuilt += escapedFully(name) + "=" + escapedFully(*text);
    }
    if (queryIsASCII && !(RaVezCanvasWebView::dictionaryWithQueryString(rebuilt) == parameters))
        fail("the pairs, escaped and put back together, parse to another dictionary");
    return 0;
}
