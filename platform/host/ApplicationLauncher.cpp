#include "ApplicationLauncher.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ProcessEnvironment.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/uikit/UINib.h"

#include <filesystem>
#include <system_error>

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string absolutePath(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

// A class name given to the launcher, else the Info.plist entry; none when neither names one.
// False when the entry is there but not a string.
bool className(const char* given, const NSBundle& bundle, const char* key, std::optional<std::string>& name) {
    if (given) {
        name = given;
        return true;
    }
    const Value entry = bundle.objectForInfoDictionaryKey(key);
    if (!entry)
        return true;
    if (!entry.isString())
        return false;
    name = entry.stringValue();
    return true;
}

} // namespace

std::optional<std::string> ApplicationLauncher::checkArguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() >= 2 && argument[0] == '-' && isLetter(argument[1])) {
            if (i + 1 == arguments.size())
                return "the setting " + argument + " needs a value";
            ++i;
            continue;
        }
        if (argument.rfind("--", 0) == 0)
            return "unknown option " + argument;
        return "unexpected argument '" + argument + "' (settings are given as -Key value)";
    }
    return std::nullopt;
}

void ApplicationLauncher::applySettings(const HostOptions& options) {
    ProcessEnvironment environment = ProcessEnvironment::current();
    std::string defaultsPath = NSUserDefaults::defaultPath(environment);
    if (options.dataDirectory) {
        // Everything the app writes follows the data directory: the documents (the ad client's
        // caches) and the address book through Paths, the user defaults' file from here.
        std::string directory = absolutePath(*options.dataDirectory);
        Paths::setApplicationDataDirectory(directory);
        Paths::setDocumentsDirectory("");
        defaultsPath = Paths::join(directory, "Preferences.plist");
    }
    NSUserDefaults::setStandardUserDefaults(std::make_shared<NSUserDefaults>(
        NSUserDefaults::Options{defaultsPath, options.remainingArguments, std::move(environment)}));
}

std::optional<std::string> ApplicationLauncher::launch(const char* principalClassName,
                                                       const char* delegateClassName) {
    auto bundle = NSBundle::mainBundle();
    if (bundle->infoDictionary().empty())
        return "no bundle information: " + Paths::join(bundle->resourcePath(), "Info.plist") +
               " is missing or damaged";

    std::optional<std::string> principal;
    if (!className(principalClassName, *bundle, kPrincipalClassKey, principal))
        return std::string("Info.plist: ") + kPrincipalClassKey + " must be a string";
    // The application is the process's one UIApplication; subclasses of it are not supported.
    if (principal && *principal != "UIApplication")
        return "the principal class must be UIApplication, not '" + *principal + "'";
    auto application = UIApplication::sharedApplication();

    if (delegateClassName) {
        auto object = ClassRegistry::shared().createInstance(delegateClassName);
        if (!object)
            return std::string("no class named '") + delegateClassName + "' for the application delegate";
        auto delegate = std::dynamic_pointer_cast<UIApplicationDelegate>(object);
        if (!delegate)
            return std::string("'") + delegateClassName + "' is not an application delegate";
        keptObjects_.push_back(object);
        application->setDelegate(delegate);
    }

    const Value mainNib = bundle->objectForInfoDictionaryKey(kMainNibFileKey);
    if (mainNib) {
        if (!mainNib.isString())
            return std::string("Info.plist: ") + kMainNibFileKey + " must be a string";
        std::optional<NSError> error;
        auto nib = UINib::nibWithNibName(mainNib.stringValue(), bundle, &error);
        auto objects = nib ? nib->instantiateWithOwner(application, &error) : std::nullopt;
        if (!objects)
            return error ? error->localizedDescription().value_or("the main interface file did not load")
                         : "the main interface file did not load";
        keptObjects_.insert(keptObjects_.end(), objects->begin(), objects->end());
    }

    application->finishLaunching();
    return std::nullopt;
}
