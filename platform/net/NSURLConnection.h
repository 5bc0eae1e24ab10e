#pragma once

#include "NSURLRequest.h"
#include "NSURLResponse.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/RunLoop.h"

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct curl_slist;

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
enum NSURLErrorCode : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorDNSLookupFailed = -1006,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorResourceUnavailable = -1008,
    NSURLErrorNotConnectedToInternet = -1009,
    NSURLErrorRedirectToNonExistentLocation = -1010,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorUserAuthenticationRequired = -1013,
    NSURLErrorZeroByteResource = -1014,
    NSURLErrorCannotDecodeRawData = -1015,
    NSURLErrorCannotDecodeContentData = -1016,
    NSURLErrorCannotParseResponse = -1017,
    NSURLErrorFileDoesNotExist = -1100,
    NSURLErrorFileIsDirectory = -1101,
    NSURLErrorNoPermissionsToReadFile = -1102,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateHasBadDate = -1201,
    NSURLErrorServerCertificateUntrusted = -1202,
    NSURLErrorServerCertificateHasUnknownRoot = -1203,
    NSURLErrorServerCertificateNotYetValid = -1204,
    NSURLErrorCannotLoadFromNetwork = -2000,
    NSURLErrorCannotCreateFile = -3000,
    NSURLErrorCannotOpenFile = -3001,
    NSURLErrorCannotCloseFile = -3002,
    NSURLErrorCannotWriteToFile = -3003,
    NSURLErrorCannotRemoveFile = -3004,
    NSURLErrorCannotMoveFile = -3005,
};

class NSURLConnection;

// What a connection tells its delegate, on the run loop's thread. Every hop of a redirect chain
// is reported: didReceiveResponse for each response (the body restarts with it), then the body in
// pieces, then exactly one of connectionDidFinishLoading or didFailWithError. Nothing arrives
// after cancel().
class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;

    // Asked before each redirect is followed, right after the redirect response was reported
    // through didReceiveResponse. Answer the request to send (the proposed one or another), or
    // null to stop: the redirect response is then the final one, and its body and completion
    // follow. Not overriding it follows every redirect.
    virtual std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection,
                                                          std::shared_ptr<NSURLRequest> request,
                                                          const NSURLResponse& redirectResponse) {
        (void)connection;
        (void)redirectResponse;
        return request;
    }
    // Not overriding these reads the body and throws it away.
    virtual void didReceiveResponse(NSURLConnection& connection, const NSURLResponse& response) {
        (void)connection;
        (void)response;
    }
    virtual void didReceiveData(NSURLConnection& connection, const Bytes& data) {
        (void)connection;
        (void)data;
    }
    virtual void didFailWithError(NSURLConnection& connection, const NSError& error) = 0;
    virtual void connectionDidFinishLoading(NSURLConnection& connection) = 0;
};

// An HTTP(S) connection over libcurl, driven by the main run loop (main thread only). It starts at
// once; while it runs it keeps itself and its delegate alive, and lets both go when it finishes,
// fails or is cancelled. Callbacks come from the run loop, never from inside connectionWithRequest
// or cancel, and a delegate may drop its last reference to the connection inside one.
//
// Redirects (301, 302, 303, 307 and 308 with a Location) are followed by this class, at most
// maximumRedirects of them; the next one fails with NSURLErrorHTTPTooManyRedirects. A 303, and a
// 301 or 302 answering a POST, is followed with a GET without body, as browsers do; 307 and 308
// keep method and body. A Location that does not resolve to a URL against the URL that sent it
// fails with NSURLErrorBadServerResponse.
//
// The time-out is an idle time-out, as the phone's: the connection fails with NSURLErrorTimedOut
// when nothing has arrived for the request's timeoutInterval (measured on the shared Clock; a
// value that is not positive means 60 seconds, an infinite one none). Each hop starts it afresh.
//
// The URL's path goes out as written, "./" and "../" segments included: what they mean is the
// server's business. (A redirect's Location is resolved against the URL that sent it, as any
// relative reference is.)
//
// There is no local cache: ReloadIgnoringLocalCacheData only asks the server and any proxy for
// fresh data ("Cache-Control: no-cache", "Pragma: no-cache"). Request headers go out as given;
// besides Host, a body's Content-Length and curl's "Accept: */*", nothing is added. Proxy
// variables of the environment are ignored; the user default "HTTPProxy" names a proxy for the
// app. Schemes other than http and https, and methods or header fields that are not valid HTTP,
// fail asynchronously (NSURLErrorUnsupportedURL, NSURLErrorBadURL). A body larger than
// maximumBodyLength fails with NSURLErrorDataLengthExceedsMaximum.
// ReloadIgnoringLocalAndRemoteCacheData asks for fresh data in the same way.
class NSURLConnection : public std::enable_shared_from_this<NSURLConnection> {
public:
    static constexpr std::size_t maximumBodyLength = 64 * 1024 * 1024;
    static constexpr int maximumRedirects = 20;

