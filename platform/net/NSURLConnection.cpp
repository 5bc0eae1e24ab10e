#include "NSURLConnection.h"

#include "HTTPFieldText.h"
#include "platform/foundation/NSStringUtilities.h"

#include "CurlMulti.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSUserDefaults.h"

#include <cmath>
#include <string>

namespace {
constexpr double defaultTimeoutInterval = 60.0;

// A token as HTTP defines it: what methods and header field names are made of.
bool isToken(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// A line break inside a value would let the value add header fields of its own.
bool isFieldValue(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

NSError urlError(long code, std::string message) {
    return NSError::withMessage(NSURLErrorDomain, code, std::move(message));
}

long errorCodeForCurlResult(CURLcode result) {
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return NSURLErrorNetworkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return NSURLErrorSecureConnectionFailed;
    default:
        return NSURLErrorBadServerResponse;
    }
}

// "HTTP/1.1 200 OK" and "HTTP/2 200" give 200; anything else 0.
int parseStatusLine(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4)
        return 0;
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}
} // namespace

std::shared_ptr<NSURLConnection>
NSURLConnection::connectionWithRequest(const NSURLRequest& request,
                                       std::shared_ptr<NSURLConnectionDelegate> delegate) {
    if (!request.URL())
        return nullptr;
    std::shared_ptr<NSURLConnection> connection(new NSURLConnection(request, std::move(delegate)));
    connection->self_ = connection;
    connection->startHop();
    return connection;
}

NSURLConnection::NSURLConnection(const NSURLRequest& request,
                                 std::shared_ptr<NSURLConnectionDelegate> delegate)
    : original_(request), current_(request), delegate_(std::move(delegate)) {}

NSURLConnection::~NSURLConnection() {
    endTransfer();
    timeoutTimer_.invalidate();
}

void NSURLConnection::cancel() {
    if (running_)
        stop();
}

// ---- starting a hop

void NSURLConnection::startHop() {
    hopStatus_ = 0;
    hopHeaders_.clear();
    hopResponseReported_ = false;
    hopBodyLength_ = 0;
    bodyTooLarge_ = false;
    errorBuffer_[0] = '\0';

    if (auto error = configureTransfer()) {
        endTransfer();
        failLater(std::move(*error));
        return;
    }

    const double interval = current_.timeoutInterval();
    timeoutInterval_ = interval > 0 ? interval : defaultTimeoutInterval;
    markActivity();
    armTimeout();
}

