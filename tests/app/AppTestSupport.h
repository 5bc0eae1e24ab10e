#pragma once

#include "ads/core/RaVezView.h"
#include "app/AdViewController.h"
#include "app/AppClasses.h"
#include "app/ClatterboxAppDelegate.h"
#include "app/ClatterboxViewController.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/audio/Mixer.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/host/ApplicationLauncher.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"
#include "tests/ads/core/ServiceSandbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/http/RefusedPort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The resource name of each sound action, sound1 first.
inline const std::vector<std::string>& soundResources() {
    static const std::vector<std::string> names = {
        "yehaw",      "train",  "toilet",     "boing", "cartoon", "applaus", "blip", "boom",
        "cartoonrun", "chirps", "fart",       "floop", "fox",     "glass",   "gong", "gunshots",
        "hallelujah", "intel",  "lightsaber", "ooo",   "siren",   "rooster"};
    return names;
}

// A short mono 16-bit WAV file: a tenth of a second of a tone.
inline void writeWAV(const std::string& path) {
    const std::uint32_t rate = 22050, frames = rate / 10;
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<std::int16_t>((i % 50 < 25) ? 8000 : -8000);
    auto le32 = [](std::ofstream& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto le16 = [](std::ofstream& out, std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    le32(out, 36 + frames * 2);
    out.write("WAVEfmt ", 8);
    le32(out, 16);
    le16(out, 1);
    le16(out, 1);
    le32(out, rate);
    le32(out, rate * 2);
    le16(out, 2);
    le16(out, 16);
    out.write("data", 4);
    le32(out, frames * 2);
    for (std::int16_t sample : samples)
        le16(out, static_cast<std::uint16_t>(sample));
}

// The app as its main starts it, from a bundle made of the real interface files and bundle
// information (and whatever sounds a test puts there), on the virtual clock, with a fresh
// application, fresh user defaults and the log captured. The ad network is a port that refuses
// every connection, so the first ad fails. Nothing is launched until a test calls launch().
class AppTest : public ::testing::Test {
protected:
    AppTest() : sandbox({"-RaVezAdServerHost", refusedHost(), "-RaVezContentHost", refusedHost()}) {
        UIApplication::resetSharedApplication();
        UIDisplay::shared().attach();
        AnimationEngine::shared().tick(time.now());
        for (const char* name : {"Info.plist", "MainWindow.plist", "ClatterboxViewController.plist"})
            std::filesystem::copy_file(sourcePath(std::string("app/resources/") + name),
                                       bundle.path() + "/" + name);
        NSBundle::setMainBundle(std::make_shared<NSBundle>(bundle.path()));
        registerUIKitClasses();
        registerAppClasses();
        UINib::installViewControllerNibLoader();
        previousSink_ = setNSLogSink([this](const std::string& line) { logLines.push_back(line); });
        Mixer::shared()->stopAll();
    }
    void TearDown() override {
        AdViewController::releaseKeptHostsForTesting();
        launcher.reset();
        time.advance(60);
    }
    ~AppTest() override {
        Mixer::shared()->stopAll();
        setNSLogSink(previousSink_);
        UIViewController::setNibLoader(nullptr);
        NSBundle::setMainBundle(nullptr);
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }

    // Launches the app; false (with the launcher's message) when it did not launch.
    ::testing::AssertionResult launch() {
        launcher = std::make_unique<ApplicationLauncher>();
        if (auto error = launcher->launch())
            return ::testing::AssertionFailure() << *error;
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<ClatterboxAppDelegate> appDelegate() const {
        auto delegate = UIApplication::sharedApplication()->delegate().lock();
        return std::dynamic_pointer_cast<ClatterboxAppDelegate>(delegate);
    }
    std::shared_ptr<ClatterboxViewController> soundboard() const {
        auto delegate = appDelegate();
        return delegate ? delegate->viewController() : nullptr;
    }
    std::shared_ptr<UIButton> button(int number) const {
        return std::dynamic_pointer_cast<UIButton>(soundboard()->view()->viewWithTag(number));
    }
    // The ad host: the controller of the soundboard's subview that is not a button.
    std::shared_ptr<AdViewController> adHost() const {
        for (const auto& subview : soundboard()->view()->subviews())
            if (auto host = std::dynamic_pointer_cast<AdViewController>(subview->viewController()))
                return host;
        return nullptr;
    }

    // A tap in the middle of the button, through the application as the hosts send it.
    void tap(int number) const {
        auto target = button(number);
        CGRect frame = target->convertRectToView(target->bounds(), nullptr);
        CGPoint centre = target->window()->convertPointToScreen(
            CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, centre);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, centre);
    }

    int logCount(const std::string& line) const {
        int count = 0;
        for (const auto& logged : logLines)
            count += logged == line;
        return count;
    }

    std::string refusedHost() const { return "127.0.0.1:" + std::to_string(refused.port()); }

    VirtualTime time;
    RefusedPort refused;
    ServiceSandbox sandbox;
    TemporaryDirectory bundle;
    std::unique_ptr<ApplicationLauncher> launcher;
    std::vector<std::string> logLines;

private:
    NSLogSink previousSink_;
};
