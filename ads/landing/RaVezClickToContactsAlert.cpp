/*
 * Offers to add an advertiser's contact to the address book. create rejects information that is
 * not a dictionary or has no organization name, and makes an alert that is its own delegate. A
 * non-cancel answer adds the contact and, when an acquisition URL exists, starts one fetch held
 * alive by self_ until finish. The completion runs once on dismissal, independent of the fetch.
 */
#include "ads/landing/RaVezClickToContactsAlert.h"

#include "ads/core/RaVezLocalizer.h"
#include "ads/core/RaVezURLDownload.h"
#include "ads/landing/RaVezContact.h"
#include "ads/landing/RaVezLocalizedFormat.h"
#include "platform/foundation/NSLog.h"

std::shared_ptr<RaVezClickToContactsAlert>
RaVezClickToContactsAlert::create(const Value& contactInformation,
                                  std::optional<std::string> acquisitionURL) {
    // Anything but a dictionary (a string, a list) carries no contact information either.
    if (!contactInformation.isDictionary()) {
        NSLog("No contact information in click response.");
        return nullptr;
    }
    auto contact = RaVezContact::create(contactInformation);
    // The organization name fills the title, so a contact without one is refused.
    if (!contact->organization()) {
        NSLog("No organization name in the contact information in click response.");
        return nullptr;
    }
    auto title = localizedStringWithFormat("Add %@ to your Address Book?", *contact->organization());
    auto alert =
        std::make_shared<RaVezClickToContactsAlert>(title, std::move(contact), std::move(acquisitionURL));
    alert->setDelegate(std::weak_ptr<UIAlertViewDelegate>(alert));
    return alert;
}

RaVezClickToContactsAlert::RaVezClickToContactsAlert(const std::string& title,
                                                     std::shared_ptr<RaVezContact> contact,
                                                     std::optional<std::string> acquisitionURL)
    : UIAlertView(title, std::nullopt, {}, RaVezLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"),
                  {RaVezLocalizer::sharedLocalizer()->localizedStringForKey("Add")}),
      contact_(std::move(contact)), acquisitionEventURL_(std::move(acquisitionURL)) {}

RaVezClickToContactsAlert::~RaVezClickToContactsAlert() {
    if (acquisitionDownload_)
        acquisitionDownload_->cancel();
}

void RaVezClickToContactsAlert::alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, int buttonIndex) {
    if (buttonIndex == cancelButtonIndex())
        return;
    // The contact is added before the click is reported, and only on a non-cancel answer; cancel
    // reports nothing.
    contact_->addToAddressBook();
    if (acquisitionEventURL_)
        recordAcquisition();
}

void RaVezClickToContactsAlert::alertViewDidDismissWithButtonIndex(UIAlertView& /*alertView*/,
                                                                   int /*buttonIndex*/) {
    // One-shot: moved out and emptied before running, so a re-entering completion cannot run it
    // twice.
    if (!completion_)
        return;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    completion();
}

void RaVezClickToContactsAlert::recordAcquisition() {
    // At most one fetch at a time, even on repeated answers.
    if (acquisitionDownload_)
        return;
    auto self = std::static_pointer_cast<RaVezClickToContactsAlert>(shared_from_this());
    auto download = RaVezURLDownload::create();
    download->setDelegate(std::weak_ptr<const void>(self));
    download->setSuccessSelector([this](const auto& done) { downloadDidSucceed(done); });
    download->setFailureSelector([this](const auto& done) { downloadDidFail(done); });
    // Registered before the load starts: a URL that makes no connection fails inside it.
    acquisitionDownload_ = download;
    // Keeps the alert alive after it leaves the screen until the fetch ends.
    self_ = self;
    download->loadContentsOfURLAtString(*acquisitionEventURL_);
}

void RaVezClickToContactsAlert::downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download) {
    // Stale callbacks from a download that is no longer current are dropped.
    if (download != acquisitionDownload_)
        return;
    finish(download);
}

void RaVezClickToContactsAlert::downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download) {
    if (download != acquisitionDownload_)
        return;
    NSLog("Failed to record click-to-contacts acquisition.");
    finish(download);
}

void RaVezClickToContactsAlert::finish(const std::shared_ptr<RaVezURLDownload>& download) {
    // Success and failure end the same way: the download is stopped, and the alert lets go of it
    // and of itself.
    download->cancel();
    acquisitionDownload_.reset();
    // Let go of ourselves only once this call is over.
    auto keep = std::move(self_);
}
