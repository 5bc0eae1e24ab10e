#pragma once

#include "platform/uikit/UIAlertView.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The question the system asks before it dials a tel: URL: "Call <number>?" with Cancel and
// Call. Only Call runs the call; the alert answers itself and lives until it is dismissed. One
// question at a time: a call asked for while one is up is dropped, so no page can pile them up.
class CallConfirmationAlert : public UIAlertView, public UIAlertViewDelegate {
public:
    static constexpr int callButtonIndex = 1;

    // Shows the question for `url`; `call` runs if the user taps Call. None, and nothing shown,
    // while another question is up.
    static std::shared_ptr<CallConfirmationAlert> confirm(const std::string& url, std::function<void()> call);
    // The question on the screen, if any.
    static std::shared_ptr<CallConfirmationAlert> visibleConfirmation();

    // "tel:" in any case of letters.
    static bool isTelephoneURL(std::string_view url);
    // What the question names: the URL after "tel:", without "//", its escapes decoded (left as
    // they are when they do not decode), control characters dropped.
    static std::string numberText(std::string_view url);

    CallConfirmationAlert(const std::string& url, std::function<void()> call);
    std::string className() const override { return "CallConfirmationAlert"; }

    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

private:
    std::function<void()> call_;
};
