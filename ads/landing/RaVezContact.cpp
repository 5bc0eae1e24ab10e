/*
 * Builds advertiser contacts from a click response's contact dictionary or from a matching
 * address-book record, and writes them into the address book as organization records carrying this
 * application's marker. Writing goes through saveToAddressBook, which removes the earlier marked
 * records and adds the new one before one save. With a picture URL, a fetch follows; on success it
 * stores the bytes and calls addToAddressBook again, so the record is rewritten with the picture.
 * From the fetch's start until finishImageDownload, the contact holds itself through self_.
 */
#include "ads/landing/RaVezContact.h"

#include "ads/core/RaVezURLDownload.h"
#include "platform/addressbook/ABAddressBook.h"
#include "platform/addressbook/ABMultiValue.h"
#include "platform/addressbook/ABPerson.h"
#include "platform/foundation/NSLog.h"

#include <string_view>

namespace {

// A value of another kind gives nullopt as well, so a number under "note" leaves the note empty.
std::optional<std::string> stringEntry(const Value& information, std::string_view key) {
    if (const std::string* text = information[key].asString())
        return *text;
    return std::nullopt;
}

std::optional<Dictionary> dictionaryEntry(const Value& information, std::string_view key) {
    if (const Dictionary* dictionary = information[key].asDictionary())
        return *dictionary;
    return std::nullopt;
}

// The error as the platform's log shows one.
std::string errorDescription(const std::optional<NSError>& error) {
    // A save that reports no error object is logged as "(null)".
    if (!error)
        return "(null)";
    // For example, domain "D", code 3 and message "m" give: Error Domain=D Code=3 "m".
    std::string text = "Error Domain=" + error->domain() + " Code=" + std::to_string(error->code());
    if (auto message = error->localizedDescription())
        text += " \"" + *message + "\"";
    return text;
}

bool isOrganizationNamed(const ABPerson& person, const std::string& organization) {
    // Record type and kind must both match, so a person-kind record with the same organization
    // name does not count.
    if (person.recordType() != kABPersonType ||
        person.copyValue(kABPersonKindProperty) != kABPersonKindOrganization)
        return false;
    const std::string* name = person.copyValue(kABPersonOrganizationProperty).asString();
    // False when the name property is absent or is not a string.
    return name && *name == organization;
}

// Entries the multi-value does not take (a number where a string belongs) are left out.
void setMultiValue(ABPerson& person, ABPropertyID property, ABPropertyType type,
                   const std::optional<Dictionary>& entries) {
    if (!entries)
        return;
    auto multiValue = ABMultiValue::createMutable(type);
    // Each label and value pair of the dictionary becomes one labelled entry.
    for (const auto& [label, value] : *entries)
        multiValue->addValueAndLabel(value, label);
    person.setValue(property, Value::object(multiValue));
}

std::optional<Dictionary> dictionaryOfMultiValue(const ABPerson& person, ABPropertyID property) {
    auto multiValue = person.copyValue(property).objectAs<ABMultiValue>();
    if (!multiValue)
        return std::nullopt;
    Dictionary entries;
    for (std::size_t i = 0; i < multiValue->count(); ++i)
        entries.set(multiValue->labelAtIndex(i).value_or(""), multiValue->valueAtIndex(i));
    return entries;
}

} // namespace

std::shared_ptr<RaVezContact> RaVezContact::create(const Value& contactInformation) {
    // Plain new is used because the constructor is private.
    std::shared_ptr<RaVezContact> contact(new RaVezContact());
    contact->organization_ = stringEntry(contactInformation, "organization");
    contact->phoneNumbers_ = dictionaryEntry(contactInformation, "phonenums");
    contact->emailAddresses_ = dictionaryEntry(contactInformation, "emails");
    contact->addresses_ = dictionaryEntry(contactInformation, "addresses");
    contact->links_ = dictionaryEntry(contactInformation, "links");
    contact->note_ = stringEntry(contactInformation, "note");
    contact->imageLocation_ = stringEntry(contactInformation, "image");
    return contact;
}

std::shared_ptr<RaVezContact>
RaVezContact::createWithAddressBookEntryForOrganization(const std::string& organization) {
    auto book = ABAddressBook::create();
    if (!book)
        return nullptr;
    // The first match is returned, whoever wrote it. imageLocation_ stays empty, so
    // addToAddressBook on this contact starts no fetch.
    for (const auto& person : book->copyArrayOfAllPeople()) {
        if (!isOrganizationNamed(*person, organization))
            continue;
        std::shared_ptr<RaVezContact> contact(new RaVezContact());
        contact->organization_ = organization;
        contact->phoneNumbers_ = dictionaryOfMultiValue(*person, kABPersonPhoneProperty);
        contact->emailAddresses_ = dictionaryOfMultiValue(*person, kABPersonEmailProperty);
        contact->addresses_ = dictionaryOfMultiValue(*person, kABPersonAddressProperty);
        contact->links_ = dictionaryOfMultiValue(*person, kABPersonURLProperty);
        if (const std::string* note = person->copyValue(kABPersonNoteProperty).asString())
            contact->note_ = *note;
        return contact;
    }
    return nullptr;
}

RaVezContact::~RaVezContact() {
    if (imageDownload_)
        imageDownload_->cancel();
}

