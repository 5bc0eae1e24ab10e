#pragma once

#include <optional>
#include <string>

class UISearchBar;

// What a search bar tells the object that handles it. Every operation is optional: the defaults
// do nothing, and the questions answer none (not implemented, which counts as yes).
class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    // Asked before the bar takes the keyboard (becomeFirstResponder) and before it gives it up.
    virtual std::optional<bool> searchBarShouldBeginEditing(UISearchBar& /*searchBar*/) {
        return std::nullopt;
    }
    virtual void searchBarTextDidBeginEditing(UISearchBar& /*searchBar*/) {}
    virtual std::optional<bool> searchBarShouldEndEditing(UISearchBar& /*searchBar*/) { return std::nullopt; }
    virtual void searchBarTextDidEndEditing(UISearchBar& /*searchBar*/) {}
    // The text changed, by typing or by setText.
    virtual void searchBarTextDidChange(UISearchBar& /*searchBar*/, const std::string& /*searchText*/) {}
    // The keyboard's search key (return).
    virtual void searchBarSearchButtonClicked(UISearchBar& /*searchBar*/) {}
    virtual void searchBarCancelButtonClicked(UISearchBar& /*searchBar*/) {}
};
