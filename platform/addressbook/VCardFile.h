#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The book file: a sequence of vCards. Reading keeps every card that is complete and within the
// bounds and skips the rest; writing folds every line.
class VCardFile {
public:
    static constexpr std::size_t kMaxFileSize = 64 * 1024 * 1024;
    static constexpr std::size_t kMaxCards = 20000;
    // Room for the largest picture a person keeps, base64-encoded on one logical line.
    static constexpr std::size_t kMaxLineLength = 12 * 1024 * 1024;

    using Card = std::vector<std::string>; // logical lines, BEGIN:VCARD to END:VCARD

    struct Contents {
        std::vector<Card> cards;
        // Something was skipped: a card without its end, a line too long or not a content line,
        // text outside any card, cards past the bound.
        bool damaged = false;
    };

    static Contents parse(std::string_view text);
    static std::string serialize(const std::vector<Card>& cards);

    // The identity of a card's contents, used to find a card again in a newer version of the file.
    static std::string keyOf(const Card& card);
};
