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
// absolute path, as the base-directory rules require), by default ~/.local/share/clatterbox, unless
// the command line names another one for the run. Everything the app writes lives in it: the
// documents directory is its "Documents" folder (unless a test names another one), user defaults
// keep their file beside that, the address book its own folder.
class Paths {
public:
    // The default data directory of that environment; the run's setting does not change it.
    static std::string applicationDataDirectory(const ProcessEnvironment& environment);
    // The run's data directory: the one set with setApplicationDataDirectory, else the default of
    // the process's environment.
    static std::string applicationDataDirectory();
    // Replaces the data directory for the rest of the run; "" goes back to the default. A relative
    // path is taken from the current directory at the time of the call.
    static void setApplicationDataDirectory(const std::string& path);

    // The documents directory set with setDocumentsDirectory, else the data directory's
    // "Documents" folder.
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
