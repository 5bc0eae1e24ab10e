#include "CallConfirmationAlert.h"

#include "platform/foundation/PercentEscaping.h"

#include <algorithm>
#include <cctype>

std::shared_ptr<CallConfirmationAlert> CallConfirmationAlert::confirm(const std::string& url,
                                                                      std::function<void()> call) {
    if (visibleConfirmation())
        return nullptr;
    auto alert = std::make_shared<CallConfirmationAlert>(url, std::move(call));
    alert->setDelegate(std::weak_ptr<UIAlertViewDelegate>(alert));
    alert->show();
    return alert;
}

std::shared_ptr<CallConfirmationAlert> CallConfirmationAlert::visibleConfirmation() {
    for (const auto& alert : visibleAlerts())
        if (auto confirmation = std::dynamic_pointer_cast<CallConfirmationAlert>(alert))
            return confirmation;
    return nullptr;
}

bool CallConfirmationAlert::isTelephoneURL(std::string_view url) {
    constexpr std::string_view scheme = "tel:";
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string CallConfirmationAlert::numberText(std::string_view url) {
    std::string text(url.substr(std::min<std::size_t>(url.size(), 4)));
    for (std::size_t at; (at = text.find("//")) != std::string::npos;)
        text.erase(at, 2);
    if (auto decoded = stringByReplacingPercentEscapes(text, PercentEscapeEncoding::UTF8))
        text = std::move(*decoded);
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return text;
}

CallConfirmationAlert::CallConfirmationAlert(const std::string& url, std::function<void()> call)
    : UIAlertView("Call " + numberText(url) + "?", std::nullopt, {}, "Cancel", {"Call"}),
      call_(std::move(call)) {}

void CallConfirmationAlert::alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, int buttonIndex) {
    if (buttonIndex == cancelButtonIndex() || !call_)
        return;
    auto call = std::move(call_);
    call_ = nullptr;
    call();
}
