#include "RaVezURLDownload.h"

#include "RaVezAdNetwork.h"
#include "RaVezLocalizer.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NSURLConnection.h"
#include "platform/uikit/UIDevice.h"

#include <sys/utsname.h>

#include <cstdio>

namespace {

// Longest text taken into the User-Agent from one fact; the facts are short, this only bounds
// what a strange setting could add to every request.
std::string hardwareIdentifier() {
    struct utsname names {};
    if (uname(&names) != 0)
        return {};
    return names.machine;
}

std::string buildUserAgent() {
    auto device = UIDevice::currentDevice();
    std::optional<std::string> locale;
    if (auto localizer = RaVezLocalizer::sharedLocalizer())
        locale = localizer->currentLocale();
    return RaVezURLDownload::userAgentWithFacts(device->model(), device->systemName(),
                                                device->systemVersion(), hardwareIdentifier(), locale);
}

} // namespace

// The connection holds its delegate until it ends; this go-between holds the download only
// weakly, so that an owner dropping a download in flight ends the load.
class RaVezURLDownload::ConnectionDelegate final : public NSURLConnectionDelegate {
public:
    explicit ConnectionDelegate(std::weak_ptr<RaVezURLDownload> download) : download_(std::move(download)) {}

    void didReceiveResponse(NSURLConnection& connection, const NSURLResponse& response) override {
        auto download = download_.lock();
        if (!download)
            return;
        const auto* http = dynamic_cast<const NSHTTPURLResponse*>(&response);
        download->connectionDidReceiveResponse(connection, http ? http->statusCode() : 0);
    }
    void didReceiveData(NSURLConnection& connection, const Bytes& data) override {
        if (auto download = download_.lock())
            download->connectionDidReceiveData(connection, data);
    }
    void didFailWithError(NSURLConnection& connection, const NSError&) override {
        if (auto download = download_.lock())
            download->connectionDidFail(connection);
    }
    void connectionDidFinishLoading(NSURLConnection& connection) override {
        if (auto download = download_.lock())
            download->connectionDidFinish(connection);
    }

private:
    std::weak_ptr<RaVezURLDownload> download_;
};

std::shared_ptr<RaVezURLDownload> RaVezURLDownload::create() {
    userAgent();
    return std::shared_ptr<RaVezURLDownload>(new RaVezURLDownload());
}

RaVezURLDownload::~RaVezURLDownload() {
    identifier_.reset();
    error_.reset();
    targetURL_.reset();
    cancel();
}

const std::string& RaVezURLDownload::userAgent() {
    static const std::string agent = buildUserAgent();
    return agent;
}

std::string RaVezURLDownload::userAgentWithFacts(std::string_view model, std::string_view systemName,
                                                 std::string_view systemVersion, std::string_view hardware,
                                                 std::optional<std::string_view> locale) {
    std::string version = UIDevice::sanitizedFact(systemVersion);
    for (char& c : version) {
        if (c == '.')
            c = '_';
    }
    std::string localeField = locale ? lowercaseASCIIString(UIDevice::sanitizedFact(*locale)) : std::string();
    if (localeField.empty())
        localeField = fallbackLocale;

    std::string agent = "Mozilla/5.0 (";
    agent += UIDevice::sanitizedFact(model);
    agent += "; U; CPU ";
    agent += UIDevice::sanitizedFact(systemName);
    agent += ' ';
    agent += version;
    agent += " like Mac OS X; HW ";
    agent += UIDevice::sanitizedFact(hardware);
    agent += "; ";
    agent += localeField;
    agent += ") AppleWebKit/525.18.1 (KHTML, like Gecko) (RaVez-iSDK-";
    agent += RaVezAdNetwork::clientVersion;
    agent += ')';
    return agent;
}

void RaVezURLDownload::loadContentsOfURLAtString(std::optional<std::string_view> url,
                                                 std::optional<Bytes> postBody) {
    if (url)
        targetURL_ = stringByTrimmingWhitespaceAndNewlines(*url);
    else
        targetURL_.reset();

    std::shared_ptr<NSURL> requestURL;
    try {
        requestURL =
            NSURL::URLWithString(targetURL_ ? std::optional<std::string_view>(*targetURL_) : std::nullopt);
    } catch (const NSException&) {
        // A load that cannot start still replaces the earlier one: only the newest load of a
        // download ever reports.
        cancelConnection();
        failWithCode(ErrorNoURL);
        return;
    }

    NSURLRequest request(requestURL, NSURLRequestCachePolicy::UseProtocolCachePolicy, timeoutInterval);
    request.setValueForHTTPHeaderField(userAgent(), "USER-AGENT");
    if (auto device = UIDevice::currentDevice(); device && device->uniqueIdentifier())
        request.setValueForHTTPHeaderField(*device->uniqueIdentifier(), "X-RAVEZ-ISU");
    if (postBody) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(postBody));
    }

    cancelConnection();
    activeConnection_ = NSURLConnection::connectionWithRequest(
        request, std::make_shared<ConnectionDelegate>(weak_from_this()));
    if (activeConnection_) {
        data_ = Bytes{};
        statusCode_ = 0;
    } else {
        failWithCode(ErrorNoConnection);
    }
}

void RaVezURLDownload::cancel() {
    cancelConnection();
    data_.reset();
    delegate_.reset();
}

std::string RaVezURLDownload::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string text = "<RaVezURLDownload ";
    text += address;
    text += " identifier:";
    text += identifier_.value_or("(null)");
    text += " url:";
    text += targetURL_.value_or("(null)");
    text += '>';
    return text;
}

void RaVezURLDownload::cancelConnection() {
    if (auto connection = std::move(activeConnection_))
        connection->cancel();
}

void RaVezURLDownload::failWithCode(ErrorCode code) {
    error_ = NSError(kRaVezURLDownloadErrorDomain, code);
    callBack(failureSelector_);
}

void RaVezURLDownload::callBack(const Operation& operation) {
    // The delegate may drop its last reference to us inside the call and still read us there.
    auto self = shared_from_this();
    RunLoop::main().keepAlive(self);
    auto delegate = delegate_.lock();
    if (!delegate || !operation)
        return;
    // A copy: the call may set other operations on this download.
    Operation call = operation;
    call(self);
}

void RaVezURLDownload::connectionDidReceiveResponse(NSURLConnection& connection, int statusCode) {
    if (&connection != activeConnection_.get())
        return;
    // A redirect or a multi-part response starts the body again.
    data_ = Bytes{};
    statusCode_ = statusCode;
    if (statusCode > 399) {
        connection.cancel();
        failWithCode(ErrorHTTPStatus);
    }
}

void RaVezURLDownload::connectionDidReceiveData(NSURLConnection& connection, const Bytes& data) {
    if (&connection != activeConnection_.get() || !data_)
        return;
    data_->insert(data_->end(), data.begin(), data.end());
}

void RaVezURLDownload::connectionDidFail(NSURLConnection& connection) {
    if (&connection != activeConnection_.get())
        return;
    failWithCode(ErrorConnectionFailed);
}

void RaVezURLDownload::connectionDidFinish(NSURLConnection& connection) {
    if (&connection != activeConnection_.get())
        return;
    callBack(successSelector_);
}
