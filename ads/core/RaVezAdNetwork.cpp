#include "RaVezAdNetwork.h"

#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PercentEscaping.h"

namespace {

// Generous for a host name (253) plus brackets and a port.
constexpr std::size_t maximumHostLength = 270;

bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool isValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5)
        return false;
    int value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

std::string hostForKey(const char* key) {
    auto value = NSUserDefaults::standardUserDefaults()->stringForKey(key);
    if (value && RaVezAdNetwork::isValidHost(*value))
        return *value;
    return RaVezAdNetwork::defaultHost;
}

std::string httpURL(const std::string& host, std::string_view path) {
    std::string url = "http://";
    url += host;
    url += path;
    return url;
}

bool isEscape(std::string_view text, std::size_t at) {
    return text.size() - at >= 3 && text[at] == '%' && hexDigitValue(text[at + 1]) >= 0 &&
           hexDigitValue(text[at + 2]) >= 0;
}

// A reply's path as the path of a URL on the content host. It always starts with "/": right after
// the host, text such as "@other.host/x" or ":80@other.host" would be read as user info, a port
// or another host. Bytes that a URL may not carry (a backslash, which some parsers read as "/",
// white space, non-ASCII bytes, a "%" that starts no escape, a second "#") are escaped; a path
// that is a URL path already is kept as written, escapes, query and fragment included.
std::string contentPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped = path.starts_with('/') ? "" : "/";
    bool inFragment = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        const bool fragmentMark = c == '#' && !inFragment;
        if (isURILegalCharacter(c) || fragmentMark || isEscape(path, i)) {
            escaped += static_cast<char>(c);
            inFragment = inFragment || fragmentMark;
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0x0F];
        }
    }
    return escaped;
}

} // namespace

bool RaVezAdNetwork::isValidHost(std::string_view host) {
    if (host.empty() || host.size() > maximumHostLength)
        return false;
    std::string_view name = host;
    std::string_view rest;
    if (host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos || close < 3)
            return false;
        for (char c : host.substr(1, close - 1)) {
            bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.')
                return false;
        }
        rest = host.substr(close + 1);
        name = {};
    } else {
        std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            name = host.substr(0, colon);
            rest = host.substr(colon);
        }
        if (name.empty() || name.front() == '.' || name.front() == '-')
            return false;
        for (char c : name) {
            if (!isHostNameCharacter(c))
                return false;
        }
    }
    if (rest.empty())
        return true;
    return rest.front() == ':' && isValidPort(rest.substr(1));
}

std::string RaVezAdNetwork::adServerHost() {
    return hostForKey(adServerHostKey);
}

std::string RaVezAdNetwork::contentHost() {
    return hostForKey(contentHostKey);
}

std::string RaVezAdNetwork::adRequestURL(std::string_view query) {
    std::string url = httpURL(adServerHost(), adRequestPath);
    url += '?';
    url += query;
    return url;
}

std::string RaVezAdNetwork::browserIconURL(std::string_view iconName) {
    std::string url = httpURL(contentHost(), browserIconPath);
    url += iconName;
    url += ".png";
    return url;
}

std::string RaVezAdNetwork::actionIconURL(std::string_view iconName) {
    std::string url = httpURL(contentHost(), actionIconPath);
    url += iconName;
    url += ".png";
    return url;
}

std::string RaVezAdNetwork::contentURL(std::string_view path) {
    return httpURL(contentHost(), contentPath(path));
}

std::string RaVezAdNetwork::stringsFileURL(std::string_view escapedLanguage) {
    std::string url = httpURL(contentHost(), stringsPath);
    url += escapedLanguage;
    url += ".strings";
    return url;
}

std::string RaVezAdNetwork::canvasPageURL() {
    return httpURL(contentHost(), canvasPagePath);
}
