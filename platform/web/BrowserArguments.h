#pragma once

#include <string>
#include <vector>

// The browser's command line: its standard flags, then the caller's. Two things are decided here
// rather than by each caller:
//
// - Where the browser cannot have its sandbox (it refuses to start one as root), its compositor and
//   its network service run inside the browser's own process: each costs a process's worth of
//   memory, and without the sandbox it isolates nothing. Renderers stay processes of their own, so
//   a page that crashes takes only its renderer along, and they are still forked from the zygote:
//   starting each from scratch makes a tap wait about twice as long for the page's first picture.
//   Sandboxed, the process model is the browser's own.
// - The browser keeps only the last of a repeated switch, so every "--enable-features=" and every
//   "--disable-features=" given (ours and the caller's) become one switch each, in the order the
//   features came, where the first of them stood.
namespace BrowserArguments {

struct Launch {
    std::string executable;
    std::string profileDirectory;
    bool sandboxed = true;
    // Added after the standard flags.
    std::vector<std::string> extraArguments;
};

// argv[0] first.
std::vector<std::string> commandLine(const Launch& launch);

} // namespace BrowserArguments
