#pragma once

#include "platform/foundation/Value.h"
#include "platform/uikit/UIAlertView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class RaVezContact;
class RaVezURLDownload;

// The answer to a "contact" click: asks whether to add the advertiser to the address book and,
// on "Add", writes the contact (see RaVezContact) and reports the click to the ad network by
// fetching its acquisition URL, when the click response has one.
//
//     if (auto alert = RaVezClickToContactsAlert::create(response["contact"], acquisitionURL))
//         alert->show(); // no need to keep it
//
// A shown alert is held by the application until it is dismissed; after "Add" the alert keeps
// itself alive until the acquisition fetch has ended. Whoever made it may ask to hear when it has
// been answered (setCompletion). Main thread only.
class RaVezClickToContactsAlert : public UIAlertView, public UIAlertViewDelegate {
public:
    // initWithContact:acquisitionURL: none (with its log line) without contact information (an
    // absent or null value) or when it names no organization. The title is the translation of
    // "Add %@ to your Address Book?" with the organization name.
    static std::shared_ptr<RaVezClickToContactsAlert> create(const Value& contactInformation,
                                                             std::optional<std::string> acquisitionURL);
    ~RaVezClickToContactsAlert() override;
    std::string className() const override { return "RaVezClickToContactsAlert"; }

    const std::shared_ptr<RaVezContact>& contact() const { return contact_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }
    // True while the acquisition fetch runs.
    bool isRecordingAcquisition() const { return acquisitionDownload_ != nullptr; }
    // Runs once, when the alert has been answered and has gone from the screen.
    void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;

    void downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download);

    // Needed by std::make_shared; use create().
    RaVezClickToContactsAlert(const std::string& title, std::shared_ptr<RaVezContact> contact,
                              std::optional<std::string> acquisitionURL);

private:
    void recordAcquisition();
    void finish(const std::shared_ptr<RaVezURLDownload>& download);

    std::shared_ptr<RaVezContact> contact_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<RaVezURLDownload> acquisitionDownload_;
    // While the acquisition fetch runs.
    std::shared_ptr<RaVezClickToContactsAlert> self_;
    std::function<void()> completion_;
};
