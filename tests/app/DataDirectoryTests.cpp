/*
 * Runs the app as main would, from a command line with --data-dir pointed at a temporary folder,
 * against a fake ad network serving a contact ad. It taps that ad, accepts the add-contact alert,
 * and checks that everything the app writes lands under that folder: the contact book, the ad
 * client's caches and the preferences file. HOME and the XDG folders are redirected to empty
 * folders of another temporary tree, so anything written outside the data folder shows up there.
 * WatchedUserFolders is the fixture's first member, so it is built before the network fixture and
 * the data folder and restored after them.
 */
#include "AppTestSupport.h"
#include "ads/core/RaVezViewInternal.h"
#include "platform/addressbook/ABAddressBook.h"
#include "platform/foundation/Paths.h"
#include "platform/host/HostOptions.h"
#include "platform/uikit/UIAlertView.h"
#include "tests/ads/support/AdNetworkFixture.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <variant>

namespace {

namespace fs = std::filesystem;

// HOME and the XDG base directories pointed at empty folders of one temporary tree while it lives,
// put back afterwards. It must be made before anything starts a thread that could read the
// environment.
class WatchedUserFolders {
public:
    // For each variable, the old value, or its absence, is saved before setenv overwrites it, so
    // the destructor can undo exactly these changes.
    WatchedUserFolders() {
        for (const auto& [variable, folder] : folders()) {
            const char* value = std::getenv(variable);
            // nullopt marks a variable that was unset, so the destructor calls unsetenv instead of
            // setting it to an empty string.
            previous_[variable] = value ? std::optional<std::string>(value) : std::nullopt;
            fs::create_directories(root_.path() + "/" + folder);
            ::setenv(variable, (root_.path() + "/" + folder).c_str(), 1);
        }
    }
    ~WatchedUserFolders() {
        for (const auto& [variable, value] : previous_) {
            if (value)
                ::setenv(variable.c_str(), value->c_str(), 1);
            else
                ::unsetenv(variable.c_str());
        }
    }
    WatchedUserFolders(const WatchedUserFolders&) = delete;
    WatchedUserFolders& operator=(const WatchedUserFolders&) = delete;

    // Every file and folder under the watched folders, as paths relative to the tree.
    std::set<std::string> contents() const {
        // The recursive walk also yields directories, so a folder the app creates under home
        // counts as written, not just files.
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
            paths.insert(fs::relative(entry.path(), root_.path()).string());
        // The four top folders are made by the constructor itself, so they are dropped; an
        // untouched tree therefore gives an empty set.
        for (const auto& [variable, folder] : folders())
            paths.erase(folder);
        return paths;
    }

private:
    // Maps each variable to the name of its folder under the temporary tree; it is only iterated,
    // never looked up.
    static const std::map<const char*, const char*>& folders() {
        static const std::map<const char*, const char*> map = {{"HOME", "home"},
                                                               {"XDG_DATA_HOME", "xdg-data"},
                                                               {"XDG_CONFIG_HOME", "xdg-config"},
                                                               {"XDG_CACHE_HOME", "xdg-cache"}};
        return map;
    }

    TemporaryDirectory root_;
    std::map<std::string, std::optional<std::string>> previous_;
};

// The app started as main starts it, from a command line with --data-dir, against a fake ad network
// whose ad is a contact ad, with the user's own folders watched.
class DataDirectoryTest : public AppTest {
protected:
    // This name goes into the click reply and is searched for in the written vCard, proving the
    // accepted contact reached the file.
    static constexpr const char* kOrganization = "Mick's Hardware";

    // Clears the data directory so a later test does not keep writing into this test's temporary
    // folder once it is removed.
    ~DataDirectoryTest() override { Paths::setApplicationDataDirectory(""); }
    void TearDown() override {
        // Before the network goes.
        AdViewController::releaseKeptHostsForTesting();
        AppTest::TearDown();
    }

