#pragma once

#include "ProcessEnvironment.h"

#include <string>
#include <string_view>
#include <vector>

enum NSSearchPathDirectory { NSDocumentDirectory = 9 };
enum NSSearchPathDomainMask { NSUserDomainMask = 1 };

// Where the application keeps its files, and the path arithmetic the system does on them.
//
// The application's data directory is $XDG_DATA_HOME/clatterbox (XDG_DATA_HOME only when it is an
// absolute path, as the base-directory rules require), by default ~/.local/share/clatterbox. The
// documents directory is its "Documents" folder unless the command line (or a test) names another
// one; user defaults keep their file in the data directory, beside it.
class Paths {
public:
    static std::string applicationDataDirectory(const ProcessEnvironment& environment);
    static std::string applicationDataDirectory();

    static std::string documentsDirectory();
    // Replaces the documents directory for the rest of the run; "" goes back to the default. A
    // relative path is taken from the current directory at the time of the call.
    static void setDocumentsDirectory(const std::string& path);
    static std::string defaultDocumentsDirectory(const ProcessEnvironment& environment);

    // stringByAppendingPathComponent: one "/" between the two, none doubled.
    static std::string join(std::string_view directory, std::string_view component);
    // stringByDeletingLastPathComponent: "/a/b" gives "/a", "/a" gives "/", "a" gives "".
    static std::string directoryOf(std::string_view path);
    // lastPathComponent: "/a/b/" gives "b".
    static std::string lastComponent(std::string_view path);

    // True when the name can be used as one file name inside a directory and stay there: not
    // empty, not "." or "..", and without "/" or NUL. Callers that make file names from outside
    // text (server data, settings) check them with this before joining.
    static bool isPlainFileName(std::string_view name);
};

// The user's documents directory as a one-element list (the user domain is the only one). The
// paths are always absolute, so tilde expansion has nothing to do.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains,
                                                             bool expandTilde);
