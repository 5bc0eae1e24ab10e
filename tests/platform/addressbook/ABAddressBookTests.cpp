#include "platform/addressbook/ABAddressBook.h"
#include "platform/addressbook/ABMultiValue.h"
#include "platform/addressbook/VCardCard.h"
#include "platform/addressbook/VCardFile.h"
#include "platform/addressbook/VCardText.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

std::shared_ptr<ABMultiValue> strings(std::initializer_list<std::pair<std::string, std::string>> entries) {
    auto multiValue = ABMultiValue::createMutable(kABMultiStringPropertyType);
    for (const auto& [label, value] : entries)
        multiValue->addValueAndLabel(Value::string(value), label);
    return multiValue;
}

std::shared_ptr<ABPerson> organization(const std::string& name) {
    auto person = ABPerson::create();
    person->setValue(kABPersonKindProperty, kABPersonKindOrganization);
    person->setValue(kABPersonOrganizationProperty, Value::string(name));
    person->setValue(kABPersonAddedByApplicationProperty, Value::integer(1));
    return person;
}

// Every property of a person, for comparing a record with what was read back.
Dictionary propertiesOf(const ABPerson& person) {
    Dictionary properties;
    for (ABPropertyID property = 0; property <= kABPersonAddedByApplicationProperty; ++property) {
        Value value = person.copyValue(property);
        if (auto multiValue = value.objectAs<ABMultiValue>()) {
            Array entries;
            for (std::size_t i = 0; i < multiValue->count(); ++i)
                entries.push_back(Value::array({Value::string(multiValue->labelAtIndex(i).value_or("(none)")),
                                                multiValue->valueAtIndex(i)}));
            value = Value::array(std::move(entries));
        }
        properties.set(std::to_string(property), value);
    }
    if (person.imageData())
        properties.set("image", Value::data(*person.imageData()));
    return properties;
}

Bytes pngOfSize(int width, int height) {
    UIGraphicsBeginImageContext(CGSizeMake(width, height));
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0.2, 0.4, 0.8, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, width, height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return *UIImagePNGRepresentation(image);
}

class ABAddressBookTest : public testing::Test {
protected:
    std::string path() const { return Paths::join(directory.path(), "Contacts/contacts.vcf"); }
    std::shared_ptr<ABAddressBook> open() {
        std::optional<NSError> error;
        auto book = ABAddressBook::createWithPath(path(), &error);
        EXPECT_TRUE(book) << (error ? error->localizedDescription().value_or("") : "");
        return book;
    }
    void writeFile(const std::string& text) {
        NSFileManager::defaultManager().createDirectoryAtPath(Paths::directoryOf(path()), true);
        ASSERT_TRUE(NSFileManager::defaultManager().writeToFile(path(), text, true));
    }
    std::vector<std::string> organizations(const std::shared_ptr<ABAddressBook>& book) {
        std::vector<std::string> names;
        for (const auto& person : book->copyArrayOfAllPeople())
            names.push_back(person->copyValue(kABPersonOrganizationProperty).stringValue());
        return names;
    }

    TemporaryDirectory directory;
};

