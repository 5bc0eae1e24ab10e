/*
 * Tests that RaVezContact builds a contact from a dictionary Value, writes it to the address book
 * as an organization record, reads it back by organization name and removes it again. A field is
 * taken only when its key holds the expected kind. Only records marked as the application's own
 * are removed. A failed save must leave the old record in place. The helpers build the input
 * dictionaries and flatten address-book multi-values into label/value pairs so that written
 * records compare directly with what went in. Results are checked through the fixture's log and
 * address-book lookups.
 */
#include "PhoneActionTest.h"
#include "ads/landing/RaVezContact.h"
#include "platform/addressbook/ABMultiValue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

namespace {

using RaVezContactTest = PhoneActionTest;

// Builds an address holding only street and city. It serves as both input and expected record
// value, so the two compare equal only if the address is stored unchanged.
Dictionary address(const char* street, const char* city) {
    return {{kABPersonAddressStreetKey, Value::string(street)},
            {kABPersonAddressCityKey, Value::string(city)}};
}

// Gives every field a kind the contact accepts. The note holds a semicolon, a newline and a comma,
// so the round trip must keep those characters intact.
Value fullContact() {
    return Value::dictionary({
        {"organization", Value::string("Tony's Pizza")},
        {"phonenums",
         Value::dictionary({{"work", Value::string("555-0134")}, {"fax", Value::string("555-0135")}})},
        {"emails", Value::dictionary({{"orders", Value::string("tony@pizza.example")}})},
        {"addresses", Value::dictionary({{"work", Value::dictionary(address("1 Crust Road", "Naples"))},
                                         {"depot", Value::dictionary(address("2 Oven Way", "Rome"))}})},
        {"links", Value::dictionary({{"menu", Value::string("http://pizza.example/menu")}})},
        {"note", Value::string("Open late;\nline two, with commas")},
    });
}

// Turns a multi-value into ordered (label, value) pairs; an entry without a label shows as
// "(none)". A value that is not an ABMultiValue yields an empty list, so a property stored in the
// wrong form fails the comparison instead of crashing.
std::vector<std::pair<std::string, Value>> entries(const Value& multiValue) {
    std::vector<std::pair<std::string, Value>> result;
    if (auto values = multiValue.objectAs<ABMultiValue>()) {
        for (std::size_t i = 0; i < values->count(); ++i)
            result.emplace_back(values->labelAtIndex(i).value_or("(none)"), values->valueAtIndex(i));
    }
    return result;
}

TEST_F(RaVezContactTest, FieldsComeFromTheirKeysAndOtherKindsAreIgnored) {
    auto contact = RaVezContact::create(fullContact());
    EXPECT_EQ(contact->organization(), "Tony's Pizza");
    ASSERT_TRUE(contact->phoneNumbers());
    // "fax" sorts before "work", so expecting {"work", "fax"} checks that keys keep the order of
    // fullContact rather than being sorted.
    EXPECT_EQ(contact->phoneNumbers()->keys(), (std::vector<std::string>{"work", "fax"}));
    EXPECT_EQ(contact->note(), "Open late;\nline two, with commas");
    EXPECT_FALSE(contact->imageLocation());
    EXPECT_FALSE(contact->image());

    // Each key holds a kind other than the one fullContact uses: null, a string where a dictionary
    // belongs, an array, a number and an empty image dictionary. Every one must be dropped, not
    // converted.
    auto odd = RaVezContact::create(Value::dictionary({{"organization", Value::null()},
                                                       {"phonenums", Value::string("555")},
                                                       {"emails", Value::array({Value::string("a@b")})},
                                                       {"note", Value::number(3)},
                                                       {"image", Value::dictionary({})}}));
    EXPECT_FALSE(odd->organization());
    EXPECT_FALSE(odd->phoneNumbers());
    EXPECT_FALSE(odd->emailAddresses());
    EXPECT_FALSE(odd->note());
    EXPECT_FALSE(odd->imageLocation());
    // A top-level value that is not a dictionary still yields a contact, just with no
    // organization.
    EXPECT_FALSE(RaVezContact::create(Value::string("x"))->organization());
}

TEST_F(RaVezContactTest, RecordHoldsEveryEntryLabelledWithItsKeyAndReadsBackEqual) {
    auto contact = RaVezContact::create(fullContact());
    contact->addToAddressBook();
    EXPECT_EQ(log, std::vector<std::string>{"Added contact Tony's Pizza to the address book."});

    auto records = peopleOf("Tony's Pizza");
    ASSERT_EQ(records.size(), 1u);
    const ABPerson& person = *records[0];
    // The record is written as an organization, not a person, and carries the application's
    // marking that isOurs checks.
    EXPECT_EQ(person.copyValue(kABPersonKindProperty), kABPersonKindOrganization);
    EXPECT_TRUE(isOurs(person));
    using Entries = std::vector<std::pair<std::string, Value>>;
    EXPECT_EQ(entries(person.copyValue(kABPersonPhoneProperty)),
              (Entries{{"work", Value::string("555-0134")}, {"fax", Value::string("555-0135")}}));
    EXPECT_EQ(entries(person.copyValue(kABPersonEmailProperty)),
              (Entries{{"orders", Value::string("tony@pizza.example")}}));
    EXPECT_EQ(entries(person.copyValue(kABPersonURLProperty)),
              (Entries{{"menu", Value::string("http://pizza.example/menu")}}));
    EXPECT_EQ(entries(person.copyValue(kABPersonAddressProperty)),
              (Entries{{"work", Value::dictionary(address("1 Crust Road", "Naples"))},
                       {"depot", Value::dictionary(address("2 Oven Way", "Rome"))}}));
    EXPECT_EQ(person.copyValue(kABPersonNoteProperty), Value::string("Open late;\nline two, with commas"));
    EXPECT_FALSE(person.hasImageData());

    // Looking up by name finds the record just written, and each field read back must equal the
    // original contact's.
    auto readBack = RaVezContact::createWithAddressBookEntryForOrganization("Tony's Pizza");
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->phoneNumbers(), contact->phoneNumbers());
    EXPECT_EQ(readBack->emailAddresses(), contact->emailAddresses());
    EXPECT_EQ(readBack->addresses(), contact->addresses());
    EXPECT_EQ(readBack->links(), contact->links());
    EXPECT_EQ(readBack->note(), contact->note());
    // "Tony's" is a prefix of the stored name and finds nothing, so the lookup matches the whole
    // name.
    EXPECT_FALSE(RaVezContact::createWithAddressBookEntryForOrganization("Tony's"));
}

