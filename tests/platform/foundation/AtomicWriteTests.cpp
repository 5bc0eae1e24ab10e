// Every file the app keeps is replaced atomically. These kill writers in the middle of a write and
// find the old file or the new one, whole.
#include "KillMidWrite.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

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

TEST(AtomicWrite, NextWriteRemovesOnlyTemporariesOfGoneWriters) {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string self = std::to_string(::getpid());
    const std::string alive = std::to_string(::getppid());

    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".kept.bin.tmp-" + dead + "-3-77", true},
        // An earlier run of this program that had the same process id.
        {".kept.bin.tmp-" + self + "-999999-1", true},
        // A live process may still be writing it.
        {".kept.bin.tmp-" + alive + "-3-77", false},
        // Another file's, or not a temporary at all.
        {".other.bin.tmp-" + dead + "-3-77", false},
        {"kept.bin.tmp-" + dead + "-3-77", false},
        {".kept.bin.tmp-" + dead + "-3-77x", false},
        {".kept.bin.tmp-" + dead + "-3", false},
        {".kept.bin.tmp--3-77", false},
        {".kept.bin.tmp-" + dead + "-3-77.bak", false},
    };
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "kept.bin");
    for (const auto& c : cases)
        ASSERT_TRUE(NSFileManager::defaultManager().createFileAtPath(Paths::join(directory.path(), c.name),
                                                                     bytesFrom("half")));
    // A directory of that name is not a file this code wrote.
    const std::string directoryLikeATemporary = ".kept.bin.tmp-" + dead + "-4-77";
    ASSERT_TRUE(NSFileManager::defaultManager().createDirectoryAtPath(
        Paths::join(directory.path(), directoryLikeATemporary), true));

    ASSERT_TRUE(NSFileManager::defaultManager().writeToFile(path, std::string_view("whole"), true));
    const auto names = NSFileManager::defaultManager().contentsOfDirectoryAtPath(directory.path());
    ASSERT_TRUE(names);
    const std::set<std::string> left(names->begin(), names->end());
    for (const auto& c : cases)
        EXPECT_EQ(left.contains(c.name), !c.removed) << c.name;
    EXPECT_TRUE(left.contains(directoryLikeATemporary));
    EXPECT_TRUE(left.contains("kept.bin"));
}
