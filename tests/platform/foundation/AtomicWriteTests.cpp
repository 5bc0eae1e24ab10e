// Every file the app keeps is replaced atomically. These kill writers in the middle of a write and
// find the old file or the new one, whole.
#include "KillMidWrite.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

Bytes bytesFrom(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(AtomicWrite, FileManagerWritesSurviveAKillAnywhere) {
    // The paths every app file takes: strings files (writeToFile atomically), the location cache
    // and the address book's neighbours (createFileAtPath), the image cache (createCacheFileAtPath).
    struct Case {
        const char* name;
        std::function<bool(const std::string& path, const std::string& contents)> write;
    };
    const Case cases[] = {
        {"writeToFile atomically",
         [](const std::string& path, const std::string& contents) {
             return NSFileManager::defaultManager().writeToFile(path, contents, true);
         }},
        {"createFileAtPath",
         [](const std::string& path, const std::string& contents) {
             return NSFileManager::defaultManager().createFileAtPath(path, bytesFrom(contents));
         }},
        {"createCacheFileAtPath",
         [](const std::string& path, const std::string& contents) {
             return NSFileManager::defaultManager().createCacheFileAtPath(path, bytesFrom(contents));
         }},
    };
    const auto [first, second] = KillMidWrite::largeContents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        const std::string path = Paths::join(directory.path(), "kept.bin");
        const int midWrite = KillMidWrite::run(
            path, first, second, [&](const std::string& contents) { return c.write(path, contents); });
        EXPECT_GT(midWrite, 0) << "no kill landed inside a write";
    }
}

TEST(AtomicWrite, UserDefaultsSurviveAKillWhileSynchronizing) {
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "Preferences.plist");
    const auto [first, second] = KillMidWrite::largeContents(2 * 1024 * 1024);
    const auto write = [&](const std::string& contents) {
        NSUserDefaults defaults({path, {}, ProcessEnvironment()});
        return defaults.setObject(Value::string(contents), "sounds") && defaults.synchronize();
    };
    // What a new run of the program reads back.
    const auto read = [&]() -> std::optional<std::string> {
        if (!KillMidWrite::contentsOf(path))
            return std::nullopt;
        NSUserDefaults defaults({path, {}, ProcessEnvironment()});
        const std::string* stored = defaults.objectForKey("sounds").asString();
        return stored ? *stored : std::string("(not readable)");
    };
    EXPECT_GT(KillMidWrite::run(path, first, second, write, 12, read), 0);
}
