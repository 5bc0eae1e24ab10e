// Any bytes, as the address book's file: reading keeps cards within the bounds; the cards, written
// and read again, come back the same and undamaged; every card's person, written as a card and
// read again, writes the same card; and the text rules undo themselves.
#include "platform/addressbook/ABPerson.h"
#include "platform/addressbook/VCardCard.h"
#include "platform/addressbook/VCardFile.h"
#include "platform/addressbook/VCardText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_vcard: %s\n", what);
    std::abort();
}

void printCard(const char* label, const VCardFile::Card& card) {
    std::fprintf(stderr, "%s:\n", label);
    for (const auto& line : card)
        std::fprintf(stderr, "  [%s]\n", line.c_str());
}

void checkFileRoundTrip(const VCardFile::Contents& contents) {
    if (contents.cards.size() > VCardFile::kMaxCards)
        fail("more cards than the bound");
    const std::string written = VCardFile::serialize(contents.cards);
    const VCardFile::Contents reread = VCardFile::parse(written);
    if (reread.damaged)
        fail("written cards read back as damaged");
    if (reread.cards != contents.cards)
        fail("written cards read back as other cards");
    if (VCardFile::serialize(reread.cards) != written)
        fail("a second writing differs from the first");
}

void checkPersonRoundTrip(const VCardFile::Card& card) {
    const auto person = VCardCard::personFromLines(card);
    if (!person)
        return;
    const auto lines = VCardCard::linesForPerson(*person);
    const auto again = VCardCard::personFromLines(lines);
    if (!again)
        fail("a person's own card is no person");
    if (const auto rewritten = VCardCard::linesForPerson(*again); rewritten != lines) {
        printCard("read", card);
        printCard("written", lines);
        printCard("written again", rewritten);
        fail("a person's card, read and written again, changes");
    }
    if (VCardFile::keyOf(lines) != VCardFile::keyOf(VCardCard::linesForPerson(*again)))
        fail("the same card has two keys");
}

void checkTextRules(std::string_view text) {
    const std::string storable = VCardText::storableText(text);
    if (VCardText::storableText(storable) != storable)
        fail("storable text is not stable");
    if (VCardText::unescapeText(VCardText::escapeText(storable)) != storable)
        fail("an escaped value does not unescape to itself");
    const std::string quoted = VCardText::quoteParameterValue(storable);
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        fail("a parameter value is not in quotes");
    if (VCardText::decodeParameterValue(std::string_view(quoted).substr(1, quoted.size() - 2)) != storable)
        fail("a quoted parameter value does not decode to itself");
    const std::string folded = VCardText::foldLine(storable);
    const auto unfolded = VCardText::unfold(folded, VCardFile::kMaxLineLength);
    if (storable.find('\n') == std::string::npos && storable.find('\r') == std::string::npos &&
        (unfolded.size() != 1 || unfolded.front() != storable) && !storable.empty())
        fail("a folded line does not unfold to itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const VCardFile::Contents contents = VCardFile::parse(text);
    checkFileRoundTrip(contents);
    for (const auto& card : contents.cards) {
        for (const auto& line : card)
            (void)VCardText::parseContentLine(line);
        checkPersonRoundTrip(card);
    }
    checkTextRules(text);
    return 0;
}
