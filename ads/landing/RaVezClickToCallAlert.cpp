/*
 * Answers a call click. create checks the phone URL and makes an alert that is its own delegate.
 * showOrCall either shows it, where a confirmation leads to startClickToCall, or calls
 * startClickToCall at once. startClickToCall places the call directly, or first fetches the
 * acquisition URL while holding itself in self_ until downloadDidSucceed or downloadDidFail route
 * to placeCall. placeCall opens the phone URL, drops the fetch and self_, and runs the completion
 * unless the alert was shown, in which case dismissal runs it.
 */
#include "ads/landing/RaVezClickToCallAlert.h"

#include "ads/core/RaVezLocalizer.h"
#include "ads/core/RaVezURLDownload.h"
#include "ads/landing/RaVezLocalizedFormat.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace {

std::string removingOccurrences(std::string_view text, std::string_view target) {
    std::string result;
    std::size_t start = 0;
    for (auto at = text.find(target); at != std::string_view::npos; at = text.find(target, start)) {
        result.append(text.substr(start, at - start));
        start = at + target.size();
    }
    result.append(text.substr(start));
    return result;
}

} // namespace

std::shared_ptr<RaVezClickToCallAlert>
RaVezClickToCallAlert::create(std::shared_ptr<NSURL> phoneNumberURL,
                              std::optional<std::string> acquisitionURL) {
    if (!phoneNumberURL) {
        NSLog("No phone number in click response.");
        return nullptr;
    }
    const std::string number =
        removingOccurrences(removingOccurrences(phoneNumberURL->absoluteString(), "tel:"), "//");
    if (number.empty()) {
        NSLog("Empty phone number in click response.");
        return nullptr;
    }
    auto alert = std::make_shared<RaVezClickToCallAlert>(
        localizedStringWithFormat("Call %@?", number), std::move(phoneNumberURL), std::move(acquisitionURL));
    // The delegate is held weakly, so the alert being its own delegate makes no ownership cycle.
    alert->setDelegate(std::weak_ptr<UIAlertViewDelegate>(alert));
    return alert;
}

RaVezClickToCallAlert::RaVezClickToCallAlert(const std::string& title, std::shared_ptr<NSURL> phoneNumberURL,
                                             std::optional<std::string> acquisitionURL)
    : UIAlertView(title, std::nullopt, {}, RaVezLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"),
                  {RaVezLocalizer::sharedLocalizer()->localizedStringForKey("Call")}),
      phoneNumberURL_(std::move(phoneNumberURL)), acquisitionEventURL_(std::move(acquisitionURL)) {}

// A fetch still running when the alert goes away is cancelled, so it cannot call back into a
// destroyed object.
RaVezClickToCallAlert::~RaVezClickToCallAlert() {
    if (acquisitionDownload_)
        acquisitionDownload_->cancel();
}

// Examples: "3.1.2" keeps "3" and gives 3. " -2.0" gives -2. "x.1" has no digits and gives 0.
// Digits stop accumulating at INT_MAX + 1, so a huge value cannot overflow. The clamp then maps it
// to INT_MAX, or to INT_MIN when negative.
int RaVezClickToCallAlert::majorSystemVersion(const std::string& systemVersion) {
    std::string_view text = systemVersion;
    text = text.substr(0, text.find('.'));
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<long long>(value * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void RaVezClickToCallAlert::showOrCall() {
    // A system version of "2.2" gives 2 and shows the alert; "3.0" gives 3 and goes straight to
    // the call.
    if (majorSystemVersion(UIDevice::currentDevice()->systemVersion()) <= 2)
        show();
    else
        startClickToCall();
}

void RaVezClickToCallAlert::alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, int buttonIndex) {
    // Any button other than cancel counts as a yes.
    if (buttonIndex != cancelButtonIndex())
        startClickToCall();
}

void RaVezClickToCallAlert::willPresentAlertView(UIAlertView& /*alertView*/) {
    // Recorded so that placeCall leaves the completion to the dismissal of a shown alert.
    shown_ = true;
}

void RaVezClickToCallAlert::alertViewDidDismissWithButtonIndex(UIAlertView& /*alertView*/,
                                                               int /*buttonIndex*/) {
    complete();
}

void RaVezClickToCallAlert::startClickToCall() {
    // Makes a second tap or a second showOrCall do nothing once a fetch is running or the call has
    // been placed.
    if (called_ || acquisitionDownload_)
        return;
    if (!acquisitionEventURL_) {
        placeCall(nullptr);
        return;
    }
    auto self = std::static_pointer_cast<RaVezClickToCallAlert>(shared_from_this());
    auto download = RaVezURLDownload::create();
    download->setDelegate(std::weak_ptr<const void>(self));
    // These callbacks capture a plain this; self_ keeps the object alive until the fetch ends.
    download->setSuccessSelector([this](const auto& done) { downloadDidSucceed(done); });
    download->setFailureSelector([this](const auto& done) { downloadDidFail(done); });
    // Registered before the load starts: a URL that makes no connection fails inside it.
    acquisitionDownload_ = download;
    self_ = self;
    download->loadContentsOfURLAtString(*acquisitionEventURL_);
}

void RaVezClickToCallAlert::downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download) {
    // Callbacks from any download other than the current one are ignored.
    if (download != acquisitionDownload_)
        return;
    placeCall(download);
}

void RaVezClickToCallAlert::downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download) {
    if (download != acquisitionDownload_)
        return;
    NSLog("Failed to record click-to-call acquisition.");
    placeCall(download);
}

void RaVezClickToCallAlert::placeCall(const std::shared_ptr<RaVezURLDownload>& download) {
    // Set before openURL, so that re-entry through startClickToCall finds the call already placed.
    called_ = true;
    UIApplication::sharedApplication()->openURL(phoneNumberURL_);
    if (download)
        download->cancel();
    acquisitionDownload_.reset();
    // Let go of ourselves only once this call is over.
    auto keep = std::move(self_);
    // A shown alert has done its part once it has gone from the screen.
    if (!shown_)
        complete();
}

void RaVezClickToCallAlert::complete() {
    if (!completion_)
        return;
    // Moved out and explicitly emptied before running, so it runs at most once even if it
    // re-enters; a moved-from std::function is left in an unspecified state.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    completion();
}
