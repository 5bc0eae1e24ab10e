#include "platform/addressbook/ABPerson.h"
#include "platform/addressbook/VCardCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A card read and written again is written the same from then on, whatever it repeats: a single
// property whose first line is written as nothing (empty, the default) must not let a later line
// take its place on the next reading.
TEST(VCardCard, RereadingAWrittenCardChangesNothing) {
    const std::vector<std::vector<std::string>> repeated = {
        {"KIND:", "KIND:"},
        {"KIND:individual", "KIND:org"},
        {"NICKNAME:", "NICKNAME:Bea"},
        {"TITLE:\x01", "TITLE:Chief"},
        {"ORG:;", "ORG:Acme;Sales"},
        {"X-CLATTERBOX-ADDED:0", "X-CLATTERBOX-ADDED:1"},
        {"NOTE:", "NOTE:second"},
        {"UID:", "UID:urn:uuid:x"},
        {"PHOTO:not a picture", "PHOTO:data:image/png;base64,AAAA"},
    };
    for (const auto& lines : repeated) {
        std::vector<std::string> card = {"BEGIN:VCARD", "VERSION:4.0", "FN:Ann"};
        card.insert(card.end(), lines.begin(), lines.end());
        card.push_back("END:VCARD");
        SCOPED_TRACE(lines.front());
        const auto person = VCardCard::personFromLines(card);
        ASSERT_TRUE(person);
        const auto written = VCardCard::linesForPerson(*person);
        const auto reread = VCardCard::personFromLines(written);
        ASSERT_TRUE(reread);
        EXPECT_EQ(VCardCard::linesForPerson(*reread), written);
    }
}
