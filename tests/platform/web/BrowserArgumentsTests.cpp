/*
 * Checks that BrowserArguments::commandLine always emits the same leading flags, then the
 * no-sandbox helpers only when unsandboxed, then the caller's flags. Repeated --enable-features or
 * --disable-features switches are merged into one. Each table case lists only what is expected
 * after the leading flags, and the loop prefixes those flags before comparing.
 */
#include "platform/web/BrowserArguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// Starts with the executable itself, and carries the profile directory as --user-data-dir. Both
// match the "/b" and "/p" passed to every call below.
const Arguments standardFlags = {"/b",
                                 "--headless=new",
                                 "--disable-gpu",
                                 "--disable-quic",
                                 "--no-first-run",
                                 "--disable-background-networking",
                                 "--disable-component-update",
                                 "--disable-sync",
                                 "--user-data-dir=/p",
                                 "--remote-debugging-pipe"};

// Takes `first` by value, so the caller's vector is left unchanged and the appended copy is
// returned.
Arguments concatenated(Arguments first, const Arguments& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

TEST(BrowserArguments, SandboxDecidesTheProcessModelAndRepeatedFeatureSwitchesBecomeOne) {
    const Arguments unsandboxedHelpers = {"--no-sandbox", "--in-process-gpu"};
    struct Case {
        const char* what;
        bool sandboxed;
        Arguments extra;
        Arguments expectedAfterStandardFlags;
    };
    // The third case shows the merging. Our NetworkServiceInProcess2 switch comes before the
    // caller's flags, so "A,B" is appended to it and --mute-audio follows. In the fourth case the
    // empty --disable-features= adds nothing, and "C" joins the first switch.
    const Case cases[] = {
        {"sandboxed: the browser's own process model, the caller's flags in order",
         true,
         {"--lang=fr", "--x"},
         {"--lang=fr", "--x"}},
        {"unsandboxed: no helpers that only a sandbox needs",
         false,
         {"--lang=fr"},
         concatenated(unsandboxedHelpers, {"--enable-features=NetworkServiceInProcess2", "--lang=fr"})},
        {"the caller's features join ours where ours stood",
         false,
         {"--mute-audio", "--enable-features=A,B"},
         concatenated(unsandboxedHelpers,
                      {"--enable-features=NetworkServiceInProcess2,A,B", "--mute-audio"})},
        {"every disabled feature is kept, in the order given",
         true,
         {"--disable-features=A,B", "--hide-scrollbars", "--disable-features=C", "--disable-features="},
         {"--disable-features=A,B,C", "--hide-scrollbars"}},
        {"enabled and disabled features stay apart",
         true,
         {"--enable-features=A", "--disable-features=B", "--enable-features=C"},
         {"--enable-features=A,C", "--disable-features=B"}},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BrowserArguments::commandLine({.executable = "/b",
                                                 .profileDirectory = "/p",
                                                 .sandboxed = c.sandboxed,
                                                 .extraArguments = c.extra}),
                  concatenated(standardFlags, c.expectedAfterStandardFlags));
    }
}
