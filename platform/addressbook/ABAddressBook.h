#pragma once

#include "platform/addressbook/ABPerson.h"
#include "platform/addressbook/ABRecord.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The user's address book: the person cards of one vCard 4.0 file (RFC 6350), by default
// <application data directory>/Contacts/contacts.vcf, which any contacts application can read.
//
// A book reads the file when it is created; adding, removing and changing records changes only
// the book until save(), which writes every change of the book in one atomic replacement of the
// file (written beside it, flushed, renamed over it), so a failed save leaves the file as it was
// and the changes still pending. The save applies the book's changes to the file as it is then,
// so cards that another program wrote or changed meanwhile are kept, and so are the cards of
// other kinds (groups) and the properties a person record does not model. (When another program
// changed or removed the card of a record this book changed too, the other program's version
// stands.)
//
// Reading a damaged file keeps every card that is complete and within the bounds of VCardFile.
// Before a damaged file is first rewritten, its bytes are kept beside it in
// "contacts.vcf.damaged-<seconds since 1970>", so nothing a save drops is lost. The file is created
// with mode 0600, its directories with 0700. Main thread only.
class ABAddressBook : public NSObject {
public:
    // ABAddressBookCreate: the book at defaultPath(). None, with the file error, when the file
    // exists but cannot be read (not a regular file, over VCardFile::kMaxFileSize, no permission);
    // a missing file is an empty book.
    static std::shared_ptr<ABAddressBook> create(std::optional<NSError>* error = nullptr);
    static std::shared_ptr<ABAddressBook> createWithPath(const std::string& path,
                                                         std::optional<NSError>* error = nullptr);

    // <application data directory>/Contacts/contacts.vcf unless setDefaultPath named another
    // ("" goes back to that). The data directory is the run's (Paths::applicationDataDirectory),
    // asked each time, so the book follows a data directory given on the command line.
    static std::string defaultPath();
    static void setDefaultPath(const std::string& path);

    std::string className() const override { return "ABAddressBook"; }
    const std::string& path() const { return path_; }

    // ABAddressBookCopyArrayOfAllPeople: the book's own records, in file order, added ones last.
    std::vector<std::shared_ptr<ABPerson>> copyArrayOfAllPeople() const;
    long personCount() const { return static_cast<long>(people_.size()); }
    std::shared_ptr<ABPerson> personWithRecordID(ABRecordID recordID) const;

    // ABAddressBookAddRecord: a person that is in no book. False, with
    // kABOperationNotPermittedByStoreError, otherwise.
    bool addRecord(const std::shared_ptr<ABRecord>& record, std::optional<NSError>* error = nullptr);
    // ABAddressBookRemoveRecord: a record of this book. False, with
    // kABOperationNotPermittedByStoreError, for any other.
    bool removeRecord(const std::shared_ptr<ABRecord>& record, std::optional<NSError>* error = nullptr);

    bool hasUnsavedChanges() const;
    // ABAddressBookSave: true when the file now holds the book's changes (also when there were
    // none). False with the file error otherwise; nothing is lost then and the changes stay
    // pending.
    bool save(std::optional<NSError>* error = nullptr);
    // ABAddressBookRevert: the book as the file holds it now; pending changes are dropped.
    bool revert(std::optional<NSError>* error = nullptr);

private:
    struct Entry {
        std::shared_ptr<ABPerson> person;
        // VCardFile::keyOf the card this record was read as or last saved as; none for a record
        // added since.
        std::optional<std::string> key;
    };

    explicit ABAddressBook(std::string path) : path_(std::move(path)) {}
    bool load(std::optional<NSError>* error);
    // The file's bytes; empty when there is no file; none (with the error) when unreadable.
    std::optional<std::string> readFile(std::optional<NSError>* error) const;
    std::shared_ptr<ABPerson> adopt(std::shared_ptr<ABPerson> person);

    std::string path_;
    std::vector<Entry> people_;
    // Keys of read records removed since (one per removal: identical cards are counted).
    std::map<std::string, int> removedKeys_;
    ABRecordID nextRecordID_ = 1;
};