    // Null when no connection can be made for the request (no URL). Other failures, including
    // schemes other than http and https, arrive later through didFailWithError.
    static std::shared_ptr<NSURLConnection>
    connectionWithRequest(const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate);
    ~NSURLConnection();
    NSURLConnection(const NSURLConnection&) = delete;
    NSURLConnection& operator=(const NSURLConnection&) = delete;

    // Stops the connection; no delegate call follows, even when called inside one.
    void cancel();

    // Connections of the process that are still loading (a host on a virtual clock waits for
    // them before it moves time on).
    static std::size_t connectionsInFlight();
    // The request of the hop being loaded (the last redirect's), and the one the connection was
    // made with.
    const NSURLRequest& currentRequest() const { return current_; }
    const NSURLRequest& originalRequest() const { return original_; }

private:
    friend class CurlMulti;

    // What curl reported during one pass of the multi handle, delivered to the delegate after it,
    // outside curl's callbacks (a delegate may cancel, which curl does not allow inside them).
    struct Event {
        enum class Kind { Response, Data, Done };
        Kind kind;
        std::shared_ptr<NSHTTPURLResponse> response;
        Bytes data;
        int result = 0; // CURLcode of Done
    };

    NSURLConnection(const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate);

    void startHop();
    std::optional<NSError> configureTransfer();
    void endTransfer();
    void failLater(NSError error);
    void fail(const NSError& error);
    void finish();
    void stop();

    void markActivity();
    void armTimeout();
    void checkTimeout();

    // From curl, inside its callbacks: only record.
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* connection);
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* connection);
    bool receiveHeaderLine(std::string_view line);
    bool receiveBody(const char* data, std::size_t length);
    void transferDidComplete(int result);
    void enqueue(Event event);

    // From the multi handle, outside curl's callbacks.
    void deliverEvents();
    void handleResponse(const std::shared_ptr<NSHTTPURLResponse>& response);
    void handleDone(int result);

    NSURLRequest original_;
    NSURLRequest current_;
    std::shared_ptr<NSURLConnectionDelegate> delegate_;
    std::shared_ptr<NSURLConnection> self_; // while running
    bool running_ = true;
    int redirectCount_ = 0;

    void* easy_ = nullptr;
    curl_slist* requestHeaders_ = nullptr;
    std::array<char, 256> errorBuffer_{};

    // The hop being received.
    int hopStatus_ = 0;
    std::vector<std::pair<std::string, std::string>> hopHeaders_;
    bool hopResponseReported_ = false;
    std::size_t hopBodyLength_ = 0;
    bool bodyTooLarge_ = false;

    std::deque<Event> events_;
    bool awaitingDelivery_ = false;
    bool delivering_ = false;

    double lastActivity_ = 0;
    double timeoutInterval_ = 60;
    RunLoop::TimerHandle timeoutTimer_;
};
