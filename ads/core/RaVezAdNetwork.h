#pragma once

#include <string>
#include <string_view>

// Where the ad client reaches the ad network: the ad server, which answers ad requests, and the
// content host, which serves static files. Both hosts are user defaults (so also "-RaVezAdServerHost
// host:port" on the command line) and default to the local ad network. The scheme is always http.
//
// URLs that arrive in the ad network's replies are used as given; nothing here applies to them.
class RaVezAdNetwork {
public:
    // The ad client's version, as it appears in the User-Agent and the strings-file path.
    static constexpr const char* clientVersion = "20090617";

    // The local ad network listens here (adnet serves both roles on one port).
    static constexpr int defaultPort = 8470;
    static constexpr const char* defaultHost = "127.0.0.1:8470";

    static constexpr const char* adServerHostKey = "RaVezAdServerHost";
    static constexpr const char* contentHostKey = "RaVezContentHost";

    static constexpr const char* adRequestPath = "/ad_source.php";
    static constexpr const char* browserIconPath = "/static/iphone/browser/";
    static constexpr const char* actionIconPath = "/static/iphone/img/";
    static constexpr const char* stringsPath = "/static/iphone/i18n/20090617/";
    static constexpr const char* canvasPagePath = "/static/iphone/canvas.html";

    // The hosts from the user defaults. A setting that is not a host with an optional port
    // ("ads.example.net", "127.0.0.1:8470", "[::1]:8470") would change more of the URL than its
    // host, so it is ignored and the default used.
    static std::string adServerHost();
    static std::string contentHost();

    // "http://" + ad server + "/ad_source.php?" + query.
    static std::string adRequestURL(std::string_view query);
    // "http://" + content host + "/static/iphone/browser/" + name + ".png".
    static std::string browserIconURL(std::string_view iconName);
    // "http://" + content host + "/static/iphone/img/" + name + ".png".
    static std::string actionIconURL(std::string_view iconName);
    // "http://" + content host + path, for a path a reply names (a main image's "204"). The path
    // stays a path on the content host whatever it holds: "/" is put before one that does not
    // start with it ("@other.host/x" is the path "/@other.host/x"), and bytes a URL may not carry
    // are percent-escaped. A path that is a valid URL path is kept byte for byte.
    static std::string contentURL(std::string_view path);
    // "http://" + content host + "/static/iphone/i18n/20090617/" + language + ".strings"; the
    // language must already be escaped for a URL.
    static std::string stringsFileURL(std::string_view escapedLanguage);
    // "http://" + content host + "/static/iphone/canvas.html".
    static std::string canvasPageURL();

    // True for a host name, IPv4 address or bracketed IPv6 address, with an optional port.
    static bool isValidHost(std::string_view host);
};
