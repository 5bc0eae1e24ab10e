#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void write(const std::string& path, std::string_view contents) {
    NSFileManager::defaultManager().createDirectoryAtPath(Paths::directoryOf(path), true);
    ASSERT_TRUE(NSFileManager::defaultManager().writeToFile(path, contents, true));
}

} // namespace

TEST(NSBundle, FindsResourcesOnlyInsideItsDirectory) {
    TemporaryDirectory directory;
    const std::string resources = Paths::join(directory.path(), "resources");
    write(Paths::join(resources, "applaus.wav"), "RIFF");
    write(Paths::join(resources, "ooo.wav"), "RIFF");
    write(Paths::join(resources, "sounds/extra.wav"), "RIFF");
    write(Paths::join(directory.path(), "secret.wav"), "outside");
    NSBundle bundle(resources);

    struct Case {
        const char* name;
        const char* type;
        const char* inDirectory;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"applaus", "wav", "", resources + "/applaus.wav"},
        {"ooo", "wav", "", resources + "/ooo.wav"},
        {"applaus.wav", "", "", resources + "/applaus.wav"},
        {"extra", "wav", "sounds", resources + "/sounds/extra.wav"},
        {"applause", "wav", "", std::nullopt}, // exact names only
        {"applaus", "mp3", "", std::nullopt},
        {"extra", "wav", "", std::nullopt},
        {"../secret", "wav", "", std::nullopt},
        {"secret", "wav", "..", std::nullopt},
        {"secret", "wav", "sounds/../..", std::nullopt},
        {"secret", "wav", directory.path().c_str(), std::nullopt},
        {"ooo", "/wav", "", std::nullopt},
        {"", "wav", "", std::nullopt},
        {"..", "", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundle.pathForResource(c.name, c.type, c.inDirectory), c.expected)
            << c.name << "." << c.type << " in " << c.inDirectory;
}

TEST(NSBundle, ReadsTheInformationDictionary) {
    TemporaryDirectory directory;
    write(Paths::join(directory.path(), "Info.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Clatterbox</string>
	<key>CFBundleIdentifier</key>
	<string>org.example.clatterbox</string>
	<key>CFBundleVersion</key>
	<string>1.0</string>
</dict>
</plist>
)");
    NSBundle bundle(directory.path());
    EXPECT_EQ(bundle.bundleIdentifier(), "org.example.clatterbox");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleName").stringValue(), "Clatterbox");
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("CFBundleDisplayName").isAbsent());
    EXPECT_EQ(bundle.infoDictionary().size(), 3u);
}

TEST(NSBundle, MissingOrDamagedInformationIsEmpty) {
    TemporaryDirectory directory;
    EXPECT_TRUE(NSBundle(directory.path()).infoDictionary().empty());
    for (const char* damaged : {"<plist><dict><key>CFBundleName</key></plist>", "(an, array)"}) {
        write(Paths::join(directory.path(), "Info.plist"), damaged);
        NSBundle bundle(directory.path());
        EXPECT_TRUE(bundle.infoDictionary().empty()) << damaged;
        EXPECT_FALSE(bundle.bundleIdentifier());
    }
    write(Paths::join(directory.path(), "Info.plist"), "{ CFBundleIdentifier = (not, a, string); }");
    EXPECT_FALSE(NSBundle(directory.path()).bundleIdentifier());
}

TEST(NSBundle, MainBundleDefaultsBesideTheExecutableAndCanBeReplaced) {
    NSBundle::setMainBundle(nullptr);
    std::string resources = NSBundle::mainBundle()->resourcePath();
    EXPECT_EQ(Paths::lastComponent(resources), "resources");
    EXPECT_EQ(Paths::directoryOf(resources), Paths::directoryOf(NSBundle::defaultResourcePath()));
    EXPECT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(Paths::directoryOf(resources)));

    auto mine = std::make_shared<NSBundle>("/nowhere");
    NSBundle::setMainBundle(mine);
    EXPECT_EQ(NSBundle::mainBundle(), mine);
    NSBundle::setMainBundle(nullptr);
}

// The same program finds its bundle in the build tree (beside it) and installed under any prefix
// (PREFIX/bin and PREFIX/share/clatterbox), wherever it is started from.
TEST(NSBundle, ProgramFindsItsBundleBesideItOrUnderItsInstallPrefix) {
    struct Case {
        const char* layout;
        std::vector<std::string> bundles;      // folders holding an Info.plist, under the root
        std::vector<std::string> emptyFolders; // folders without one
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"build tree", {"bin/resources"}, {}, "bin/resources"},
        {"installed", {"share/clatterbox/resources"}, {}, "share/clatterbox/resources"},
        {"both: the one beside wins", {"bin/resources", "share/clatterbox/resources"}, {}, "bin/resources"},
        {"an empty folder beside",
         {"share/clatterbox/resources"},
         {"bin/resources"},
         "share/clatterbox/resources"},
        {"neither: the place beside, to be named", {}, {}, "bin/resources"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        TemporaryDirectory root;
        for (const std::string& bundle : c.bundles)
            write(Paths::join(root.path(), bundle + "/Info.plist"), "{}");
        for (const std::string& folder : c.emptyFolders)
            NSFileManager::defaultManager().createDirectoryAtPath(Paths::join(root.path(), folder), true);
        EXPECT_EQ(NSBundle::resourcePathForExecutable(Paths::join(root.path(), "bin/clatterbox")),
                  Paths::join(root.path(), c.expected));
    }
}
