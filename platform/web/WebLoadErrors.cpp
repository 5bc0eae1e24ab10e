/*
 * Builds the NSError a web view reports for a failed load, and maps the browser's network error
 * names to NSURLErrorDomain codes. Both work from fixed tables. descriptionOf gives each code its
 * text, and urlErrorCodeForBrowserError turns a name into a code that webLoadError can take
 * directly.
 */
#include "WebLoadErrors.h"

#include "platform/foundation/NSURL.h"
#include "platform/net/NSURLConnection.h"
#include "platform/net/NSURLRequest.h"

#include <utility>

namespace {

// Codes without a case here get the generic text. That includes NSURLErrorDNSLookupFailed and
// NSURLErrorServerCertificateHasBadDate, which the table below can return.
const char* descriptionOf(long code) {
    switch (code) {
    case NSURLErrorCancelled:
        return "cancelled";
    case NSURLErrorBadURL:
        return "bad URL";
    case NSURLErrorTimedOut:
        return "The request timed out.";
    case NSURLErrorUnsupportedURL:
        return "unsupported URL";
    case NSURLErrorCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case NSURLErrorCannotConnectToHost:
        return "Could not connect to the server.";
    case NSURLErrorNetworkConnectionLost:
        return "The network connection was lost.";
    case NSURLErrorHTTPTooManyRedirects:
        return "too many HTTP redirects";
    case NSURLErrorNotConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case NSURLErrorBadServerResponse:
        return "The server returned a bad response.";
    case NSURLErrorSecureConnectionFailed:
        return "A secure connection could not be made.";
    case NSURLErrorServerCertificateUntrusted:
        return "The certificate for this server is invalid.";
    default:
        return "The page could not be loaded.";
    }
}

} // namespace

NSError webLoadError(long code, const NSURLRequest* request) {
    Dictionary userInfo{{NSLocalizedDescriptionKey, Value::string(descriptionOf(code))}};
    // The failing address is added only when there is a request that has a URL. A null request
    // gives an error with the description alone.
    if (request && request->URL())
        userInfo.set("NSErrorFailingURLStringKey", Value::string(request->URL()->absoluteString()));
    return NSError(NSURLErrorDomain, code, std::move(userInfo));
}

long urlErrorCodeForBrowserError(std::string_view errorText) {
    static const std::pair<std::string_view, long> table[] = {
        {"net::ERR_ABORTED", NSURLErrorCancelled},
        {"net::ERR_NAME_NOT_RESOLVED", NSURLErrorCannotFindHost},
        {"net::ERR_NAME_RESOLUTION_FAILED", NSURLErrorDNSLookupFailed},
        {"net::ERR_CONNECTION_REFUSED", NSURLErrorCannotConnectToHost},
        {"net::ERR_CONNECTION_FAILED", NSURLErrorCannotConnectToHost},
        {"net::ERR_ADDRESS_UNREACHABLE", NSURLErrorCannotConnectToHost},
        {"net::ERR_ADDRESS_INVALID", NSURLErrorCannotConnectToHost},
        {"net::ERR_TIMED_OUT", NSURLErrorTimedOut},
        {"net::ERR_CONNECTION_TIMED_OUT", NSURLErrorTimedOut},
        {"net::ERR_CONNECTION_RESET", NSURLErrorNetworkConnectionLost},
        {"net::ERR_CONNECTION_CLOSED", NSURLErrorNetworkConnectionLost},
        {"net::ERR_CONNECTION_ABORTED", NSURLErrorNetworkConnectionLost},
        {"net::ERR_EMPTY_RESPONSE", NSURLErrorBadServerResponse},
        {"net::ERR_INVALID_RESPONSE", NSURLErrorBadServerResponse},
        {"net::ERR_INVALID_HTTP_RESPONSE", NSURLErrorBadServerResponse},
        {"net::ERR_INTERNET_DISCONNECTED", NSURLErrorNotConnectedToInternet},
        {"net::ERR_TOO_MANY_REDIRECTS", NSURLErrorHTTPTooManyRedirects},
        {"net::ERR_INVALID_URL", NSURLErrorBadURL},
        {"net::ERR_UNKNOWN_URL_SCHEME", NSURLErrorUnsupportedURL},
        {"net::ERR_DISALLOWED_URL_SCHEME", NSURLErrorUnsupportedURL},
        {"net::ERR_SSL_PROTOCOL_ERROR", NSURLErrorSecureConnectionFailed},
        {"net::ERR_CERT_AUTHORITY_INVALID", NSURLErrorServerCertificateUntrusted},
        {"net::ERR_CERT_COMMON_NAME_INVALID", NSURLErrorServerCertificateUntrusted},
        {"net::ERR_CERT_DATE_INVALID", NSURLErrorServerCertificateHasBadDate},
    };
    // Exact names are tried first, so listed entries win over the prefix rules below. For example,
    // "net::ERR_CERT_DATE_INVALID" gives NSURLErrorServerCertificateHasBadDate. An unlisted
    // "net::ERR_CERT_REVOKED" falls through to the ERR_CERT_ prefix and gives
    // NSURLErrorServerCertificateUntrusted.
    for (const auto& [name, code] : table)
        if (errorText == name)
            return code;
    // Prefix families catch names not in the table: any other certificate name counts as
    // untrusted, and any other SSL name as a failed secure connection.
    if (errorText.starts_with("net::ERR_CERT_"))
        return NSURLErrorServerCertificateUntrusted;
    if (errorText.starts_with("net::ERR_SSL_"))
        return NSURLErrorSecureConnectionFailed;
    // Empty text and unmatched names end here, including names without the "net::" prefix.
    // Matching is exact and case-sensitive, so "NET::ERR_ABORTED" is unknown.
    return NSURLErrorUnknown;
}
