#pragma once

#include "NSObject.h"
#include "Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// A bundle: a directory of resources (sounds, interface files) with an information dictionary,
// read from "Info.plist" in that directory.
//
// The main bundle's resources are in the directory the app's main names, by default a
// "resources" directory beside the executable (the build tree) or, for a program installed in a
// prefix's bin/, the prefix's share/clatterbox/resources. Resource names are plain names: a name or type
// that holds "/", or a subdirectory with ".." or an absolute path, finds nothing, so a lookup can
// never leave the resource directory.
class NSBundle : public NSObject {
public:
    // CFBundleGetMainBundle / mainBundle.
    static std::shared_ptr<NSBundle> mainBundle();
    // Replaces the main bundle (the app's main, tests); null goes back to the default.
    static void setMainBundle(std::shared_ptr<NSBundle> bundle);
    // resourcePathForExecutable of the running executable (found through /proc/self/exe).
    static std::string defaultResourcePath();
    // The bundle of a program at `executablePath`: "resources" beside it when that holds an
    // Info.plist, else "../share/clatterbox/resources" from its folder when that does, else the
    // one beside it (which then finds nothing, so the app says what is missing).
    static std::string resourcePathForExecutable(std::string_view executablePath);

    explicit NSBundle(std::string resourcePath);

    std::string className() const override { return "NSBundle"; }

    const std::string& resourcePath() const { return resourcePath_; }

    // pathForResource:ofType:inDirectory:: the path of the resource named name + "." + type (or
    // name alone when the type is empty) in the resource directory or the subdirectory of it, when
    // something exists there; none otherwise.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view directory = {}) const;

    // The information dictionary, read once; empty when Info.plist is missing, damaged or not a
    // dictionary.
    const Dictionary& infoDictionary() const;
    // objectForInfoDictionaryKey:.
    Value objectForInfoDictionaryKey(std::string_view key) const;
    // The "CFBundleIdentifier" entry when it is a string.
    std::optional<std::string> bundleIdentifier() const;

private:
    std::string resourcePath_;
    mutable std::once_flag infoOnce_;
    mutable Dictionary info_;
};
