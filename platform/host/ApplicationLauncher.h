#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/host/HostOptions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What UIApplicationMain does before it hands the app to a host, in steps that tests run on
// their own.
class ApplicationLauncher {
public:
    // The Info.plist keys the launcher reads.
    static constexpr const char* kMainNibFileKey = "NSMainNibFile";
    static constexpr const char* kPrincipalClassKey = "NSPrincipalClass";

    // The arguments the host's options left over must be "-Key value" pairs (user defaults);
    // the message to report for anything else.
    static std::optional<std::string> checkArguments(const std::vector<std::string>& arguments);

    // The run's settings: with a data directory, everything the app writes moves into it (the
    // documents directory, the user defaults' file, the address book); the user defaults'
    // argument domain comes from the leftover arguments.
    static void applySettings(const HostOptions& options);

    // Makes the application (the principal class, which can only be UIApplication) and, when
    // named, its delegate; loads the main bundle's main interface file (Info.plist's
    // NSMainNibFile) with the application as File's Owner; then tells the delegate that launching
    // has finished. Class names that are null come from Info.plist or are not used. The message
    // to report when a step fails; nothing after it is done then.
    std::optional<std::string> launch(const char* principalClassName = nullptr,
                                      const char* delegateClassName = nullptr);

    // The delegate made by name and the interface file's top-level objects: on the phone the
    // launcher holds them for the whole run, and so does this.
    const std::vector<std::shared_ptr<NSObject>>& keptObjects() const { return keptObjects_; }

private:
    std::vector<std::shared_ptr<NSObject>> keptObjects_;
};
