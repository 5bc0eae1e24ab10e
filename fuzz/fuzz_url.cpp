// Any bytes, as URL text, as a reference resolved against a base, as a file path and as text to
// percent-escape and unescape. Parsing never fails loudly; a URL's text reads back as the same
// URL; a resolved reference is itself a URL; a file URL gives its path back; escaping gives only
// characters a URI may carry and unescapes to the text it came from.
#include "platform/foundation/NSURL.h"
#include "platform/foundation/PercentEscaping.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_url: %s\n", what);
    std::abort();
}

bool sameComponents(const NSURL& a, const NSURL& b) {
    return a.absoluteString() == b.absoluteString() && a.scheme() == b.scheme() && a.user() == b.user() &&
           a.password() == b.password() && a.host() == b.host() && a.port() == b.port() &&
           a.percentEncodedPath() == b.percentEncodedPath() && a.query() == b.query() &&
           a.fragment() == b.fragment() && a.path() == b.path();
}

// Every accessor answers, and the text it was made from makes the same URL again.
void checkURL(const std::shared_ptr<NSURL>& url) {
    if (!url)
        return;
    (void)url->isFileURL();
    if (const auto port = url->port(); port && (*port < 0 || *port > 65535))
        fail("a port out of range");
    // A reference resolved against a relative base may come out empty ("." against "a"), which
    // is no text a URL is made from.
    if (url->absoluteString().empty())
        return;
    const auto again = NSURL::URLWithString(url->absoluteString());
    if (!again)
        fail("a URL's own text is refused");
    if (!sameComponents(*url, *again))
        fail("a URL's own text makes another URL");
}

void checkEscaping(std::string_view text, PercentEscapeEncoding encoding) {
    const auto escaped = stringByAddingPercentEscapes(text, encoding);
    if (escaped) {
        for (const char c : *escaped) {
            if (!isURILegalCharacter(static_cast<unsigned char>(c)) && c != '%')
                fail("escaping left a character a URI may not carry");
        }
        const auto unescaped = stringByReplacingPercentEscapes(*escaped, encoding);
        if (!unescaped || *unescaped != text)
            fail("unescaping the escaped text does not give the text back");
    }
    if (const auto unescaped = stringByReplacingPercentEscapes(text, encoding)) {
        if (unescaped->size() > text.size())
            fail("unescaping made the text longer");
    }
}

void checkFilePath(std::string_view path) {
    // A path the file URL can give back as it was: absolute, in UTF-8, with no trailing "/" but
    // the root's.
    const bool comparable = path.starts_with('/') && (path.size() == 1 || !path.ends_with('/')) &&
                            stringByAddingPercentEscapes(path, PercentEscapeEncoding::UTF8).has_value();
    const auto url = NSURL::fileURLWithPath(path);
    if (!url) {
        if (comparable)
            fail("an absolute path makes no file URL");
        return;
    }
    checkURL(url);
    if (!url->isFileURL())
        fail("a file URL is not a file URL");
    if (comparable && url->path() != std::string(path))
        fail("a file URL does not give its path back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const std::shared_ptr<const NSURL> base = NSURL::URLWithString("http://a/b/c/d;p?q");
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    const auto url = NSURL::URLWithString(text);
    checkURL(url);
    checkURL(NSURL::URLWithString(text, base));
    if (url)
        checkURL(NSURL::URLWithString("../x/./y?z#w", url));
    checkFilePath(text);
    checkEscaping(text, PercentEscapeEncoding::ASCII);
    checkEscaping(text, PercentEscapeEncoding::UTF8);
    return 0;
}
