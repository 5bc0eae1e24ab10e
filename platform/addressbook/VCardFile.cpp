#include "platform/addressbook/VCardFile.h"

#include "platform/addressbook/VCardCard.h"
#include "platform/addressbook/VCardText.h"
#include "platform/foundation/NSStringUtilities.h"

#include <optional>

namespace {

// "BEGIN" or "END" when the line is that property, with its value in `kind`.
std::optional<std::string> cardBoundary(std::string_view line, std::string& kind) {
    std::optional<VCardText::ContentLine> parsed = VCardText::parseContentLine(line);
    if (!parsed || (parsed->name != "BEGIN" && parsed->name != "END"))
        return std::nullopt;
    kind = lowercaseASCIIString(stringByTrimmingWhitespaceAndNewlines(parsed->value));
    return parsed->name;
}

} // namespace

VCardFile::Contents VCardFile::parse(std::string_view text) {
    Contents contents;
    if (text.size() > kMaxFileSize) {
        contents.damaged = true;
        return contents;
    }
    std::size_t dropped = 0;
    std::vector<std::string> lines = VCardText::unfold(text, kMaxLineLength, &dropped);
    // A line dropped for its length inside a card leaves the card incomplete; it is found again
    // by the card's own checks only if we know it happened, so any drop counts as damage.
    contents.damaged = dropped > 0;
    std::optional<Card> current;
    for (std::string& line : lines) {
        std::string kind;
        std::optional<std::string> boundary = cardBoundary(line, kind);
        if (boundary && *boundary == "BEGIN") {
            if (current || kind != "vcard")
                contents.damaged = true; // an unfinished card, or something nested in one
            current.reset();
            if (kind == "vcard")
                current = Card{"BEGIN:VCARD"};
            continue;
        }
        if (boundary && *boundary == "END") {
            if (current && kind == "vcard") {
                current->push_back("END:VCARD");
                if (contents.cards.size() < kMaxCards)
                    contents.cards.push_back(std::move(*current));
                else
                    contents.damaged = true;
            } else {
                contents.damaged = true;
            }
            current.reset();
            continue;
        }
        if (!current || current->size() >= VCardCard::kMaxLines || !VCardText::parseContentLine(line)) {
            contents.damaged = true;
            if (current && current->size() >= VCardCard::kMaxLines)
                current.reset();
            continue;
        }
        current->push_back(std::move(line));
    }
    if (current)
        contents.damaged = true;
    return contents;
}

std::string VCardFile::serialize(const std::vector<Card>& cards) {
    std::string text;
    for (const Card& card : cards)
        for (const std::string& line : card)
            text += VCardText::foldLine(line);
    return text;
}

std::string VCardFile::keyOf(const Card& card) {
    std::string key;
    for (const std::string& line : card) {
        key += line;
        key += '\n';
    }
    return key;
}
