#include "UIApplicationMain.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/Paths.h"
#include "platform/host/ApplicationLauncher.h"
#include "platform/host/Host.h"
#include "platform/host/HostKeyResponder.h"
#include "platform/host/HostOptions.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UINib.h"
#include "platform/web/ChromiumWebEngine.h"
#include "platform/web/WebEngine.h"

#include <iostream>
#include <string_view>

namespace {

constexpr int kLaunchFailed = 1;
constexpr int kBadCommandLine = 2;

void printUsage(const std::string& program) {
    std::cout << "usage: " << program << " [options] [-Key value ...]\n\n"
              << "Options:\n"
              << HostOptions::usage() << "  --help              show this help and exit\n\n"
              << "Each -Key value pair sets the user default Key for this run only, for example\n"
              << "  -AppleLanguages '(de, en)'\n"
              << "\n"
              << "Settings (user defaults, kept in Preferences.plist in the data directory):\n"
              << "  RaVezAdServerHost, RaVezContentHost   the ad network (default 127.0.0.1:8470)\n"
              << "  RaVezStoreHost, RaVezStoreHost2 to RaVezStoreHost4, RaVezAffiliateClickHost\n"
              << "                      the store hosts and the affiliate click host that store links\n"
              << "                      are recognised by and rebuilt on\n"
              << "  SimulatedLocation   a position (52.52,13.405) or 'denied'\n"
              << "  HTTPProxy           a proxy (proxy variables from the environment are ignored)\n"
              << "  AppleLanguages, AppleLocale   default from LANGUAGE, LC_ALL, LC_MESSAGES, LANG\n"
              << "\n"
              << "Files and environment:\n"
              << "  $XDG_DATA_HOME/clatterbox (default ~/.local/share/clatterbox) is the data\n"
              << "  directory: documents, caches, settings and the address book, all the app writes.\n"
              << "  The bundle (interface files, sounds) is 'resources' beside the program, or\n"
              << "  ../share/clatterbox/resources from its folder when installed.\n"
              << "  Landing pages are shown by /usr/lib/chromium/chromium-headless-shell, with a\n"
              << "  fresh profile under $TMPDIR, removed at exit; CLATTERBOX_BROWSER_LOG=FILE keeps\n"
              << "  the browser's output. Without DISPLAY or WAYLAND_DISPLAY the app runs headless.\n"
              << "  Keys: 1 to 0, q to p, a and s play the sounds; Escape leaves a landing page.\n"
              << "\n"
              << "Exit status: 0 after a run, 1 when the app cannot be launched, 2 for a bad command line.\n";
}

int badCommandLine(const std::string& program, const std::string& message) {
    std::cerr << program << ": " << NSLogEscape(message) << "\nTry '" << program << " --help'." << std::endl;
    return kBadCommandLine;
}

} // namespace

int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName) {
    std::string program =
        argc > 0 && argv && argv[0] && *argv[0] ? Paths::lastComponent(argv[0]) : "clatterbox";
    for (int i = 1; i < argc && argv[i]; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            printUsage(program);
            return 0;
        }
    }

    auto parsed = HostOptions::parse(argc, argv);
    if (auto* error = std::get_if<std::string>(&parsed))
        return badCommandLine(program, *error);
    HostOptions options = std::move(std::get<HostOptions>(parsed));
    if (auto error = ApplicationLauncher::checkArguments(options.remainingArguments))
        return badCommandLine(program, *error);

    ApplicationLauncher::applySettings(options);
    // The browser itself starts only when the first web view is made.
    if (options.webEngine == WebEngineChoice::Browser)
        WebEngine::setShared(ChromiumWebEngine::create());
    registerUIKitClasses();
    UINib::installViewControllerNibLoader();

    ApplicationLauncher launcher;
    if (auto error = launcher.launch(principalClassName, delegateClassName)) {
        std::cerr << program << ": " << NSLogEscape(*error) << std::endl;
        return kLaunchFailed;
    }

    auto scene = std::make_shared<UIApplicationScene>();
    scene->setKeyHandler([](const std::string& key) { HostKeyResponder::deliverToKeyWindow(key); });
    auto created = Host::create(options, scene);
    if (auto* error = std::get_if<std::string>(&created))
        return badCommandLine(program, *error);
    int status = std::get<std::unique_ptr<Host>>(created)->run();
    // Ends the browser (and removes its profile) now rather than among the static destructors.
    WebEngine::setShared(nullptr);
    return status;
}
