#pragma once

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class NSURLConnection;

inline constexpr const char* kRaVezURLDownloadErrorDomain = "kRaVezURLDownloadErrorDomain";

// The one HTTP client of the ad client. The caller sets a delegate, a success and a failure
// operation and an optional identifier, starts a load, and is called back exactly once on the main
// thread with the download itself.
//
// The delegate is not owned. Its operations run only while it is alive, and the download holds it
// for the length of the call, so an operation may capture the delegate's raw pointer. A delegate
// that is gone is simply not called. The owner of a download keeps it alive: dropping the last
// reference to a download in flight ends it silently.
class RaVezURLDownload : public std::enable_shared_from_this<RaVezURLDownload> {
public:
    // Failure codes, reported in kRaVezURLDownloadErrorDomain with no user info.
    enum ErrorCode : long {
        // No URL text at all.
        ErrorNoURL = -1,
        // No connection could be made (the text is not a URL).
        ErrorNoConnection = -2,
        // The server answered with a status of 400 or more; the body is discarded.
        ErrorHTTPStatus = -3,
        // The connection failed: network error, time-out or any other transport failure.
        ErrorConnectionFailed = -4,
    };

    static constexpr double timeoutInterval = 60.0;

    using Operation = std::function<void(const std::shared_ptr<RaVezURLDownload>& download)>;

    // Builds the process's User-Agent the first time a download is made.
    static std::shared_ptr<RaVezURLDownload> create();
    ~RaVezURLDownload();
    RaVezURLDownload(const RaVezURLDownload&) = delete;
    RaVezURLDownload& operator=(const RaVezURLDownload&) = delete;

    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }

    std::weak_ptr<const void> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<const void> delegate) { delegate_ = std::move(delegate); }

    const Operation& successSelector() const { return successSelector_; }
    void setSuccessSelector(Operation operation) { successSelector_ = std::move(operation); }
    const Operation& failureSelector() const { return failureSelector_; }
    void setFailureSelector(Operation operation) { failureSelector_ = std::move(operation); }

    // The body received so far: absent before the first load and after cancel, present (perhaps
    // empty) once a connection has been made.
    const std::optional<Bytes>& data() const { return data_; }
    // The error of the failure just reported; none until a failure.
    const std::optional<NSError>& error() const { return error_; }
    // Status of the last response of the current load (0 before any). Error -3 covers every
    // status from 400 up; this tells a client error from a server in trouble.
    int statusCode() const { return statusCode_; }
    // The URL text of the current load, trimmed.
    const std::optional<std::string>& targetURL() const { return targetURL_; }

    // A GET, or a POST when a body is given (even an empty one). Absent text (-1) or text that
    // makes no connection (-2) fails before this returns; everything else reports later.
    void loadContentsOfURLAtString(std::optional<std::string_view> url, std::optional<Bytes> postBody = {});
    // Ends the load with no callback, drops the received data and forgets the delegate.
    void cancel();

    // "<RaVezURLDownload 0x... identifier:... url:...>", with "(null)" for an absent value.
    std::string description() const;

    // The User-Agent that every download sends, built once per process.
    static const std::string& userAgent();
    // The User-Agent for the given facts: the system version's "." become "_", the locale is
    // lower-cased, and everything else goes in as given (control characters removed, since the
    // text is a header value).
    static std::string userAgentWithFacts(std::string_view model, std::string_view systemName,
                                          std::string_view systemVersion, std::string_view hardware,
                                          std::optional<std::string_view> locale);

    // The locale field when the user has no locale setting.
    static constexpr const char* fallbackLocale = "en_us";

private:
    class ConnectionDelegate;
    friend class ConnectionDelegate;

    RaVezURLDownload() = default;

    void failWithCode(ErrorCode code);
    void callBack(const Operation& operation);
    void cancelConnection();

    void connectionDidReceiveResponse(NSURLConnection& connection, int statusCode);
    void connectionDidReceiveData(NSURLConnection& connection, const Bytes& data);
    void connectionDidFail(NSURLConnection& connection);
    void connectionDidFinish(NSURLConnection& connection);

    std::optional<std::string> identifier_;
    std::weak_ptr<const void> delegate_;
    Operation successSelector_;
    Operation failureSelector_;
    std::optional<Bytes> data_;
    std::shared_ptr<NSURLConnection> activeConnection_;
    std::optional<NSError> error_;
    int statusCode_ = 0;
    std::optional<std::string> targetURL_;
};