TEST_F(RaVezContactTest, WithoutAnOrganizationNothingIsWrittenOrFetched) {
    // Has an image but no organization. The organization is what names the record, so none of the
    // calls below may write, fetch, remove or log.
    auto contact = RaVezContact::create(Value::dictionary({{"image", Value::string(url("/x.png"))}}));
    contact->addToAddressBook();
    contact->saveToAddressBook();
    EXPECT_FALSE(contact->isDownloadingImage());
    EXPECT_FALSE(contact->removeFromAddressBook());
    EXPECT_TRUE(people().empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(RaVezContactTest, RemovingTakesOnlyTheApplicationsRecords) {
    auto ours = RaVezContact::create(fullContact());
    ours->saveToAddressBook();
    {
        auto book = ABAddressBook::create();
        auto users = ABPerson::create();
        users->setValue(kABPersonKindProperty, kABPersonKindOrganization);
        users->setValue(kABPersonOrganizationProperty, Value::string("Tony's Pizza"));
        ASSERT_TRUE(book->addRecord(users));
        ASSERT_TRUE(book->save());
    }
    // Clears the save's messages so only what removal logs is checked.
    log.clear();
    EXPECT_TRUE(ours->removeFromAddressBook());
    EXPECT_EQ(log,
              std::vector<std::string>{"Address Tony's Pizza is already in the address book.  Erasing the "
                                       "old entry before adding the new one."});
    auto left = peopleOf("Tony's Pizza");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(isOurs(*left[0]));
    // The user's record with the same name stays, and a second removal reports that nothing was
    // removed.
    EXPECT_FALSE(ours->removeFromAddressBook()) << "nothing of ours left";
}

TEST_F(RaVezContactTest, APictureAlreadyThereIsNotFetchedAgain) {
    auto contact = RaVezContact::create(fullContact());
    contact->setImageLocation(url("/static/iphone/ads/micks-hardware-logo.png"));
    // With image bytes already set, adding must not fetch the image location again, so no
    // "content" request is recorded.
    contact->setImage(bytesOf("not yet decoded"));
    contact->addToAddressBook();
    EXPECT_FALSE(contact->isDownloadingImage());
    drain();
    EXPECT_EQ(recorded("content"), 0u);
    auto records = peopleOf("Tony's Pizza");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]->hasImageData()) << "bytes that do not decode are not stored";
}

TEST_F(RaVezContactTest, AFailedSaveLosesNeitherTheOldRecordNorTheFile) {
    RaVezContact::create(fullContact())->saveToAddressBook();
    auto readFile = [&] {
        std::ostringstream text;
        text << std::ifstream(bookPath()).rdbuf();
        return text.str();
    };
    const std::string before = readFile();
    log.clear();

    auto bigger = RaVezContact::create(fullContact());
    // A 64 KiB note is far larger than the 4096-byte file limit set below, so the save cannot
    // finish writing.
    bigger->setNote(std::string(64 * 1024, 'n'));
    // The file size limit makes the write fail part-way, as a full disk would (it holds for root too).
    struct sigaction ignore {
    }, previous{};
    // Ignoring SIGXFSZ makes a write past the limit return an error instead of killing the test
    // process. The previous handler is restored afterwards.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved limits can be put back with setrlimit.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    bigger->saveToAddressBook();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    // Byte-for-byte equality shows the failed save left the file exactly as the first save wrote
    // it.
    EXPECT_EQ(readFile(), before) << "the old record is removed only together with the new one's arrival";
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "Address Tony's Pizza is already in the address book.  Erasing the old entry before adding "
              "the new one.");
    // rfind with position 0 returning 0 checks that log[1] starts with the given text; the rest of
    // the error description can vary.
    EXPECT_EQ(
        log[1].rfind("Error removing old contact Tony's Pizza from the address book:  Error Domain=", 0), 0u)
        << log[1];
}

} // namespace
