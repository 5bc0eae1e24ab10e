/*
 * Launches the app through AppTest and checks what a user sees at start: the soundboard filling
 * the key window within the application frame, its buttons laid out above the ad host, the ad host
 * waiting hidden for its first ad, and the bundle keys that name the app.
 */
#include "AppTestSupport.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIScreen.h"

#include <cctype>

namespace {

class AppLaunchTest : public AppTest {};

TEST_F(AppLaunchTest, TheDelegatePutsTheSoundboardIntoTheKeyWindow) {
    ASSERT_TRUE(launch());
    auto delegate = appDelegate();
    ASSERT_TRUE(delegate);
    auto window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), window);
    EXPECT_FALSE(window->isHidden());
    auto board = soundboard();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->view()->superview(), window);
    CGRect frame = board->view()->frame();
    // The board must match the application frame in y, height and width; x is not compared.
    CGRect applicationFrame = UIScreen::mainScreen()->applicationFrame();
    EXPECT_EQ(frame.origin.y, applicationFrame.origin.y);
    EXPECT_EQ(frame.size.height, applicationFrame.size.height);
    EXPECT_EQ(frame.size.width, applicationFrame.size.width);
}

TEST_F(AppLaunchTest, TheSoundboardHas22ReadableButtonsInATidyGridAboveTheAdHost) {
    ASSERT_TRUE(launch());
    auto board = soundboard()->view();
    auto host = adHost();
    ASSERT_TRUE(host);
    CGRect hostFrame = host->view()->frame();
    // The host is a 320 by 48 banner whose bottom edge lies within the board.
    EXPECT_EQ(hostFrame.size.width, 320);
    EXPECT_EQ(hostFrame.size.height, 48);
    EXPECT_LE(hostFrame.origin.y + hostFrame.size.height, board->bounds().size.height);

    std::vector<CGRect> frames;
    // Buttons are found by tags 1 to kSoundCount; each must lie within 320 points across, end
    // above the host, be at least 44 high and overlap none of the buttons checked before it.
    for (int number = 1; number <= ClatterboxViewController::kSoundCount; ++number) {
        SCOPED_TRACE(number);
        auto target = button(number);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->superview(), board);
        CGRect frame = target->frame();
        EXPECT_GE(frame.origin.x, 0);
        EXPECT_LE(frame.origin.x + frame.size.width, 320);
        EXPECT_GE(frame.origin.y, 0);
        EXPECT_LE(frame.origin.y + frame.size.height, hostFrame.origin.y);
        EXPECT_GE(frame.size.height, 44); // a finger's width
        for (const CGRect& other : frames)
            EXPECT_FALSE(CGRectIntersectsRect(frame, other));
        frames.push_back(frame);

        // The label is the key that plays it and a name, and fits on the button whole.
        std::string title = target->currentTitle().value_or("");
        // A title is a key letter, a space, then a name; for button 3, a title starting "C " means
        // actionForKey("c") must return "sound3", and the whole title drawn in the button's font
        // must fit its width.
        ASSERT_GT(title.size(), 2u);
        EXPECT_EQ(title[1], ' ');
        std::string key(1, static_cast<char>(std::tolower(static_cast<unsigned char>(title[0]))));
        EXPECT_EQ(ClatterboxViewController::actionForKey(key), "sound" + std::to_string(number));
        EXPECT_LE(sizeWithFont(title, target->font()).width, frame.size.width);
    }
}

TEST_F(AppLaunchTest, TheAdHostIsHiddenAndItsFirstRequestUnderWayAtLaunch) {
    ASSERT_TRUE(launch());
    auto host = adHost();
    ASSERT_TRUE(host);
    // Right after launch the first request is in flight: the ad exists but is not yet in any view,
    // and no refresh timer runs before a first ad arrives.
    EXPECT_TRUE(host->view()->isHidden());
    EXPECT_TRUE(host->raVezAd());
    EXPECT_FALSE(host->raVezAd()->superview());
    EXPECT_FALSE(host->refreshTimer());
}

TEST_F(AppLaunchTest, TheBundleInformationNamesTheApp) {
    auto bundle = NSBundle::mainBundle();
    // Each key must hold a string, but only the display name's value is compared.
    for (const char* key : {"CFBundleDisplayName", "CFBundleName", "CFBundleIdentifier"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(bundle->objectForInfoDictionaryKey(key).isString());
    }
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleDisplayName").stringValue(), "Clatterbox");
}

} // namespace
