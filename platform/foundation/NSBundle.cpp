#include "NSBundle.h"

#include "Debug.h"
#include "NSFileManager.h"
#include "NSPropertyListSerialization.h"
#include "Paths.h"

#include <climits>
#include <unistd.h>

namespace {

std::mutex mainBundleMutex;
std::shared_ptr<NSBundle>& mainBundleSlot() {
    static std::shared_ptr<NSBundle> bundle;
    return bundle;
}

// A relative directory inside the resources: no absolute path, no ".." step, no NUL.
bool isInsideDirectory(std::string_view directory) {
    if (directory.empty())
        return true;
    if (directory.front() == '/' || directory.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= directory.size()) {
        std::size_t slash = directory.find('/', start);
        std::string_view step =
            directory.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (step == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

} // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    std::lock_guard lock(mainBundleMutex);
    if (!mainBundleSlot())
        mainBundleSlot() = std::make_shared<NSBundle>(defaultResourcePath());
    return mainBundleSlot();
}

void NSBundle::setMainBundle(std::shared_ptr<NSBundle> bundle) {
    std::lock_guard lock(mainBundleMutex);
    mainBundleSlot() = std::move(bundle);
}

std::string NSBundle::defaultResourcePath() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "resources";
    return resourcePathForExecutable(std::string_view(buffer, static_cast<std::size_t>(length)));
}

std::string NSBundle::resourcePathForExecutable(std::string_view executablePath) {
    const std::string programFolder = Paths::directoryOf(executablePath);
    const std::string beside = Paths::join(programFolder, "resources");
    // An installed program's folder is PREFIX/bin, its data PREFIX/share: the same build runs
    // from the build tree and from whatever prefix it was installed into.
    const std::string installed =
        Paths::join(Paths::directoryOf(programFolder), "share/clatterbox/resources");
    for (const std::string& candidate : {beside, installed})
        if (NSFileManager::defaultManager().fileExistsAtPath(Paths::join(candidate, "Info.plist")))
            return candidate;
    return beside;
}

NSBundle::NSBundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

std::optional<std::string> NSBundle::pathForResource(std::string_view name, std::string_view type,
                                                     std::string_view directory) const {
    std::string fileName(name);
    if (!type.empty()) {
        if (type.find('/') != std::string_view::npos)
            return std::nullopt;
        fileName += '.';
        fileName += type;
    }
    if (!Paths::isPlainFileName(name) || !Paths::isPlainFileName(fileName) || !isInsideDirectory(directory))
        return std::nullopt;
    std::string path = Paths::join(Paths::join(resourcePath_, directory), fileName);
    if (!NSFileManager::defaultManager().fileExistsAtPath(path))
        return std::nullopt;
    return path;
}

const Dictionary& NSBundle::infoDictionary() const {
    std::call_once(infoOnce_, [this] {
        std::string path = Paths::join(resourcePath_, "Info.plist");
        std::optional<NSError> error;
        std::optional<Bytes> data = NSFileManager::defaultManager().contentsAtPath(
            path, NSPropertyListSerialization::maximumInputSize, &error);
        if (!data)
            return;
        Value info = NSPropertyListSerialization::propertyListFromData(*data, nullptr, &error);
        if (info.isDictionary())
            info_ = *info.asDictionary();
        else if (Debug::enabled())
            Debug::log("bundle information " + path + " not read: " +
                       (error ? error->localizedDescription().value_or("") : "not a dictionary"));
    });
    return info_;
}

Value NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    return infoDictionary().get(key);
}

std::optional<std::string> NSBundle::bundleIdentifier() const {
    const Value& identifier = infoDictionary().get("CFBundleIdentifier");
    if (const std::string* text = identifier.asString())
        return *text;
    return std::nullopt;
}
