#include "platform/addressbook/ABAddressBook.h"

#include "platform/addressbook/VCardCard.h"
#include "platform/addressbook/VCardFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSCocoaError.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cmath>

namespace {

std::string& defaultPathOverride() {
    static std::string path;
    return path;
}

bool refuse(std::optional<NSError>* error, const std::string& message) {
    if (error)
        *error =
            NSError::withMessage(ABAddressBookErrorDomain, kABOperationNotPermittedByStoreError, message);
    return false;
}

const Dictionary& privateFile() {
    static const Dictionary attributes{{NSFilePosixPermissions, Value::integer(0600)}};
    return attributes;
}

const Dictionary& privateDirectory() {
    static const Dictionary attributes{{NSFilePosixPermissions, Value::integer(0700)}};
    return attributes;
}

} // namespace

std::shared_ptr<ABAddressBook> ABAddressBook::create(std::optional<NSError>* error) {
    return createWithPath(defaultPath(), error);
}

std::shared_ptr<ABAddressBook> ABAddressBook::createWithPath(const std::string& path,
                                                             std::optional<NSError>* error) {
    std::shared_ptr<ABAddressBook> book(new ABAddressBook(path));
    if (!book->load(error))
        return nullptr;
    return book;
}

std::string ABAddressBook::defaultPath() {
    if (!defaultPathOverride().empty())
        return defaultPathOverride();
    return Paths::join(Paths::join(Paths::applicationDataDirectory(), "Contacts"), "contacts.vcf");
}

void ABAddressBook::setDefaultPath(const std::string& path) {
    defaultPathOverride() = path;
}

std::vector<std::shared_ptr<ABPerson>> ABAddressBook::copyArrayOfAllPeople() const {
    std::vector<std::shared_ptr<ABPerson>> people;
    people.reserve(people_.size());
    for (const Entry& entry : people_)
        people.push_back(entry.person);
    return people;
}

std::shared_ptr<ABPerson> ABAddressBook::personWithRecordID(ABRecordID recordID) const {
    for (const Entry& entry : people_)
        if (entry.person->recordID() == recordID)
            return entry.person;
    return nullptr;
}

bool ABAddressBook::addRecord(const std::shared_ptr<ABRecord>& record, std::optional<NSError>* error) {
    auto person = std::dynamic_pointer_cast<ABPerson>(record);
    if (!person)
        return refuse(error, "only person records can be added");
    if (person->recordID_ != kABRecordInvalidID)
        return refuse(error, "the record is already in an address book");
    people_.push_back({adopt(person), std::nullopt});
    return true;
}

bool ABAddressBook::removeRecord(const std::shared_ptr<ABRecord>& record, std::optional<NSError>* error) {
    auto found = std::find_if(people_.begin(), people_.end(),
                              [&](const Entry& entry) { return record && entry.person == record; });
    if (found == people_.end())
        return refuse(error, "the record is not in this address book");
    if (found->key)
        ++removedKeys_[*found->key];
    found->person->recordID_ = kABRecordInvalidID;
    people_.erase(found);
    return true;
}

bool ABAddressBook::hasUnsavedChanges() const {
    if (!removedKeys_.empty())
        return true;
    return std::any_of(people_.begin(), people_.end(),
                       [](const Entry& entry) { return !entry.key || entry.person->modified_; });
}

std::shared_ptr<ABPerson> ABAddressBook::adopt(std::shared_ptr<ABPerson> person) {
    person->recordID_ = nextRecordID_++;
    person->modified_ = false;
    return person;
}

std::optional<std::string> ABAddressBook::readFile(std::optional<NSError>* error) const {
    std::optional<NSError> readError;
    std::optional<Bytes> bytes =
        NSFileManager::defaultManager().contentsAtPath(path_, VCardFile::kMaxFileSize, &readError);
    if (bytes)
        return std::string(bytes->begin(), bytes->end());
    if (readError && readError->code() == NSFileNoSuchFileError)
        return std::string();
    if (error)
        *error = readError;
    return std::nullopt;
}

bool ABAddressBook::load(std::optional<NSError>* error) {
    std::optional<std::string> text = readFile(error);
    if (!text)
        return false;
    for (Entry& entry : people_)
        entry.person->recordID_ = kABRecordInvalidID;
    people_.clear();
    removedKeys_.clear();
    for (const VCardFile::Card& card : VCardFile::parse(*text).cards)
        if (std::shared_ptr<ABPerson> person = VCardCard::personFromLines(card))
            people_.push_back({adopt(std::move(person)), VCardFile::keyOf(card)});
    return true;
}

bool ABAddressBook::revert(std::optional<NSError>* error) {
    return load(error);
}

bool ABAddressBook::save(std::optional<NSError>* error) {
    if (!hasUnsavedChanges())
        return true;
    NSFileManager& files = NSFileManager::defaultManager();
    if (!files.createDirectoryAtPath(Paths::directoryOf(path_), true, privateDirectory(), error))
        return false;
    std::optional<std::string> current = readFile(error);
    if (!current)
        return false;
    VCardFile::Contents contents = VCardFile::parse(*current);

    // Our read records by the key of the card they came from, in book order, so that of two
    // identical cards each record finds its own.
    std::map<std::string, std::vector<std::size_t>> recordsByKey;
    for (std::size_t i = people_.size(); i-- > 0;)
        if (people_[i].key)
            recordsByKey[*people_[i].key].push_back(i);
    std::map<std::string, int> removals = removedKeys_;

    std::vector<VCardFile::Card> output;
    std::vector<Entry> saved;
    for (VCardFile::Card& card : contents.cards) {
        std::string key = VCardFile::keyOf(card);
        if (auto removal = removals.find(key); removal != removals.end() && removal->second > 0) {
            --removal->second;
            continue;
        }
        std::shared_ptr<ABPerson> person;
        if (auto records = recordsByKey.find(key);
            records != recordsByKey.end() && !records->second.empty()) {
            person = people_[records->second.back()].person;
            records->second.pop_back();
            if (person->modified_)
                card = VCardCard::linesForPerson(*person);
        } else {
            person = VCardCard::personFromLines(card); // a card someone else wrote meanwhile
        }
        if (person)
            saved.push_back({person, VCardFile::keyOf(card)});
        output.push_back(std::move(card));
    }
    for (const Entry& entry : people_) {
        if (entry.key)
            continue;
        output.push_back(VCardCard::linesForPerson(*entry.person));
        saved.push_back({entry.person, VCardFile::keyOf(output.back())});
    }

    if (contents.damaged) {
        double now = std::floor(Clock::shared().wallTime());
        std::string keep = path_ + ".damaged-" + std::to_string(static_cast<long long>(now));
        if (!files.writeToFile(keep, *current, true, privateFile(), error))
            return false;
    }
    if (!files.writeToFile(path_, VCardFile::serialize(output), true, privateFile(), error))
        return false;

    // Records keep their numbers; those whose cards are gone from the file (removed by another
    // program meanwhile) leave the book.
    std::map<const ABPerson*, ABRecordID> numbers;
    for (Entry& entry : people_) {
        numbers[entry.person.get()] = entry.person->recordID_;
        entry.person->recordID_ = kABRecordInvalidID;
    }
    for (Entry& entry : saved) {
        if (auto number = numbers.find(entry.person.get()); number != numbers.end()) {
            entry.person->recordID_ = number->second;
            entry.person->modified_ = false;
        } else {
            adopt(entry.person);
        }
    }
    people_ = std::move(saved);
    removedKeys_.clear();
    return true;
}
