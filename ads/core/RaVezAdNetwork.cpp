#include "RaVezAdNetwork.h"

#include "platform/foundation/NSUserDefaults.h"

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
    return httpURL(contentHost(), path);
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
