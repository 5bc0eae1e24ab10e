/*
 * Builds a list of suggestion entries, each kept with a folded key and sorted by it, and answers
 * prefix queries by binary search over those keys. fromText folds every usable line through
 * folded, which calls glib to validate, decompose, case-fold and recompose. matches folds the
 * typed prefix the same way, so both sides compare in one form. GlibText frees each glib result
 * with g_free when it goes out of scope.
 */
#include "adnet/SuggestionList.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};
using GlibText = std::unique_ptr<gchar, GFree>;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // The span runs from the first to the last non-space byte: "  bell \r" gives "bell", and a
    // line of only spaces gives an empty view.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}
} // namespace

std::optional<std::string> SuggestionList::folded(std::string_view text) {
    // Empty text folds to an empty key rather than to none; matches rejects an empty prefix before
    // it gets here.
    if (text.empty())
        return std::string();
    // With a length given, glib also refuses NUL bytes, which would cut its later calls short.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    // Decomposing first makes folding see the base letters; composing after makes one form of
    // every folded text.
    GlibText decomposed(g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFD));
    if (!decomposed)
        return std::nullopt;
    GlibText caseFolded(g_utf8_casefold(decomposed.get(), -1));
    // If case folding fails, composing is skipped and the null result is reported as none below.
    GlibText composed(caseFolded ? g_utf8_normalize(caseFolded.get(), -1, G_NORMALIZE_NFC) : nullptr);
    if (!composed)
        return std::nullopt;
    return std::string(composed.get());
}

std::optional<SuggestionList> SuggestionList::fromText(std::string_view text, std::string& problem) {
    SuggestionList list;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        // Every line is counted, blank and comment lines too, so the number reported in problem is
        // the line's position in the text.
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        auto key = folded(line);
        if (!key) {
            problem = "line " + std::to_string(lineNumber) + " is not UTF-8 text";
            return std::nullopt;
        }
        // The entry keeps the trimmed line as written; its folded key decides where it sorts.
        list.entries_.push_back({std::move(*key), std::string(line)});
    }
    if (list.entries_.empty()) {
        problem = "the list has no entries";
        return std::nullopt;
    }
    auto order = [](const Entry& a, const Entry& b) {
        return std::tie(a.key, a.text) < std::tie(b.key, b.text);
    };
    std::sort(list.entries_.begin(), list.entries_.end(), order);
    auto same = [](const Entry& a, const Entry& b) { return a.text == b.text; };
    // Equal texts have equal keys, so after the sort they sit next to each other and std::unique
    // keeps one copy. Texts that differ only in case stay as separate entries with the same key.
    list.entries_.erase(std::unique(list.entries_.begin(), list.entries_.end(), same), list.entries_.end());
    return list;
}

std::vector<std::string> SuggestionList::matches(std::string_view prefix, std::size_t limit) const {
    std::vector<std::string> found;
    if (prefix.empty() || prefix.size() > maximumPrefixLength)
        return found;
    auto key = folded(prefix);
    if (!key || key->empty())
        return found;
    // Sorted by key, the entries that begin with it follow one another from its lower bound.
    auto entry = std::lower_bound(entries_.begin(), entries_.end(), *key,
                                  [](const Entry& e, const std::string& k) { return e.key < k; });
    // The scan stops at the first key that no longer starts with the prefix, or once limit entries
    // are found; a limit of 0 yields nothing.
    for (; entry != entries_.end() && found.size() < limit && entry->key.starts_with(*key); ++entry)
        found.push_back(entry->text);
    return found;
}
