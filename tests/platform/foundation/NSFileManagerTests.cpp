#include "platform/foundation/Clock.h"
#include "platform/foundation/NSCocoaError.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::string_literals;

namespace {

NSFileManager& files() {
    return NSFileManager::defaultManager();
}

mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock) : previous_(Clock::sharedPointer()) {
        Clock::setShared(std::move(clock));
    }
    ~ScopedClock() { Clock::setShared(previous_); }

private:
    std::shared_ptr<Clock> previous_;
};

double modificationDate(const std::string& path) {
    std::optional<Dictionary> attributes = files().attributesOfItemAtPath(path);
    return attributes ? (*attributes)[NSFileModificationDate].dateValue() : -1;
}

const Dictionary privateFile{{NSFilePosixPermissions, Value::integer(0600)}};
const Dictionary privateDirectory{{NSFilePosixPermissions, Value::integer(0700)}};

} // namespace

TEST(NSFileManager, AtomicWriteNeverShowsAPartialFile) {
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "strings.strings");
    const std::size_t size = 4 * 1024 * 1024;
    ASSERT_TRUE(files().writeToFile(path, std::string(size, 'A'), true));

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::string badRead;
    std::thread reader([&] {
        while (writing || reads == 0) {
            std::string contents = readWholeFile(path);
            ++reads;
            bool whole =
                contents.size() == size &&
                contents.find_first_not_of(contents.empty() ? 'A' : contents.front()) == std::string::npos;
            if (!whole && badRead.empty())
                badRead = "read " + std::to_string(contents.size()) + " bytes, mixed or short";
        }
    });
    for (int round = 0; round < 6; ++round)
        ASSERT_TRUE(files().writeToFile(path, std::string(size, round % 2 ? 'A' : 'B'), true));
    writing = false;
    reader.join();
    EXPECT_EQ(badRead, "");
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(files().contentsOfDirectoryAtPath(directory.path()),
              std::vector<std::string>{"strings.strings"});
}

TEST(NSFileManager, FailedAtomicWriteLeavesTheOldFile) {
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "location.txt");
    ASSERT_TRUE(files().writeToFile(path, std::string("12.500000,-3.250000"), true));

    // A file-size limit makes the write itself fail part-way, after the temporary file exists.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<NSError> error;
    bool written = files().writeToFile(path, std::string(100000, 'x'), true, {}, &error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
    EXPECT_LT(error->code(), 0);
    EXPECT_EQ(readWholeFile(path), "12.500000,-3.250000");
    EXPECT_EQ(files().contentsOfDirectoryAtPath(directory.path()), std::vector<std::string>{"location.txt"});
}

