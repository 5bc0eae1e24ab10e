#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The texts a search ad suggests while the user types, read from a text file with one entry a
// line (blank lines and lines starting with "#" are skipped, surrounding spaces trimmed).
//
// An entry matches a typed prefix without regard to case: both are compared in Unicode's
// case-folded, composed form, so "STRASSE" finds "Straßenbahn bell", "ÉCL" finds "Éclat de rire"
// and an "é" typed as "e" plus a combining accent finds the composed one. A prefix matches whole
// characters only, because both sides are valid UTF-8.
// Read-only once made, so the server's threads share it without a lock.
class SuggestionList {
public:
    // Most suggestions in one answer: a screenful above the keyboard and one more when scrolled.
    static constexpr std::size_t maximumSuggestions = 10;
    // No entry is anywhere near this long; longer text is not worth folding.
    static constexpr std::size_t maximumPrefixLength = 256;

    // None with the reason in `problem` when a line is not UTF-8 or the list has no entry.
    static std::optional<SuggestionList> fromText(std::string_view text, std::string& problem);

    // The entries that begin with `prefix`, at most `limit`, ordered by their folded form (then
    // as written). None for an empty prefix, one longer than maximumPrefixLength bytes, or one
    // that is not valid UTF-8 (a NUL byte included).
    std::vector<std::string> matches(std::string_view prefix, std::size_t limit = maximumSuggestions) const;

    std::size_t size() const { return entries_.size(); }

    // The text case-folded and composed; none when it is not valid UTF-8 or holds a NUL byte.
    static std::optional<std::string> folded(std::string_view text);

private:
    struct Entry {
        std::string key; // folded
        std::string text;
    };

    SuggestionList() = default;

    std::vector<Entry> entries_; // sorted by key, then text
};