void RaVezContact::addToAddressBook() {
    if (!organization_)
        return;
    saveToAddressBook();
    // After a fetch succeeds, addToAddressBook runs again; the fetch is not restarted because
    // image_ is then set, so each picture URL is fetched once.
    if (imageLocation_)
        downloadContactImageAndAddToAddressBook();
}

void RaVezContact::saveToAddressBook() {
    if (!organization_)
        return;
    auto book = ABAddressBook::create();
    if (!book)
        return;
    // Removal and addition go to the file in one save, so a failed save leaves the old record.
    const bool removed = removeOwnRecords(*organization_, *book);

    // A fresh record each time: the old ones were taken out above, not updated.
    auto person = ABPerson::create();
    person->setValue(kABPersonKindProperty, kABPersonKindOrganization);
    person->setValue(kABPersonOrganizationProperty, Value::string(*organization_));
    // The marker that removeOwnRecords and deleteContact compare against.
    person->setValue(kABPersonAddedByApplicationProperty, Value::integer(1));
    setMultiValue(*person, kABPersonPhoneProperty, kABMultiStringPropertyType, phoneNumbers_);
    setMultiValue(*person, kABPersonEmailProperty, kABMultiStringPropertyType, emailAddresses_);
    setMultiValue(*person, kABPersonURLProperty, kABMultiStringPropertyType, links_);
    setMultiValue(*person, kABPersonAddressProperty, kABMultiDictionaryPropertyType, addresses_);
    if (note_)
        person->setValue(kABPersonNoteProperty, Value::string(*note_));
    // A picture that does not decode leaves the record without one.
    if (image_)
        person->setImageData(*image_);

    // Nothing has been saved yet, so the removals above are dropped along with the failed
    // addition.
    if (!book->addRecord(person))
        return;
    std::optional<NSError> error;
    // A failed save is logged only when an old record had been removed; otherwise it passes
    // silently.
    if (book->save(&error))
        NSLog("Added contact %@ to the address book.", {*organization_});
    else if (removed)
        NSLog("Error removing old contact %@ from the address book:  %@",
              {*organization_, errorDescription(error)});
}

void RaVezContact::downloadContactImageAndAddToAddressBook() {
    if (!imageLocation_ || image_ || imageDownload_)
        return;
    // shared_from_this needs the contact to be owned by a shared_ptr, which both create functions
    // ensure.
    auto self = std::static_pointer_cast<RaVezContact>(shared_from_this());
    auto download = RaVezURLDownload::create();
    // Held weakly, so the download itself does not keep the contact alive; self_ does that.
    download->setDelegate(std::weak_ptr<const void>(self));
    // The callbacks capture the raw this, which self_ keeps valid until finishImageDownload.
    download->setSuccessSelector([this](const auto& done) { contactImageDownloadDidSucceed(done); });
    download->setFailureSelector([this](const auto& done) { contactImageDownloadDidFail(done); });
    // Registered before the load starts: a URL that makes no connection fails inside it.
    imageDownload_ = download;
    self_ = self;
    download->loadContentsOfURLAtString(*imageLocation_);
}

void RaVezContact::contactImageDownloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download) {
    // A callback from a download that is no longer the current one is ignored.
    if (download != imageDownload_)
        return;
    // Missing data becomes empty bytes; an empty image_ still counts as present, so it blocks a
    // refetch.
    image_ = download->data().value_or(Bytes{});
    addToAddressBook();
    finishImageDownload(download);
}

void RaVezContact::contactImageDownloadDidFail(const std::shared_ptr<RaVezURLDownload>& download) {
    if (download != imageDownload_)
        return;
    finishImageDownload(download);
}

// Callers call this last, since the contact may be destroyed as it returns.
void RaVezContact::finishImageDownload(const std::shared_ptr<RaVezURLDownload>& download) {
    download->cancel();
    imageDownload_.reset();
    // Let go of ourselves only once this call is over.
    auto keep = std::move(self_);
}

bool RaVezContact::removeOwnRecords(const std::string& organization, ABAddressBook& addressBook) {
    bool removed = false;
    // Every matching marked record is removed, not only the first.
    for (const auto& person : addressBook.copyArrayOfAllPeople()) {
        // Only records this application wrote: the user's own card of the same name stays.
        if (!isOrganizationNamed(*person, organization) ||
            person->copyValue(kABPersonAddedByApplicationProperty) != Value::integer(1))
            continue;
        NSLog("Address %@ is already in the address book.  Erasing the old entry before adding the new one.",
              {organization});
        removed = addressBook.removeRecord(person);
    }
    return removed;
}

bool RaVezContact::deleteContact(const std::string& organization, ABAddressBook& addressBook) {
    const bool removed = removeOwnRecords(organization, addressBook);
    std::optional<NSError> error;
    // The book is saved only when a record was removed.
    if (removed && !addressBook.save(&error))
        NSLog("Error removing old contact %@ from the address book:  %@",
              {organization, errorDescription(error)});
    return removed;
}

bool RaVezContact::removeFromAddressBook() {
    if (!organization_)
        return false;
    auto book = ABAddressBook::create();
    // A book that cannot be opened gives false.
    return book && deleteContact(*organization_, *book);
}
