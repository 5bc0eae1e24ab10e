#include "NSURL.h"

#include "NSException.h"
#include "NSStringUtilities.h"
#include "PercentEscaping.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

struct NSURL::Components {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

namespace {

bool isAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isOneOf(unsigned char c, const char* set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

bool isUnreserved(unsigned char c) {
    return isAlpha(c) || isDigit(c) || isOneOf(c, "-_.!~*'()");
}
bool isPathCharacter(unsigned char c) {
    return isUnreserved(c) || isOneOf(c, ";:@&=+$,/");
}
bool isQueryCharacter(unsigned char c) {
    return isUnreserved(c) || isOneOf(c, ";/?:@&=+$,");
}
bool isUserInfoCharacter(unsigned char c) {
    return isUnreserved(c) || isOneOf(c, ";:&=+$,");
}
bool isRegisteredNameCharacter(unsigned char c) {
    return isUnreserved(c) || isOneOf(c, "$,;&=+");
}

// True when every character is allowed or is part of a "%" escape with two hexadecimal digits.
bool isEscapedText(std::string_view text, bool (*allowed)(unsigned char)) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (text.size() - i < 3 || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text[0]))
        return false;
    for (char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// An IPv6 address, or an IPvFuture literal ("v" hex "." ...), between the brackets of a host.
bool isIPLiteral(std::string_view literal) {
    if (!literal.empty() && (literal[0] == 'v' || literal[0] == 'V')) {
        std::size_t dot = literal.find('.');
        if (dot == std::string_view::npos || dot < 2 || dot + 1 == literal.size())
            return false;
        for (std::size_t i = 1; i < dot; ++i) {
            if (!isHexDigit(literal[i]))
                return false;
        }
        for (std::size_t i = dot + 1; i < literal.size(); ++i) {
            auto c = static_cast<unsigned char>(literal[i]);
            if (!isUnreserved(c) && !isOneOf(c, "!$&'()*+,;=:"))
                return false;
        }
        return true;
    }
    if (literal.size() >= INET6_ADDRSTRLEN)
        return false;
    std::string text(literal);
    unsigned char address[16];
    return inet_pton(AF_INET6, text.c_str(), address) == 1;
}

struct Authority {
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<int> port;
};

std::optional<Authority> parseAuthority(std::string_view text) {
    Authority result;
    std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        std::string_view userInfo = text.substr(0, at);
        if (!isEscapedText(userInfo, isUserInfoCharacter))
            return std::nullopt;
        std::size_t colon = userInfo.find(':');
        result.user = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            result.password = std::string(userInfo.substr(colon + 1));
        text.remove_prefix(at + 1);
    }

    std::string_view host;
    std::string_view rest;
    if (!text.empty() && text[0] == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos || !isIPLiteral(text.substr(1, close - 1)))
            return std::nullopt;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return std::nullopt;
    } else {
        std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        if (colon != std::string_view::npos)
            rest = text.substr(colon);
        if (!isEscapedText(host, isRegisteredNameCharacter))
            return std::nullopt;
    }
    if (!host.empty())
        result.host = std::string(host);

    if (!rest.empty()) {
        std::string_view digits = rest.substr(1);
        int port = 0;
        for (char c : digits) {
            if (!isDigit(c))
                return std::nullopt;
            port = port * 10 + (c - '0');
            if (port > 65535)
                return std::nullopt;
        }
        // "host:" with nothing after the colon names no port (RFC 3986 allows it).
        if (!digits.empty())
            result.port = port;
    }
    return result;
}

std::optional<NSURL::Components> splitReference(std::string_view text) {
    NSURL::Components parts;
    std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    std::size_t colon = text.find(':');
    std::size_t delimiter = text.find_first_of("/?");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        // A colon in the first segment makes it a scheme; a relative path cannot have one there.
        std::string_view scheme = text.substr(0, colon);
        if (!isScheme(scheme))
            return std::nullopt;
        parts.scheme = std::string(scheme);
        text.remove_prefix(colon + 1);
    }
    if (text.substr(0, 2) == "//") {
        std::size_t end = text.find_first_of("/?", 2);
        if (end == std::string_view::npos)
            end = text.size();
        parts.authority = std::string(text.substr(2, end - 2));
        text.remove_prefix(end);
    }
    std::size_t question = text.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    parts.path = std::string(text);

    if (!isEscapedText(parts.path, isPathCharacter))
        return std::nullopt;
    if (parts.query && !isEscapedText(*parts.query, isQueryCharacter))
        return std::nullopt;
    if (parts.fragment && !isEscapedText(*parts.fragment, isQueryCharacter))
        return std::nullopt;
    return parts;
}

std::string recompose(const NSURL::Components& parts) {
    std::string text;
    if (parts.scheme)
        text += *parts.scheme + ":";
    if (parts.authority)
        text += "//" + *parts.authority;
    text += parts.path;
    if (parts.query)
        text += "?" + *parts.query;
    if (parts.fragment)
        text += "#" + *parts.fragment;
    return text;
}

