#pragma once

#include "platform/uikit/UIAlertView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class NSURL;
class RaVezURLDownload;

// The answer to a "call" click: places a telephone call to the advertiser, after asking on
// systems whose first version component is 2 or less (later systems confirm the call themselves),
// and first reports the click to the ad network by fetching its acquisition URL, when the click
// response has one. The call is placed once the fetch has ended, whether it succeeded or not.
//
//     if (auto alert = RaVezClickToCallAlert::create(url, acquisitionURL))
//         alert->showOrCall(); // no need to keep it
//
// The alert keeps itself alive until the call is placed: a shown alert is held by the application
// until it is dismissed, and a running fetch by the alert itself. Whoever made it may ask to hear
// when it has done its part (setCompletion). Main thread only.
class RaVezClickToCallAlert : public UIAlertView, public UIAlertViewDelegate {
public:
    // initWithPhoneNumber:acquisitionURL: none (with its log line) without a phone URL, or when
    // the URL is empty once every "tel:" and then every "//" is removed. The title is the
    // translation of "Call %@?" with that number text.
    static std::shared_ptr<RaVezClickToCallAlert> create(std::shared_ptr<NSURL> phoneNumberURL,
                                                         std::optional<std::string> acquisitionURL);
    ~RaVezClickToCallAlert() override;
    std::string className() const override { return "RaVezClickToCallAlert"; }

    const std::shared_ptr<NSURL>& phoneNumberURL() const { return phoneNumberURL_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }

    // The first component of UIDevice's systemVersion, as an integer: 2 or less shows the alert,
    // 3 or more starts the call at once.
    void showOrCall();
    // Fetches the acquisition URL and calls when it has ended, or calls at once without one.
    // Nothing more while a fetch is running or once the call has been placed.
    void startClickToCall();
    // True while the acquisition fetch runs.
    bool isRecordingAcquisition() const { return acquisitionDownload_ != nullptr; }
    // Runs once, when the alert has done its part: a shown alert once it has been answered and
    // has gone from the screen, an alert never shown once the call has been handed to the system.
    void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

    // The integer value of the text's first "."-separated component, as the platform reads a
    // number from text: leading white space, an optional sign, then digits; 0 when there are none.
    static int majorSystemVersion(const std::string& systemVersion);

    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;
    void willPresentAlertView(UIAlertView& alertView) override;
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;

    void downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download);

    // Needed by std::make_shared; use create().
    RaVezClickToCallAlert(const std::string& title, std::shared_ptr<NSURL> phoneNumberURL,
                          std::optional<std::string> acquisitionURL);

private:
    void placeCall(const std::shared_ptr<RaVezURLDownload>& download);
    void complete();

    std::shared_ptr<NSURL> phoneNumberURL_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<RaVezURLDownload> acquisitionDownload_;
    bool called_ = false;
    bool shown_ = false;
    std::function<void()> completion_;
    // While the acquisition fetch runs.
    std::shared_ptr<RaVezClickToCallAlert> self_;
};
