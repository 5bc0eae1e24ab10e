#pragma once

#include <optional>
#include <string>

// The browser's profile lives in a fresh directory under the temporary directory, named
// "clatterbox-browser-XXXXXX", and is removed when the browser ends. An app that is killed
// outright cannot remove it, so each directory records which process made it (its pid, its start
// time, so a reused pid does not pass for its owner, and the pid namespace the pid belongs to), and the next
// browser to start removes the directories whose maker is gone.
namespace BrowserProfileDirectory {

// Creates a new profile directory (mode 0700) in `parent` and records this process as its owner;
// nullopt, with `error` saying why, when it cannot.
std::optional<std::string> create(const std::string& parent, std::string& error);

// Removes this user's profile directories in `parent` whose owner has ended. Directories of live
// processes, of other users, ones without a readable owner record (perhaps being made right now)
// and anything that is not a plain directory are left alone. Returns how many were removed.
int removeAbandoned(const std::string& parent);

} // namespace BrowserProfileDirectory
