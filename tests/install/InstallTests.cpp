#include "ChildProcess.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string kAppId = "org.clatterbox.Clatterbox";

// The build installed once into a temporary prefix, as `cmake --install` does for a user.
class InstalledTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefixFolder = std::make_unique<TemporaryDirectory>();
        installation = runProgram(
            {CLATTERBOX_CMAKE_COMMAND, "--install", CLATTERBOX_BINARY_DIR, "--prefix", prefixFolder->path()},
            "/");
    }
    static void TearDownTestSuite() { prefixFolder.reset(); }

    void SetUp() override { ASSERT_EQ(installation.status, 0) << installation.out << installation.err; }

    static std::string installed(const std::string& relative) {
        return prefixFolder->path() + "/" + relative;
    }

    static inline std::unique_ptr<TemporaryDirectory> prefixFolder;
    static inline FinishedProgram installation;
};

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

// The width and height in a PNG file's header; none for anything that is not a PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::string& path) {
    std::string bytes = readWholeFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    auto bigEndian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::make_pair(bigEndian(16), bigEndian(20));
}

// Every file and folder under the root, as paths relative to it.
std::set<std::string> listing(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

bool isUnder(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

// The options a --help text lists: every "--name" in it.
std::set<std::string> optionsIn(const std::string& help) {
    std::set<std::string> options;
    std::regex option(R"((^|[\s\[])(--[a-z][a-z-]*))");
    for (auto match = std::sregex_iterator(help.begin(), help.end(), option); match != std::sregex_iterator();
         ++match)
        options.insert((*match)[2]);
    return options;
}

TEST_F(InstalledTree, ProgramsAndTheirDataAreWhereTheProgramsLookForThem) {
    for (const char* program : {"bin/clatterbox", "bin/adnet", "bin/clatterbox-json"})
        EXPECT_TRUE(isExecutableFile(installed(program))) << program;
    const std::vector<std::string> data = {
        "share/clatterbox/resources/Info.plist",
        "share/clatterbox/resources/MainWindow.plist",
        "share/clatterbox/resources/ClatterboxViewController.plist",
        "share/clatterbox/resources/yehaw.wav",
        "share/clatterbox/resources/rooster.wav",
        "share/clatterbox/content/inventory.json",
        "share/clatterbox/content/landing/horn-pro.html",
        "share/clatterbox/demo.script",
        "share/man/man1/clatterbox.1.gz",
        "share/man/man1/adnet.1.gz",
    };
    for (const std::string& file : data)
        EXPECT_TRUE(fs::is_regular_file(installed(file))) << file;
    std::size_t sounds = 0;
    for (const auto& entry : fs::directory_iterator(installed("share/clatterbox/resources")))
        sounds += entry.path().extension() == ".wav";
    EXPECT_EQ(sounds, 22u);
}

// The icon theme's sizes and the bundle's copy are drawn at the size their folder names.
TEST_F(InstalledTree, IconIsDrawnAtEverySizeTheThemeGets) {
    const std::vector<std::pair<std::string, std::uint32_t>> icons = {
        {"share/icons/hicolor/48x48/apps/" + kAppId + ".png", 48},
        {"share/icons/hicolor/64x64/apps/" + kAppId + ".png", 64},
        {"share/icons/hicolor/128x128/apps/" + kAppId + ".png", 128},
        {"share/icons/hicolor/256x256/apps/" + kAppId + ".png", 256},
        {"share/clatterbox/resources/AppIcon.png", 256},
    };
    for (const auto& [path, side] : icons) {
        SCOPED_TRACE(path);
        auto size = pngSize(installed(path));
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, std::make_pair(side, side));
    }
}

// The desktop entry and the metainfo pass the validators that software centres and packagers
// run, and the user unit starts the adnet of this prefix.
TEST_F(InstalledTree, DesktopFilesAreValidAndTheUserUnitStartsThisAdnet) {
    const std::string desktopEntry = installed("share/applications/" + kAppId + ".desktop");
    const std::string metainfo = installed("share/metainfo/" + kAppId + ".metainfo.xml");
    FinishedProgram desktop = runProgram({"/usr/bin/desktop-file-validate", desktopEntry}, "/");
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "") << "no warnings either";
    FinishedProgram appstream = runProgram({"/usr/bin/appstreamcli", "validate", "--no-net", metainfo}, "/");
    EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;
    EXPECT_NE(readWholeFile(desktopEntry).find("\nIcon=" + kAppId + "\n"), std::string::npos);

    std::string unit = readWholeFile(installed("share/systemd/user/clatterbox-adnet.service"));
    std::smatch execStart;
    ASSERT_TRUE(std::regex_search(unit, execStart, std::regex(R"(\nExecStart=(\S+)\n)"))) << unit;
    EXPECT_EQ(execStart[1].str(), installed("bin/adnet"));
}

