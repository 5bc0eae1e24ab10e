// The book is saved in one atomic replacement: a save killed anywhere leaves the old book or the
// new one, every card of it.
#include "platform/addressbook/ABAddressBook.h"
#include "platform/addressbook/ABPerson.h"
#include "platform/addressbook/ABProperties.h"
#include "platform/foundation/Paths.h"
#include "tests/platform/foundation/KillMidWrite.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr int peopleInBook = 3000;

// "A" or "B" when every person of the book carries that mark and none is missing; anything else
// otherwise.
std::optional<std::string> bookMark(const std::string& path) {
    if (!KillMidWrite::contentsOf(path))
        return std::nullopt;
    auto book = ABAddressBook::createWithPath(path);
    if (!book)
        return std::string("(not readable)");
    const auto people = book->copyArrayOfAllPeople();
    if (people.size() != peopleInBook)
        return std::to_string(people.size()) + " people";
    std::string mark;
    for (const auto& person : people) {
        const std::string* note = person->copyValue(kABPersonNoteProperty).asString();
        if (!note || note->empty() || (!mark.empty() && note->substr(0, 1) != mark))
            return std::string("mixed");
        mark = note->substr(0, 1);
    }
    return mark;
}

} // namespace

TEST(AddressBookDurability, SaveKilledAnywhereLeavesAWholeBook) {
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "contacts.vcf");
    const auto save = [&](const std::string& mark) {
        auto book = ABAddressBook::createWithPath(path);
        if (!book)
            return false;
        for (const auto& person : book->copyArrayOfAllPeople())
            book->removeRecord(person);
        for (int i = 0; i < peopleInBook; ++i) {
            auto person = ABPerson::create();
            person->setValue(kABPersonFirstNameProperty, Value::string("Person " + std::to_string(i)));
            person->setValue(kABPersonNoteProperty, Value::string(mark + std::string(400, 'n')));
            book->addRecord(person);
        }
        return book->save();
    };
    EXPECT_GT(KillMidWrite::run(path, "A", "B", save, 8, [&] { return bookMark(path); }), 0);
}
