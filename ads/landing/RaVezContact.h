#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class ABAddressBook;
class RaVezURLDownload;

// An advertiser, an organization, as a "contact" click response describes it, and its record in
// the user's address book. The click response's contact information is a dictionary with the
// optional keys "organization", "phonenums", "emails", "addresses", "links", "note" and "image"
// (the picture's URL); in the four dictionaries each key is the entry's label and each value the
// entry's value (an address is a dictionary with the address book's address keys).
//
// The address book holds at most one record of this application per organization: writing the
// contact replaces the records of the same organization that this application wrote (they carry
// the application's marker), in the same atomic save that adds the new one. Records the user made
// are never removed. A contact with a picture URL is written at once without the picture and
// written again with it when it has arrived; it keeps itself alive while the picture is fetched.
//
//     auto contact = RaVezContact::create(response["contact"]);
//     contact->addToAddressBook();
//
// Main thread only.
class RaVezContact : public NSObject {
public:
    // initWithDictionary: each field from its key; a missing key or a value of another kind leaves
    // the field empty. Contact information that is not a dictionary gives an empty contact.
    static std::shared_ptr<RaVezContact> create(const Value& contactInformation);
    // initWithAddressBookEntryForOrganization: the first person record of kind organization with
    // exactly that organization name (whoever wrote it), read back into a contact (the picture is
    // not read); none when the book has no such record or cannot be opened.
    static std::shared_ptr<RaVezContact>
    createWithAddressBookEntryForOrganization(const std::string& organization);

    ~RaVezContact() override;
    std::string className() const override { return "RaVezContact"; }

    const std::optional<std::string>& organization() const { return organization_; }
    void setOrganization(std::optional<std::string> organization) { organization_ = std::move(organization); }
    const std::optional<Dictionary>& phoneNumbers() const { return phoneNumbers_; }
    void setPhoneNumbers(std::optional<Dictionary> numbers) { phoneNumbers_ = std::move(numbers); }
    const std::optional<Dictionary>& emailAddresses() const { return emailAddresses_; }
    void setEmailAddresses(std::optional<Dictionary> addresses) { emailAddresses_ = std::move(addresses); }
    const std::optional<Dictionary>& addresses() const { return addresses_; }
    void setAddresses(std::optional<Dictionary> addresses) { addresses_ = std::move(addresses); }
    const std::optional<Dictionary>& links() const { return links_; }
    void setLinks(std::optional<Dictionary> links) { links_ = std::move(links); }
    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> note) { note_ = std::move(note); }
    const std::optional<std::string>& imageLocation() const { return imageLocation_; }
    void setImageLocation(std::optional<std::string> location) { imageLocation_ = std::move(location); }
    const std::optional<Bytes>& image() const { return image_; }
    void setImage(std::optional<Bytes> image) { image_ = std::move(image); }

    // Nothing without an organization name; otherwise saveToAddressBook, then the picture's fetch
    // when there is a picture URL.
    void addToAddressBook();
    // Writes the contact as a new record of this application, replacing the application's earlier
    // records of the organization, in one save. Nothing without an organization name.
    void saveToAddressBook();
    // Fetches the picture and writes the contact again with it. Nothing without a picture URL,
    // when the picture is already there, or while a fetch is running.
    void downloadContactImageAndAddToAddressBook();
    // True while the picture is being fetched.
    bool isDownloadingImage() const { return imageDownload_ != nullptr; }

    // deleteContact:inAddressBook: removes every record of this application of kind organization
    // with exactly that organization name and saves the book. True when a record was removed.
    static bool deleteContact(const std::string& organization, ABAddressBook& addressBook);
    // The same for this contact's organization in the user's address book; false without an
    // organization name or when the book cannot be opened.
    bool removeFromAddressBook();

    // Download callbacks.
    void contactImageDownloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download);
    void contactImageDownloadDidFail(const std::shared_ptr<RaVezURLDownload>& download);

private:
    RaVezContact() = default;

    // Removes this application's records of the organization from the book (with a log line for
    // each), without saving; true when one was removed.
    static bool removeOwnRecords(const std::string& organization, ABAddressBook& addressBook);
    void finishImageDownload(const std::shared_ptr<RaVezURLDownload>& download);

    std::optional<std::string> organization_;
    std::optional<Dictionary> phoneNumbers_;
    std::optional<Dictionary> emailAddresses_;
    std::optional<Dictionary> addresses_;
    std::optional<Dictionary> links_;
    std::optional<std::string> note_;
    std::optional<std::string> imageLocation_;
    std::optional<Bytes> image_;

    std::shared_ptr<RaVezURLDownload> imageDownload_;
    // While the picture is fetched: whoever made the contact may let go of it meanwhile.
    std::shared_ptr<RaVezContact> self_;
};