TEST(NSFileManager, WritesIntoAMissingDirectoryFail) {
    TemporaryDirectory directory;
    std::optional<NSError> error;
    EXPECT_FALSE(files().writeToFile(Paths::join(directory.path(), "missing/file"), std::string("x"), true,
                                     {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_FALSE(files().writeToFile("", std::string("x"), true));
    EXPECT_FALSE(
        files().writeToFile(directory.path(), std::string("x"), true)); // a directory is not replaced
    bool isDirectory = false;
    EXPECT_TRUE(files().fileExistsAtPath(directory.path(), &isDirectory) && isDirectory);
}

TEST(NSFileManager, ModificationTimesFollowTheSharedClock) {
    auto clock = std::make_shared<ManualClock>(1'600'000'000.0);
    ScopedClock scoped(clock);
    TemporaryDirectory directory;
    const std::string atomic = Paths::join(directory.path(), "atomic");
    const std::string inPlace = Paths::join(directory.path(), "in-place");
    const std::string created = Paths::join(directory.path(), "created");
    const std::string cache = Paths::join(directory.path(), "cache");

    ASSERT_TRUE(files().createCacheFileAtPath(cache, Bytes{9}));
    EXPECT_DOUBLE_EQ(modificationDate(cache), 1'600'000'000.0);
    ASSERT_TRUE(files().writeToFile(atomic, std::string("a"), true));
    ASSERT_TRUE(files().writeToFile(inPlace, std::string("b"), false));
    ASSERT_TRUE(files().createFileAtPath(created));
    EXPECT_DOUBLE_EQ(modificationDate(atomic), 1'600'000'000.0);
    EXPECT_DOUBLE_EQ(modificationDate(inPlace), 1'600'000'000.0);
    EXPECT_DOUBLE_EQ(modificationDate(created), 1'600'000'000.0);

    clock->advance(3'141'592.25);
    ASSERT_TRUE(files().createFileAtPath(created, Bytes{1, 2, 3}));
    EXPECT_DOUBLE_EQ(modificationDate(created), 1'603'141'592.25);
    ASSERT_TRUE(files().createCacheFileAtPath(cache, Bytes{7, 8}));
    EXPECT_DOUBLE_EQ(modificationDate(cache), 1'603'141'592.25);
    EXPECT_EQ(files().contentsAtPath(cache), (Bytes{7, 8}));
    EXPECT_EQ(files().contentsOfDirectoryAtPath(directory.path())->size(), 4u) << "no temporary file left";
    EXPECT_DOUBLE_EQ(modificationDate(atomic), 1'600'000'000.0);

    ASSERT_TRUE(files().setAttributes({{NSFileModificationDate, Value::date(1000.5)}}, atomic));
    EXPECT_DOUBLE_EQ(modificationDate(atomic), 1000.5);
}

TEST(NSFileManager, PersonalDataPermissionsAreExact) {
    ScopedUmask umask(0);
    TemporaryDirectory directory;
    const std::string nested = Paths::join(directory.path(), "ravez/location_cache");
    ASSERT_TRUE(files().createDirectoryAtPath(nested, true, privateDirectory));
    EXPECT_EQ(permissionsOf(Paths::join(directory.path(), "ravez")), 0700u);
    EXPECT_EQ(permissionsOf(nested), 0700u);

    const std::string file = Paths::join(nested, "location.txt");
    ASSERT_TRUE(files().writeToFile(file, std::string("1,2"), true, privateFile));
    EXPECT_EQ(permissionsOf(file), 0600u);
    // Replacing the file without attributes keeps it private.
    ASSERT_TRUE(files().writeToFile(file, std::string("3,4"), true));
    EXPECT_EQ(permissionsOf(file), 0600u);
    ASSERT_TRUE(files().writeToFile(file, std::string("5,6"), false));
    EXPECT_EQ(permissionsOf(file), 0600u);

    // Without attributes, new files and directories get the usual modes less the umask.
    const std::string plain = Paths::join(directory.path(), "plain");
    ASSERT_TRUE(files().writeToFile(plain, std::string("x"), true));
    EXPECT_EQ(permissionsOf(plain), 0666u);
    ASSERT_TRUE(files().createDirectoryAtPath(Paths::join(directory.path(), "open"), false));
    EXPECT_EQ(permissionsOf(Paths::join(directory.path(), "open")), 0777u);

    {
        ScopedUmask strict(077);
        const std::string shared = Paths::join(directory.path(), "shared");
        ASSERT_TRUE(files().writeToFile(shared, std::string("x"), true,
                                        {{NSFilePosixPermissions, Value::integer(0644)}}));
        EXPECT_EQ(permissionsOf(shared), 0644u);
    }
}

TEST(NSFileManager, CreatesDirectories) {
    TemporaryDirectory directory;
    const std::string deep = Paths::join(directory.path(), "a/b/c");
    std::optional<NSError> error;
    EXPECT_FALSE(files().createDirectoryAtPath(deep, false, {}, &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_TRUE(files().createDirectoryAtPath(deep, true));
    EXPECT_TRUE(files().createDirectoryAtPath(deep, true)); // already there: fine
    error.reset();
    EXPECT_FALSE(files().createDirectoryAtPath(deep, false, {}, &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);

    ASSERT_TRUE(files().writeToFile(Paths::join(directory.path(), "file"), std::string("x"), true));
    EXPECT_FALSE(files().createDirectoryAtPath(Paths::join(directory.path(), "file/sub"), true));
    EXPECT_TRUE(files().createDirectoryAtPath(Paths::join(directory.path(), "trailing//slashes/"), true));
    bool isDirectory = false;
    EXPECT_TRUE(files().fileExistsAtPath(Paths::join(directory.path(), "trailing/slashes"), &isDirectory));
    EXPECT_TRUE(isDirectory);
}

TEST(NSFileManager, ReadsWithinTheBound) {
    TemporaryDirectory directory;
    const std::string path = Paths::join(directory.path(), "hundred");
    ASSERT_TRUE(files().writeToFile(path, std::string(100, 'z'), true));
    EXPECT_EQ(files().contentsAtPath(path, 100), Bytes(100, 'z'));
    std::optional<NSError> error;
    EXPECT_FALSE(files().contentsAtPath(path, 99, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileReadTooLargeError);

    ASSERT_TRUE(files().createFileAtPath(Paths::join(directory.path(), "empty")));
    EXPECT_EQ(files().contentsAtPath(Paths::join(directory.path(), "empty")), Bytes{});

    error.reset();
    EXPECT_FALSE(files().contentsAtPath(Paths::join(directory.path(), "missing"), 100, &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_FALSE(files().contentsAtPath(directory.path()));

    // A FIFO with no writer would block an ordinary read for ever.
    const std::string fifo = Paths::join(directory.path(), "fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(files().contentsAtPath(fifo));
}

TEST(NSFileManager, ListsAttributesAndRemoves) {
    TemporaryDirectory directory;
    const std::string base = directory.path();
    ASSERT_TRUE(files().createDirectoryAtPath(Paths::join(base, "dir/inner"), true));
    ASSERT_TRUE(files().writeToFile(Paths::join(base, "dir/inner/f"), std::string("abc"), true));
    ASSERT_TRUE(files().writeToFile(Paths::join(base, "b"), std::string("hello"), true));
    ASSERT_EQ(::symlink(Paths::join(base, "b").c_str(), Paths::join(base, "link").c_str()), 0);

    EXPECT_EQ(files().contentsOfDirectoryAtPath(base), (std::vector<std::string>{"b", "dir", "link"}));
    EXPECT_FALSE(files().contentsOfDirectoryAtPath(Paths::join(base, "b")));

    std::optional<Dictionary> file = files().attributesOfItemAtPath(Paths::join(base, "b"));
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)[NSFileType].stringValue(), NSFileTypeRegular);
    EXPECT_EQ((*file)[NSFileSize].integerValue(), 5);
    EXPECT_TRUE((*file)[NSFileModificationDate].isDate());
    EXPECT_EQ((*files().attributesOfItemAtPath(Paths::join(base, "link")))[NSFileType].stringValue(),
              NSFileTypeSymbolicLink);
    EXPECT_EQ((*files().fileAttributesAtPath(Paths::join(base, "link"), true))[NSFileType].stringValue(),
              NSFileTypeRegular);
    EXPECT_EQ((*files().attributesOfItemAtPath(Paths::join(base, "dir")))[NSFileType].stringValue(),
              NSFileTypeDirectory);
    std::optional<NSError> error;
    EXPECT_FALSE(files().attributesOfItemAtPath(Paths::join(base, "missing"), &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);

    EXPECT_TRUE(files().removeItemAtPath(Paths::join(base, "link")));
    EXPECT_TRUE(files().fileExistsAtPath(Paths::join(base, "b"))); // the link only, not its target
    EXPECT_TRUE(files().removeItemAtPath(Paths::join(base, "dir")));
    EXPECT_FALSE(files().fileExistsAtPath(Paths::join(base, "dir")));
    error.reset();
    EXPECT_FALSE(files().removeItemAtPath(Paths::join(base, "dir"), &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
}

TEST(Paths, PlainFileNames) {
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"back_disable", true}, {"en.strings", true}, {"..hidden", true}, {"a b", true},  {"", false},
        {".", false},           {"..", false},        {"../x", false},    {"a/b", false}, {"/", false},
        {"/etc/passwd", false}, {"a\0b"s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paths::isPlainFileName(c.name), c.plain) << c.name;
}

TEST(Paths, PathArithmetic) {
    EXPECT_EQ(Paths::join("/a", "b"), "/a/b");
    EXPECT_EQ(Paths::join("/a/", "/b"), "/a/b");
    EXPECT_EQ(Paths::join("/", "b"), "/b");
    EXPECT_EQ(Paths::join("", "b"), "b");
    EXPECT_EQ(Paths::join("/a", ""), "/a");
    EXPECT_EQ(Paths::directoryOf("/a/b"), "/a");
    EXPECT_EQ(Paths::directoryOf("/a/b/"), "/a");
    EXPECT_EQ(Paths::directoryOf("/a"), "/");
    EXPECT_EQ(Paths::directoryOf("a"), "");
    EXPECT_EQ(Paths::lastComponent("/a/b/"), "b");
    EXPECT_EQ(Paths::lastComponent("b"), "b");
    EXPECT_EQ(Paths::lastComponent("/"), "/");
}

TEST(Paths, DocumentsDirectoryFollowsTheDataHome) {
    struct Case {
        std::map<std::string, std::string, std::less<>> environment;
        std::string expected;
    };
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/clatterbox/Documents"},
        {{{"XDG_DATA_HOME", "/data/"}, {"HOME", "/home/u"}}, "/data/clatterbox/Documents"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/clatterbox/Documents"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/clatterbox/Documents"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/clatterbox/Documents"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paths::defaultDocumentsDirectory(ProcessEnvironment(c.environment)), c.expected);

    TemporaryDirectory directory;
    Paths::setDocumentsDirectory(directory.path() + "/docs/");
    EXPECT_EQ(Paths::documentsDirectory(), directory.path() + "/docs");
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true),
              std::vector<std::string>{directory.path() + "/docs"});
    Paths::setDocumentsDirectory("");
    EXPECT_EQ(Paths::documentsDirectory(), Paths::defaultDocumentsDirectory(ProcessEnvironment::current()));
}