void dropLastSegment(std::string& out) {
    std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string in) {
    std::string out;
    std::size_t i = 0;
    auto rest = [&] { return std::string_view(in).substr(i); };
    while (i < in.size()) {
        std::string_view r = rest();
        if (r.starts_with("../")) {
            i += 3;
        } else if (r.starts_with("./")) {
            i += 2;
        } else if (r.starts_with("/./")) {
            i += 2;
        } else if (r == "/.") {
            i += 1;
            in[i] = '/';
        } else if (r.starts_with("/../")) {
            i += 3;
            dropLastSegment(out);
        } else if (r == "/..") {
            i += 2;
            in[i] = '/';
            dropLastSegment(out);
        } else if (r == "." || r == "..") {
            i = in.size();
        } else {
            std::size_t end = in.find('/', i + 1);
            if (end == std::string::npos)
                end = in.size();
            out.append(in, i, end - i);
            i = end;
        }
    }
    return out;
}

// RFC 3986, 5.2.3.
std::string mergePaths(const NSURL::Components& base, const std::string& referencePath) {
    if (base.authority && base.path.empty())
        return "/" + referencePath;
    std::size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return referencePath;
    return base.path.substr(0, slash + 1) + referencePath;
}

NSURL::Components resolve(const NSURL::Components& base, const NSURL::Components& reference) {
    NSURL::Components target;
    if (reference.scheme) {
        target = reference;
        target.path = removeDotSegments(reference.path);
    } else {
        if (reference.authority) {
            target.authority = reference.authority;
            target.path = removeDotSegments(reference.path);
            target.query = reference.query;
        } else {
            if (reference.path.empty()) {
                target.path = base.path;
                target.query = reference.query ? reference.query : base.query;
            } else {
                target.path = removeDotSegments(
                    reference.path.starts_with('/') ? reference.path : mergePaths(base, reference.path));
                target.query = reference.query;
            }
            target.authority = base.authority;
        }
        target.scheme = base.scheme;
    }
    target.fragment = reference.fragment;
    return target;
}

std::string_view requireText(std::optional<std::string_view> text) {
    if (!text)
        throw NSException(NSInvalidArgumentException,
                          "*** -[NSURL initWithString:relativeToURL:]: nil string parameter");
    return *text;
}

} // namespace

std::shared_ptr<NSURL> NSURL::fromComponents(const Components& parts) {
    std::optional<Authority> authority;
    if (parts.authority) {
        authority = parseAuthority(*parts.authority);
        if (!authority)
            return nullptr;
    }
    std::shared_ptr<NSURL> url(new NSURL());
    // A path that starts with "//" would read back as an authority (RFC 3986, 5.3).
    Components written = parts;
    if (!written.authority && written.path.starts_with("//"))
        written.path.insert(0, "/.");
    // Nor may a relative path's first segment hold a colon, which would read back as a scheme
    // (RFC 3986, 4.2): resolving against a relative base can give one ("../:x" and "y").
    if (!written.scheme && !written.authority &&
        written.path.substr(0, written.path.find('/')).find(':') != std::string::npos)
        written.path.insert(0, "./");
    url->absoluteString_ = recompose(written);
    url->scheme_ = parts.scheme;
    if (authority) {
        url->user_ = std::move(authority->user);
        url->password_ = std::move(authority->password);
        url->host_ = std::move(authority->host);
        url->port_ = authority->port;
    }
    url->authority_ = parts.authority;
    url->path_ = written.path;
    url->query_ = parts.query;
    url->fragment_ = parts.fragment;
    return url;
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::optional<std::string_view> text) {
    std::string_view string = requireText(text);
    if (string.empty())
        return nullptr;
    auto parts = splitReference(string);
    return parts ? fromComponents(*parts) : nullptr;
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::optional<std::string_view> text,
                                            const std::shared_ptr<const NSURL>& base) {
    std::string_view string = requireText(text);
    if (!base)
        return URLWithString(string);
    if (string.empty())
        return nullptr;
    auto reference = splitReference(string);
    if (!reference)
        return nullptr;
    Components baseParts{base->scheme_, base->authority_, base->path_, base->query_, base->fragment_};
    return fromComponents(resolve(baseParts, *reference));
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(std::string_view path) {
    std::string absolute;
    if (!path.starts_with('/')) {
        std::vector<char> directory(PATH_MAX);
        if (getcwd(directory.data(), directory.size()))
            absolute = directory.data();
        absolute += '/';
    }
    absolute += path;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (char ch : absolute) {
        auto c = static_cast<unsigned char>(ch);
        if (isPathCharacter(c)) {
            text += ch;
        } else {
            text += '%';
            text += hex[c >> 4];
            text += hex[c & 0x0F];
        }
    }
    return URLWithString(text);
}

std::optional<std::string> NSURL::path() const {
    auto decoded = stringByReplacingPercentEscapes(path_, PercentEscapeEncoding::UTF8);
    if (decoded && decoded->size() > 1 && decoded->back() == '/')
        decoded->pop_back();
    return decoded;
}

bool NSURL::isFileURL() const {
    return scheme_ && lowercaseASCIIString(*scheme_) == "file";
}