std::optional<NSError> NSURLConnection::configureTransfer() {
    const auto& url = current_.URL();
    if (!url)
        return urlError(NSURLErrorBadURL, "bad URL");
    const std::string scheme = url->scheme().value_or("");
    if (!equalsIgnoringASCIICase(scheme, "http") && !equalsIgnoringASCIICase(scheme, "https"))
        return urlError(NSURLErrorUnsupportedURL, "unsupported URL");
    if (!url->host())
        return urlError(NSURLErrorBadURL, "bad URL");

    const std::string& method = current_.HTTPMethod();
    if (!isToken(method))
        return urlError(NSURLErrorBadURL, "invalid HTTP method");
    for (const auto& [name, value] : current_.allHTTPHeaderFields()) {
        if (!isToken(name) || !isFieldValue(value))
            return urlError(NSURLErrorBadURL, "invalid HTTP header field");
    }

    CURL* easy = curl_easy_init();
    if (!easy)
        return urlError(NSURLErrorBadServerResponse, "no transfer could be set up");
    easy_ = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, url->absoluteString().c_str());
    // The URL's path is the server's to interpret: "./" and "../" in it go out as written.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &NSURLConnection::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &NSURLConnection::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

    // An empty proxy turns off curl's reading of http_proxy and its kin.
    std::string proxy;
    if (auto defaults = NSUserDefaults::standardUserDefaults())
        proxy = defaults->stringForKey("HTTPProxy").value_or("");
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());

    const auto& body = current_.HTTPBody();
    static const char emptyBody[] = "";
    auto setBody = [&] {
        const char* data = body && !body->empty() ? reinterpret_cast<const char*>(body->data()) : emptyBody;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
    };
    bool sendsBody = false;
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        setBody();
        sendsBody = true;
    } else {
        if (body) {
            setBody();
            sendsBody = true;
        }
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    auto add = [this](const std::string& line) {
        requestHeaders_ = curl_slist_append(requestHeaders_, line.c_str());
    };
    for (const auto& [name, value] : current_.allHTTPHeaderFields()) {
        // curl reads "Name:" as "send no such field"; "Name;" sends it empty.
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    auto absent = [this](const char* field) { return !current_.valueForHTTPHeaderField(field); };
    if (current_.cachePolicy() == NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData ||
        current_.cachePolicy() == NSURLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData) {
        if (absent("Cache-Control"))
            add("Cache-Control: no-cache");
        if (absent("Pragma"))
            add("Pragma: no-cache");
    }
    // curl's own additions for a body: a form content type and a wait for "100 Continue".
    if (sendsBody && absent("Content-Type"))
        add("Content-Type:");
    if (absent("Expect"))
        add("Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders_);

    if (!CurlMulti::shared().addTransfer(easy))
        return urlError(NSURLErrorBadServerResponse, "no transfer could be started");
    return std::nullopt;
}

void NSURLConnection::endTransfer() {
    if (easy_) {
        CURL* easy = easy_;
        easy_ = nullptr;
        CurlMulti::shared().removeTransfer(easy);
        curl_easy_cleanup(easy);
    }
    if (requestHeaders_) {
        curl_slist_free_all(requestHeaders_);
        requestHeaders_ = nullptr;
    }
    events_.clear();
}

// ---- ending

void NSURLConnection::failLater(NSError error) {
    std::weak_ptr<NSURLConnection> weak = weak_from_this();
    RunLoop::main().post([weak, error = std::move(error)] {
        if (auto connection = weak.lock())
            connection->fail(error);
    });
}

void NSURLConnection::fail(const NSError& error) {
    if (!running_)
        return;
    auto delegate = delegate_;
    stop();
    if (delegate)
        delegate->didFailWithError(*this, error);
}

void NSURLConnection::finish() {
    if (!running_)
        return;
    auto delegate = delegate_;
    stop();
    if (delegate)
        delegate->connectionDidFinishLoading(*this);
}

void NSURLConnection::stop() {
    running_ = false;
    endTransfer();
    timeoutTimer_.invalidate();
    delegate_.reset();
    // The caller may be about to tell the delegate, which may drop the last other reference.
    if (self_)
        RunLoop::main().keepAlive(std::move(self_));
    self_.reset();
}

// ---- time-out

void NSURLConnection::markActivity() {
    lastActivity_ = Clock::shared().now();
}

void NSURLConnection::armTimeout() {
    timeoutTimer_.invalidate();
    if (std::isinf(timeoutInterval_))
        return;
    std::weak_ptr<NSURLConnection> weak = weak_from_this();
    timeoutTimer_ = RunLoop::main().scheduleAt(lastActivity_ + timeoutInterval_, 0, [weak] {
        if (auto connection = weak.lock())
            connection->checkTimeout();
    });
}

void NSURLConnection::checkTimeout() {
    if (!running_)
        return;
    // Data that arrived since the timer was set moved the deadline: wait for the new one.
    if (Clock::shared().now() < lastActivity_ + timeoutInterval_) {
        armTimeout();
        return;
    }
    fail(urlError(NSURLErrorTimedOut, "the request timed out"));
}

// ---- inside curl's callbacks

std::size_t NSURLConnection::headerCallback(char* data, std::size_t size, std::size_t count,
                                            void* connection) {
    const std::size_t length = size * count;
    return static_cast<NSURLConnection*>(connection)->receiveHeaderLine(std::string_view(data, length))
               ? length
               : 0;
}

std::size_t NSURLConnection::writeCallback(char* data, std::size_t size, std::size_t count,
                                           void* connection) {
    const std::size_t length = size * count;
    return static_cast<NSURLConnection*>(connection)->receiveBody(data, length) ? length : 0;
}

bool NSURLConnection::receiveHeaderLine(std::string_view line) {
    markActivity();
    if (hopResponseReported_)
        return true; // trailer fields after a chunked body
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
        hopStatus_ = parseStatusLine(line);
        hopHeaders_.clear();
        return true;
    }
    if (!line.empty()) {
        if ((line.front() == ' ' || line.front() == '\t') && !hopHeaders_.empty()) {
            auto& value = hopHeaders_.back().second;
            value.append(" ").append(trimmedFieldText(line));
            return true;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return true;
        hopHeaders_.emplace_back(std::string(trimmedFieldText(line.substr(0, colon))),
                                 std::string(trimmedFieldText(line.substr(colon + 1))));
        return true;
    }

    // The blank line that ends a header block. An interim response (100 Continue, 103) is not
    // the response: the real one follows.
    if (hopStatus_ >= 100 && hopStatus_ < 200) {
        hopStatus_ = 0;
        hopHeaders_.clear();
        return true;
    }
    if (hopStatus_ == 0)
        return true; // not HTTP: curl fails the transfer itself
    auto response = std::make_shared<NSHTTPURLResponse>(current_.URL(), hopStatus_, std::move(hopHeaders_));
    hopHeaders_.clear();
    hopResponseReported_ = true;
    // A HEAD response announces the length of a body it does not send.
    if (response->expectedContentLength() > static_cast<long long>(maximumBodyLength) &&
        current_.HTTPMethod() != "HEAD") {
        bodyTooLarge_ = true;
        return false;
    }
    enqueue(Event{Event::Kind::Response, std::move(response), {}, 0});
    return true;
}

bool NSURLConnection::receiveBody(const char* data, std::size_t length) {
    markActivity();
    if (length == 0)
        return true;
    if (length > maximumBodyLength - hopBodyLength_) {
        bodyTooLarge_ = true;
        return false;
    }
    hopBodyLength_ += length;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    enqueue(Event{Event::Kind::Data, nullptr, Bytes(bytes, bytes + length), 0});
    return true;
}

void NSURLConnection::transferDidComplete(int result) {
    enqueue(Event{Event::Kind::Done, nullptr, {}, result});
}

void NSURLConnection::enqueue(Event event) {
    events_.push_back(std::move(event));
    if (!awaitingDelivery_) {
        awaitingDelivery_ = true;
        CurlMulti::shared().scheduleDelivery(weak_from_this());
    }
}

// ---- delivering, outside curl's callbacks

void NSURLConnection::deliverEvents() {
    awaitingDelivery_ = false;
    // A delegate that runs the loop again inside a callback must not get later events first.
    if (delivering_)
        return;
    delivering_ = true;
    RunLoop::main().keepAlive(shared_from_this());
    while (running_ && !events_.empty()) {
        Event event = std::move(events_.front());
        events_.pop_front();
        switch (event.kind) {
        case Event::Kind::Response:
            handleResponse(event.response);
            break;
        case Event::Kind::Data:
            if (auto delegate = delegate_)
                delegate->didReceiveData(*this, event.data);
            break;
        case Event::Kind::Done:
            handleDone(event.result);
            break;
        }
    }
    delivering_ = false;
}

void NSURLConnection::handleResponse(const std::shared_ptr<NSHTTPURLResponse>& response) {
    if (auto delegate = delegate_)
        delegate->didReceiveResponse(*this, *response);
    if (!running_)
        return;

    const auto location = response->valueForHTTPHeaderField("Location");
    if (!isRedirectStatus(response->statusCode()) || !location)
        return;
    auto target = NSURL::URLWithString(std::string_view(*location), response->URL());
    if (!target) {
        fail(urlError(NSURLErrorBadServerResponse, "redirect to a location that is not a URL"));
        return;
    }
    if (redirectCount_ >= maximumRedirects) {
        fail(urlError(NSURLErrorHTTPTooManyRedirects, "too many HTTP redirects"));
        return;
    }

    auto proposed = std::make_shared<NSURLRequest>(current_);
    proposed->setURL(std::move(target));
    const int status = response->statusCode();
    const std::string& method = current_.HTTPMethod();
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        proposed->setHTTPMethod("GET");
        proposed->setHTTPBody(std::nullopt);
        proposed->setValueForHTTPHeaderField(std::nullopt, "Content-Type");
        proposed->setValueForHTTPHeaderField(std::nullopt, "Content-Length");
    }

    std::shared_ptr<NSURLRequest> next = proposed;
    if (auto delegate = delegate_)
        next = delegate->willSendRequest(*this, std::move(proposed), *response);
    if (!running_ || !next)
        return; // cancelled, or the redirect response stays the final one

    endTransfer(); // what is left of the redirect's body goes with it
    ++redirectCount_;
    current_ = *next;
    startHop();
}

void NSURLConnection::handleDone(int result) {
    const auto code = static_cast<CURLcode>(result);
    if (code == CURLE_OK) {
        if (hopResponseReported_)
            finish();
        else
            fail(urlError(NSURLErrorBadServerResponse, "no response"));
        return;
    }
    if (bodyTooLarge_) {
        fail(urlError(NSURLErrorDataLengthExceedsMaximum, "the response is too large"));
        return;
    }
    fail(urlError(errorCodeForCurlResult(code),
                  errorBuffer_[0] ? errorBuffer_.data() : curl_easy_strerror(code)));
}

std::size_t NSURLConnection::connectionsInFlight() {
    return CurlMulti::shared().transfersInFlight();
}
