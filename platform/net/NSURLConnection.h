#pragma once

#include "NSURLRequest.h"
#include "NSURLResponse.h"
#include "platform/foundation/NSError.h"

#include <memory>

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
enum NSURLErrorCode : long {
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
};

class NSURLConnection;

// What a connection tells its delegate, on the run loop's thread. Every hop of a redirect chain
// is reported: didReceiveResponse for each response (the body restarts with it), then the body in
// pieces, then exactly one of connectionDidFinishLoading or didFailWithError. Nothing arrives
// after cancel().
class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;

    // Asked before each redirect is followed (redirectResponse is the 3xx response). Answer the
    // request to send (the proposed one or another), or null to stop: the connection then ends
    // with the redirect response as its final one. Not overriding it follows every redirect.
    virtual std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection,
                                                         std::shared_ptr<NSURLRequest> request,
                                                         const NSURLResponse& redirectResponse) {
        (void)connection;
        (void)redirectResponse;
        return request;
    }
    virtual void didReceiveResponse(NSURLConnection& connection, const NSURLResponse& response) = 0;
    virtual void didReceiveData(NSURLConnection& connection, const Bytes& data) = 0;
    virtual void didFailWithError(NSURLConnection& connection, const NSError& error) = 0;
    virtual void connectionDidFinishLoading(NSURLConnection& connection) = 0;
};

// A URL connection over libcurl, driven by the main run loop. It starts at once and holds its
// delegate until it finishes or is cancelled.
class NSURLConnection : public std::enable_shared_from_this<NSURLConnection> {
public:
    // Null when no connection can be made for the request (no URL). Other failures, including
    // schemes other than http and https, arrive later through didFailWithError.
    static std::shared_ptr<NSURLConnection> connectionWithRequest(const NSURLRequest& request,
                                                                  std::shared_ptr<NSURLConnectionDelegate> delegate);
    virtual ~NSURLConnection() = default;

    virtual void cancel() = 0;
    virtual const NSURLRequest& currentRequest() const = 0;
    virtual const NSURLRequest& originalRequest() const = 0;
};