// The manual pages are written by hand from --help: each option that --help lists is in the page.
TEST_F(InstalledTree, ManualPagesDescribeEveryOptionOfHelp) {
    for (const std::string program : {"clatterbox", "adnet"}) {
        SCOPED_TRACE(program);
        FinishedProgram help = runProgram({installed("bin/" + program), "--help"}, "/");
        ASSERT_EQ(help.status, 0) << help.err;
        std::set<std::string> options = optionsIn(help.out);
        EXPECT_GE(options.size(), 5u) << help.out;
        FinishedProgram unpacked =
            runProgram({"/bin/gzip", "-dc", installed("share/man/man1/" + program + ".1.gz")}, "/");
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        std::string page = unpacked.out;
        ASSERT_FALSE(page.empty());
        // roff spells a hyphen in an option "\-".
        page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
        for (const std::string& option : options)
            EXPECT_TRUE(std::regex_search(page, std::regex(option + R"((?![a-z-]))"))) << option;
    }
}

// The installed app plays the headless demonstration from a folder of its own against the
// installed adnet, both started from elsewhere: they find their bundle and content under the
// prefix, the app writes its screenshots and sound, and nothing lands outside the user's data
// directory and the output folder (the browser's profile under TMPDIR is gone at the end).
TEST_F(InstalledTree, InstalledAppPlaysTheDemonstrationAndWritesOnlyItsDataAndOutput) {
    // A page only the installed content has, so the content adnet serves is shown to be this one.
    std::ofstream(installed("share/clatterbox/content/landing/installed-copy.html")) << "<p>installed</p>";
    TemporaryDirectory logs;
    BackgroundProgram adnet({installed("bin/adnet"), "--port", "0"}, logs.path());
    ASSERT_TRUE(adnet.started());
    auto listening = adnet.waitForLine("adnet listening on http://", 30);
    ASSERT_TRUE(listening) << adnet.output();
    const std::string host = listening->substr(std::string("adnet listening on http://").size());
    httplib::Client network("http://" + host);
    network.set_connection_timeout(10);
    network.set_read_timeout(30);
    auto marker = network.Get("/landing/installed-copy.html");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->status, 200);
    // The demonstration's tap on the banner opens this ad's landing page in the browser.
    auto queued = network.Post("/_next?ad=horn-pro");
    ASSERT_TRUE(queued);
    ASSERT_EQ(queued->status, 200) << queued->body;

    TemporaryDirectory root;
    for (const char* folder : {"home", "xdg-data", "tmp", "cwd"})
        fs::create_directories(root.path() + "/" + folder);
    const std::set<std::string> before = listing(root.path());
    FinishedProgram run =
        runProgram({installed("bin/clatterbox"), "-RaVezAdServerHost", host, "-RaVezContentHost", host,
                    "--virtual-clock", "--script", installed("share/clatterbox/demo.script"), "--output",
                    "out", "--audio-out", "demo.wav"},
                   root.path() + "/cwd",
                   {{"HOME", root.path() + "/home"},
                    {"XDG_DATA_HOME", root.path() + "/xdg-data"},
                    {"TMPDIR", root.path() + "/tmp"},
                    {"XDG_CACHE_HOME", std::nullopt},
                    {"XDG_CONFIG_HOME", std::nullopt},
                    {"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string out = root.path() + "/cwd/out";
    for (const char* name : {"1-launch.png", "2-first-ad.png", "3-sounds.png", "4-click.png",
                             "5-after-click.png", "6-back.png"}) {
        auto size = pngSize(out + "/" + name);
        ASSERT_TRUE(size) << name;
        EXPECT_EQ(*size, std::make_pair(640u, 960u)) << name;
    }
    std::string sound = readWholeFile(out + "/demo.wav");
    ASSERT_GT(sound.size(), 44u);
    EXPECT_EQ(sound.compare(8, 4, "WAVE"), 0);
    EXPECT_TRUE(std::any_of(sound.begin() + 44, sound.end(), [](char byte) { return byte != 0; }))
        << "the sounds tapped are heard";

    // The click reached adnet and the browser fetched the landing page.
    auto clicks = network.Get("/_records?kind=click");
    ASSERT_TRUE(clicks);
    EXPECT_NE(clicks->body.find("\"path\":\"/click/horn-pro"), std::string::npos) << clicks->body;
    auto content = network.Get("/_records?kind=content");
    ASSERT_TRUE(content);
    EXPECT_NE(content->body.find("\"path\":\"/landing/horn-pro.html\""), std::string::npos) << content->body;

    std::vector<std::string> elsewhere;
    bool keptData = false;
    for (const std::string& path : listing(root.path())) {
        if (before.contains(path) || isUnder(path, "cwd/out"))
            continue;
        if (isUnder(path, "xdg-data/clatterbox"))
            keptData = true;
        else
            elsewhere.push_back(path);
    }
    EXPECT_EQ(elsewhere, std::vector<std::string>{});
    EXPECT_TRUE(keptData) << "the app's data directory is the user's";
}

} // namespace
