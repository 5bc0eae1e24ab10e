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
              << "  -AppleLanguages '(de, en)'\n";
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