TEST_F(ABAddressBookTest, WrittenRecordsReadBackEqual) {
    auto person = organization("Smith, Jones; \"Partners\"\\ Ltd");
    person->setValue(kABPersonFirstNameProperty, Value::string("Zoë"));
    person->setValue(kABPersonLastNameProperty, Value::string("Ngũgĩ"));
    person->setValue(kABPersonPhoneProperty,
                     Value::object(strings({{"main", "+1 (555) 010-9999"}, {"fax;TYPE=x", "555,0101"}})));
    person->setValue(kABPersonEmailProperty, Value::object(strings({{"work", "info@example.com"}})));
    person->setValue(kABPersonURLProperty,
                     Value::object(strings({{"home page", "http://example.com/a?b=1,2;c"}})));
    auto addresses = ABMultiValue::createMutable(kABMultiDictionaryPropertyType);
    addresses->addValueAndLabel(
        Value::dictionary({{kABPersonAddressStreetKey, Value::string("1 Main St\nSuite 5")},
                           {kABPersonAddressCityKey, Value::string("Springfield")},
                           {kABPersonAddressStateKey, Value::string("IL")},
                           {kABPersonAddressZIPKey, Value::integer(62701)},
                           {kABPersonAddressCountryKey, Value::string("USA")},
                           {kABPersonAddressCountryCodeKey, Value::string("us")}}),
        "head \"office\"");
    addresses->addValueAndLabel(Value::dictionary({{kABPersonAddressCityKey, Value::string("東京")}}),
                                std::nullopt);
    person->setValue(kABPersonAddressProperty, Value::object(addresses));
    std::string longNote;
    for (int i = 0; i < 200; ++i)
        longNote += "Ünïcödé 東京 😀, ";
    person->setValue(kABPersonNoteProperty, Value::string(longNote + "\nEND:VCARD\n"));
    ASSERT_TRUE(person->setImageData(pngOfSize(3, 2)));

    auto book = open();
    ASSERT_TRUE(book->addRecord(person));
    EXPECT_TRUE(book->hasUnsavedChanges());
    ASSERT_TRUE(book->save());
    EXPECT_FALSE(book->hasUnsavedChanges());

    auto reread = open();
    ASSERT_EQ(reread->personCount(), 1);
    auto back = reread->copyArrayOfAllPeople()[0];
    EXPECT_EQ(propertiesOf(*back), propertiesOf(*person));
    EXPECT_EQ(back->copyValue(kABPersonAddressProperty)
                  .objectAs<ABMultiValue>()
                  ->valueAtIndex(0)[kABPersonAddressZIPKey],
              Value::string("62701"));
    EXPECT_EQ(back->uid(), person->uid());

    std::string text;
    for (const std::string& line : VCardText::unfold(readWholeFile(path()), 1 << 20))
        text += line + "\r\n";
    EXPECT_NE(text.find("KIND:org\r\n"), std::string::npos);
    EXPECT_NE(text.find("X-CLATTERBOX-ADDED:1\r\n"), std::string::npos);
    EXPECT_NE(text.find("PHOTO:data:image/png;base64,"), std::string::npos);
    EXPECT_NE(
        text.find("ADR;TYPE=\"head ^'office^'\";X-COUNTRY-CODE=\"us\":;;1 Main St\\nSuite 5;Springfield;IL;"
                  "62701;USA\r\n"),
        std::string::npos);
}

TEST_F(ABAddressBookTest, ServerTextCannotAddCardsOrProperties) {
    const std::string attacks[] = {
        "Evil\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:Injected\r\nEND:VCARD",
        "Evil\nX-CLATTERBOX-ADDED:1",
        "Evil\rTEL:666",
        "Evil;TYPE=x:y",
        "Evil\":\"",
        "Evil^n\"\n:URL:http://bad",
    };
    auto book = open();
    for (const std::string& attack : attacks) {
        auto person = ABPerson::create();
        person->setValue(kABPersonOrganizationProperty, Value::string(attack));
        person->setValue(kABPersonNoteProperty, Value::string(attack));
        person->setValue(kABPersonPhoneProperty, Value::object(strings({{attack, attack}})));
        auto addresses = ABMultiValue::createMutable(kABMultiDictionaryPropertyType);
        addresses->addValueAndLabel(
            Value::dictionary({{kABPersonAddressStreetKey, Value::string(attack)},
                               {kABPersonAddressCountryCodeKey, Value::string(attack)}}),
            attack);
        person->setValue(kABPersonAddressProperty, Value::object(addresses));
        ASSERT_TRUE(book->addRecord(person));
    }
    ASSERT_TRUE(book->save());

    auto reread = open();
    ASSERT_EQ(reread->personCount(), static_cast<long>(std::size(attacks)));
    auto people = reread->copyArrayOfAllPeople();
    auto written = book->copyArrayOfAllPeople();
    for (std::size_t i = 0; i < people.size(); ++i) {
        EXPECT_EQ(propertiesOf(*people[i]), propertiesOf(*written[i]));
        EXPECT_TRUE(people[i]->copyValue(kABPersonAddedByApplicationProperty).isAbsent());
        EXPECT_EQ(people[i]->copyValue(kABPersonPhoneProperty).objectAs<ABMultiValue>()->count(), 1u);
        EXPECT_EQ(people[i]->copyValue(kABPersonAddressProperty).objectAs<ABMultiValue>()->count(), 1u);
    }
    // Every physical line of the file is one of ours: folded, or a property this code writes.
    VCardFile::Contents contents = VCardFile::parse(readWholeFile(path()));
    EXPECT_FALSE(contents.damaged);
    EXPECT_EQ(contents.cards.size(), std::size(attacks));
}