    // The settings main applies for that command line.
    void applyCommandLine(const std::vector<std::string>& arguments) {
        // parse yields either the options or an error string; on failure the assertion prints that
        // string.
        auto parsed = HostOptions::parse(arguments);
        ASSERT_TRUE(std::holds_alternative<HostOptions>(parsed)) << std::get<std::string>(parsed);
        ApplicationLauncher::applySettings(std::get<HostOptions>(parsed));
        ServiceSandbox::restart();
    }

    // A press and a release at the same point, 0.1 apart on the virtual clock.
    void tapAt(CGPoint pointOnScreen) {
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, pointOnScreen);
        time.advance(0.1);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, pointOnScreen);
    }

    // A tap on the ad, then on "Add" in the alert its contact click brings.
    ::testing::AssertionResult tapAdThenAdd() {
        auto view = std::dynamic_pointer_cast<RaVezViewInternal>(adHost()->raVezAd());
        if (!view)
            return ::testing::AssertionFailure() << "no ad view";
        // The ad's frame in window coordinates; its centre is then converted to the screen. For
        // example, a 320x50 frame at (0,430) is tapped at (160,455).
        CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        tapAt(view->window()->convertPointToScreen(
            CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2)));
        // Each poll moves the clock 0.1 on, so the click's reply can arrive and its alert can
        // show.
        if (!AdNetworkFixture::runUntil([&] {
                time.advance(0.1);
                return !UIAlertView::visibleAlerts().empty();
            }))
            return ::testing::AssertionFailure() << "no alert after the click";
        auto alert = UIAlertView::visibleAlerts().front();
        time.advance(1); // presented
        // Add is whichever button is not the cancel button: index 1 if cancel is 0, otherwise 0.
        auto add = alert->screenFrameOfButtonAtIndex(alert->cancelButtonIndex() == 0 ? 1 : 0);
        if (!add)
            return ::testing::AssertionFailure() << "no Add button";
        tapAt(CGPointMake(add->origin.x + add->size.width / 2, add->origin.y + add->size.height / 2));
        return ::testing::AssertionSuccess();
    }

    WatchedUserFolders watched;
    AdNetworkFixture network;
    TemporaryDirectory data;
};

TEST_F(DataDirectoryTest, AnAddedContactAndEverythingElseTheAppWritesStayInTheDataDirectory) {
    applyCommandLine({"clatterbox", "--data-dir", data.path(), "-RaVezAdServerHost", network.host(),
                      "-RaVezContentHost", network.host(), "-SimulatedLocation", "52.52,13.405"});
    Dictionary reply = network.textAdReply();
    // Setting key "6" to "contact" turns the network's text ad into a contact ad, so its click
    // yields a contact instead of a page.
    reply.set("6", Value::string("contact"));
    network.setAdReply(reply);
    // The click reply names the organization and one work number; that becomes the one person the
    // book must hold.
    network.setClickReply(std::string(R"({"contact": {"organization": ")") + kOrganization +
                          R"(", "phonenums": {"work": "555-0100"}}})");

    ASSERT_TRUE(launch());
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return logCount("RaVez: Did receive ad") > 0; }));
    ASSERT_TRUE(tapAdThenAdd());

    ASSERT_TRUE(AdNetworkFixture::runUntil([&] {
        auto book = ABAddressBook::create();
        // The book is opened anew on every poll until it has exactly one person.
        return book && book->personCount() == 1;
    })) << "no contact in "
        << ABAddressBook::defaultPath();
    const std::string book = data.path() + "/Contacts/contacts.vcf";
    EXPECT_EQ(ABAddressBook::defaultPath(), book);
    EXPECT_NE(readWholeFile(book).find(kOrganization), std::string::npos);
    // The ad client's three caches.
    for (const char* written : {"Documents/ravez/image_cache/url", "Documents/ravez/localization_cache",
                                "Documents/ravez/location_cache/location.txt"})
        EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return fs::exists(data.path() + "/" + written); }))
            << written;
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->setObject(Value::string("kept"), "Saved"));
    EXPECT_TRUE(fs::exists(data.path() + "/Preferences.plist"));

    // An empty set means nothing was written under HOME or any XDG folder.
    EXPECT_EQ(watched.contents(), std::set<std::string>{});
}

} // namespace