TEST_F(ABAddressBookTest, ValuesOfTheWrongTypeAreRefused) {
    auto person = ABPerson::create();
    std::optional<NSError> error;
    EXPECT_FALSE(person->setValue(kABPersonOrganizationProperty, Value::integer(3), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ABAddressBookErrorDomain);
    EXPECT_EQ(error->code(), kABOperationNotPermittedByStoreError);
    EXPECT_FALSE(person->setValue(kABPersonPhoneProperty, Value::string("555")));
    EXPECT_FALSE(person->setValue(kABPersonAddressProperty, Value::object(strings({{"a", "b"}}))));
    EXPECT_FALSE(person->setValue(999, Value::string("x")));
    EXPECT_FALSE(person->setValue(kABPersonKindProperty, Value::integer(7)));
    EXPECT_FALSE(ABMultiValue::createMutable(kABMultiStringPropertyType)
                     ->addValueAndLabel(Value::dictionary({}), std::string("x")));
    EXPECT_FALSE(ABMultiValue::createMutable(kABMultiDictionaryPropertyType)
                     ->addValueAndLabel(Value::dictionary({{"Street", Value::array({})}}), std::string("x")));
    EXPECT_TRUE(person->copyValue(kABPersonOrganizationProperty).isAbsent());

    // A record keeps its own copy of a multi-value.
    auto phones = strings({{"work", "1"}});
    ASSERT_TRUE(person->setValue(kABPersonPhoneProperty, Value::object(phones)));
    phones->addValueAndLabel(Value::string("2"), std::string("home"));
    EXPECT_EQ(person->copyValue(kABPersonPhoneProperty).objectAs<ABMultiValue>()->count(), 1u);
}

TEST_F(ABAddressBookTest, PicturesAreDecodedAndStoredAsPNG) {
    auto person = ABPerson::create();
    std::optional<NSError> error;
    EXPECT_FALSE(person->setImageData(bytesOf("<svg xmlns='http://www.w3.org/2000/svg'/>"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kABInvalidImageDataError);
    Bytes png = pngOfSize(4, 4);
    Bytes truncated(png.begin(), png.end() - 12);
    EXPECT_FALSE(person->setImageData(truncated));
    EXPECT_FALSE(person->hasImageData());

    ASSERT_TRUE(person->setImageData(png));
    auto stored = person->imageData();
    ASSERT_TRUE(stored);
    auto image = UIImage::imageWithData(*stored);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 4);
    // An undecodable picture leaves the one there.
    EXPECT_FALSE(person->setImageData(bytesOf("garbage")));
    EXPECT_EQ(person->imageData(), stored);
}

TEST_F(ABAddressBookTest, RemovalAndAdditionLandInOneSave) {
    auto book = open();
    book->addRecord(organization("Acme"));
    auto user = ABPerson::create();
    user->setValue(kABPersonKindProperty, kABPersonKindOrganization);
    user->setValue(kABPersonOrganizationProperty, Value::string("Acme"));
    book->addRecord(user);
    book->addRecord(organization("Other"));
    ASSERT_TRUE(book->save());

    auto second = open();
    for (const auto& person : second->copyArrayOfAllPeople()) {
        if (person->copyValue(kABPersonOrganizationProperty) == Value::string("Acme") &&
            person->copyValue(kABPersonAddedByApplicationProperty).integerValue() == 1) {
            ASSERT_TRUE(second->removeRecord(person));
        }
    }
    ASSERT_TRUE(second->addRecord(organization("Acme")));
    ASSERT_TRUE(second->save());

    auto third = open();
    EXPECT_EQ(organizations(third), (std::vector<std::string>{"Acme", "Other", "Acme"}));
    auto people = third->copyArrayOfAllPeople();
    EXPECT_TRUE(
        people[0]->copyValue(kABPersonAddedByApplicationProperty).isAbsent()); // the user's record stays
    EXPECT_EQ(people[2]->copyValue(kABPersonAddedByApplicationProperty), Value::integer(1));

    // Removing a record the book does not hold is refused.
    std::optional<NSError> error;
    EXPECT_FALSE(third->removeRecord(ABPerson::create(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kABOperationNotPermittedByStoreError);
    EXPECT_FALSE(third->addRecord(people[0]));
}

TEST_F(ABAddressBookTest, AFailedSaveKeepsTheOldFileAndThePendingChanges) {
    auto book = open();
    book->addRecord(organization("Old"));
    ASSERT_TRUE(book->save());
    std::string before = readWholeFile(path());

    auto next = open();
    next->removeRecord(next->copyArrayOfAllPeople()[0]);
    auto big = organization("New");
    big->setValue(kABPersonNoteProperty, Value::string(std::string(64 * 1024, 'n')));
    next->addRecord(big);

    // The file size limit makes the write fail part-way, as a full disk would (it holds for root too).
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    std::optional<NSError> error;
    bool saved_ok = next->save(&error);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved_ok);
    EXPECT_TRUE(error);
    EXPECT_EQ(readWholeFile(path()), before);
    EXPECT_EQ(*NSFileManager::defaultManager().contentsOfDirectoryAtPath(Paths::directoryOf(path())),
              std::vector<std::string>{"contacts.vcf"}); // no temporary file left behind
    EXPECT_TRUE(next->hasUnsavedChanges());

    ASSERT_TRUE(next->save());
    EXPECT_EQ(organizations(open()), std::vector<std::string>{"New"});
}

TEST_F(ABAddressBookTest, FileAndDirectoriesArePrivate) {
    auto book = open();
    book->addRecord(organization("Acme"));
    ASSERT_TRUE(book->save());
    struct stat file {
    }, folder{};
    ASSERT_EQ(stat(path().c_str(), &file), 0);
    ASSERT_EQ(stat(Paths::directoryOf(path()).c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

TEST_F(ABAddressBookTest, DefaultPathIsInTheApplicationDataDirectory) {
    EXPECT_EQ(ABAddressBook::defaultPath(),
              Paths::join(Paths::applicationDataDirectory(), "Contacts/contacts.vcf"));
    ABAddressBook::setDefaultPath(path());
    auto book = ABAddressBook::create();
    ABAddressBook::setDefaultPath("");
    ASSERT_TRUE(book);
    EXPECT_EQ(book->path(), path());
}

TEST_F(ABAddressBookTest, DamagedFilesKeepWhatParses) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> organizations;
    };
    const std::string good = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Good\r\nORG:Good\r\nEND:VCARD\r\n";
    const Case cases[] = {
        {"empty", "", {}},
        {"garbage", "\x00\xff\xfe garbage\n;;;:::\n", {}},
        {"truncated last card", good + "BEGIN:VCARD\r\nVERSION:4.0\r\nORG:Cut", {"Good"}},
        {"unfinished card before a good one", "BEGIN:VCARD\r\nORG:Lost\r\n" + good, {"Good"}},
        {"END without BEGIN", "END:VCARD\r\n" + good, {"Good"}},
        {"nested calendar",
         "BEGIN:VCARD\r\nORG:Bad\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCARD\r\n" + good,
         {"Good"}},
        {"broken line inside",
         "BEGIN:VCARD\r\nORG:Kept\r\nthis is not a property\r\nEND:VCARD\r\n",
         {"Kept"}},
        {"overlong line left out",
         "BEGIN:VCARD\r\nORG:Long\r\nNOTE:" + std::string(VCardFile::kMaxLineLength + 10, 'x') +
             "\r\nEND:VCARD\r\n" + good,
         {"Long", "Good"}},
        {"group card", "BEGIN:VCARD\r\nKIND:group\r\nFN:Friends\r\nEND:VCARD\r\n" + good, {"Good"}},
        {"bad photo", "BEGIN:VCARD\r\nORG:P\r\nPHOTO:data:image/png;base64,@@@\r\nEND:VCARD\r\n", {"P"}},
        {"older version",
         "BEGIN:VCARD\nVERSION:3.0\nORG:Three;Sales\nTEL;WORK;VOICE:555\nEND:VCARD\n",
         {"Three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.text);
        auto book = open();
        ASSERT_TRUE(book);
        EXPECT_EQ(organizations(book), c.organizations);
    }
    auto older = open()->copyArrayOfAllPeople()[0];
    EXPECT_EQ(older->copyValue(kABPersonDepartmentProperty), Value::string("Sales"));
    EXPECT_EQ(*older->copyValue(kABPersonPhoneProperty).objectAs<ABMultiValue>()->labelAtIndex(0),
              "WORK,VOICE");

    // A file that is not a regular file, or too large, is not a book.
    std::optional<NSError> error;
    NSFileManager::defaultManager().removeItemAtPath(path());
    NSFileManager::defaultManager().createDirectoryAtPath(path(), true);
    EXPECT_FALSE(ABAddressBook::createWithPath(path(), &error));
    EXPECT_TRUE(error);
}

TEST_F(ABAddressBookTest, MangledFilesNeverBreakTheReader) {
    auto person = organization("Acme; Ünïcödé");
    person->setValue(kABPersonPhoneProperty,
                     Value::object(strings({{"work", "555"}, {"home \"x\"", "556"}})));
    person->setValue(kABPersonNoteProperty, Value::string(std::string(300, 'n') + "\nline"));
    person->setImageData(pngOfSize(2, 2));
    auto book = open();
    book->addRecord(person);
    ASSERT_TRUE(book->save());
    const std::string original = readWholeFile(path());
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string mangled = original;
        for (int edit = 0; edit < 1 + round % 5; ++edit) {
            std::size_t at = random() % mangled.size();
            switch (random() % 3) {
            case 0:
                mangled[at] = static_cast<char>(random());
                break;
            case 1:
                mangled.erase(at, random() % 40);
                break;
            default:
                mangled.insert(at, std::string(1 + random() % 3, "\r\n;:\\\",^="[random() % 9]));
            }
            if (mangled.empty())
                break;
        }
        for (const VCardFile::Card& card : VCardFile::parse(mangled).cards)
            VCardCard::personFromLines(card);
        if (round % 100 == 0) {
            writeFile(mangled);
            auto reread = open();
            ASSERT_TRUE(reread);
            EXPECT_LE(reread->personCount(), 1);
            reread->addRecord(organization("Next"));
            EXPECT_TRUE(reread->save());
        }
    }
}

TEST_F(ABAddressBookTest, RewritingADamagedFileKeepsItsBytesBeside) {
    const std::string damaged =
        "BEGIN:VCARD\r\nORG:Lost\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nORG:Good\r\nEND:VCARD\r\n";
    writeFile(damaged);
    auto book = open();
    book->addRecord(organization("New"));
    ASSERT_TRUE(book->save());
    EXPECT_EQ(organizations(open()), (std::vector<std::string>{"Good", "New"}));
    auto names = *NSFileManager::defaultManager().contentsOfDirectoryAtPath(Paths::directoryOf(path()));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("contacts.vcf.damaged-", 0), 0u);
    EXPECT_EQ(readWholeFile(Paths::join(Paths::directoryOf(path()), names[1])), damaged);
}

TEST_F(ABAddressBookTest, ASaveKeepsWhatOthersWroteMeanwhile) {
    const std::string theirs = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nN:Lee;Ann;;;\r\nBDAY:19800101\r\n"
                               "item1.X-SOCIAL:ann\r\nEND:VCARD\r\n";
    writeFile(theirs);
    auto book = open();
    auto ann = book->copyArrayOfAllPeople()[0];
    ann->setValue(kABPersonNoteProperty, Value::string("met at work"));
    book->addRecord(organization("Acme"));

    // Another program adds a card and leaves Ann's as it was.
    writeFile(readWholeFile(path()) + "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob\r\nORG:Bob Co\r\nEND:VCARD\r\n");
    ASSERT_TRUE(book->save());
    EXPECT_EQ(book->personCount(), 3);

    std::string text = readWholeFile(path());
    EXPECT_NE(text.find("BDAY:19800101\r\n"), std::string::npos);
    EXPECT_NE(text.find("item1.X-SOCIAL:ann\r\n"), std::string::npos);
    auto reread = open();
    EXPECT_EQ(organizations(reread), (std::vector<std::string>{"", "Bob Co", "Acme"}));
    EXPECT_EQ(reread->copyArrayOfAllPeople()[0]->copyValue(kABPersonNoteProperty),
              Value::string("met at work"));
    EXPECT_EQ(reread->copyArrayOfAllPeople()[0]->copyValue(kABPersonFirstNameProperty), Value::string("Ann"));
}

TEST_F(ABAddressBookTest, MarkerIsOnlyOnRecordsThatCarryIt) {
    writeFile("BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nORG:Mine\r\nX-CLATTERBOX-ADDED:1\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nORG:User\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nORG:Person\r\nX-CLATTERBOX-ADDED:0\r\nEND:VCARD\r\n");
    auto people = open()->copyArrayOfAllPeople();
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0]->copyValue(kABPersonAddedByApplicationProperty), Value::integer(1));
    EXPECT_EQ(people[0]->copyValue(kABPersonKindProperty), kABPersonKindOrganization);
    EXPECT_TRUE(people[1]->copyValue(kABPersonAddedByApplicationProperty).isAbsent());
    EXPECT_TRUE(people[2]->copyValue(kABPersonAddedByApplicationProperty).isAbsent());
    EXPECT_TRUE(people[2]->copyValue(kABPersonKindProperty).isAbsent());
}

} // namespace
