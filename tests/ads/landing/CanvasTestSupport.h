/*
 * Base fixture for the landing canvas. Each test gets a 320×480 window holding a soundboard view
 * with the ad view at its foot, plus a scripted web engine that stays shared for the test's whole
 * life and serves the canvas page. present and presentOnScreen create a controller and show the
 * canvas from the ad view, and helpers read back the shown URL, the opened URLs and the closing
 * phases. TearDown requires that every presentation was dismissed. ScriptCallReader parses a
 * cb('..', '..') script back into its two decoded strings.
 */
#pragma once

#include "ads/core/RaVezAdNetwork.h"
#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezCanvasWebView.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/ScriptedWebPage.h"
#include "tests/ads/support/TestPublisher.h"
#include "tests/platform/uikit/UIKitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The soundboard's window with the ad view at its foot, and the scripted web engine serving the
// content host's canvas page (which defines `ravez`) unless a test describes it otherwise.
class CanvasTest : public UIKitTest {
protected:
    // The entry transition: the background grows, then the page fades in.
    static constexpr double entryDuration = 0.8 + 3.0 / 60;
    // 0.8 + 3/60 = 0.85 s; presentOnScreen waits this long before expecting the canvas on screen.
    static constexpr const char* adURL = "http://ads.test/click/drum-studio";

    // The engine is installed in the constructor and cleared in the destructor, so it is still
    // shared while TearDown dismisses the controller.
    CanvasTest() { WebEngine::setShared(engine); }
    ~CanvasTest() override { WebEngine::setShared(nullptr); }

    void SetUp() override {
        appWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        soundboard = std::make_shared<UIView>(CGRectMake(0, 20, 320, 460));
        // The ad view runs from y 412 to 412 + 48 = 460, which is the soundboard's bottom edge.
        adView = std::make_shared<UIView>(CGRectMake(0, 412, 320, 48));
        appWindow->addSubview(soundboard);
        soundboard->addSubview(adView);
        appWindow->makeKeyAndVisible();
        describeCanvasPage({});
    }
    void TearDown() override {
        // No test leaves a page on screen behind it, and every presentation was answered.
        if (controller && controller->phase() == RaVezModalViewController::Phase::OnScreen)
            controller->relinquishScreen();
        // The 5 s advance lets any exit run to its end before the checks that no landing page
        // remains and that will/did presentation counts are equal.
        time.advance(5);
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, publisher->didDismissFullScreenModalCount);
        UIKitTest::TearDown();
    }

    static std::string canvasPageURL() { return RaVezAdNetwork::canvasPageURL(); }

    // The canvas page, defining `ravez` unless the description says otherwise.
    void describeCanvasPage(ScriptedPage page) {
        // try_emplace adds the "object" answer only when the description gives none, so a test can
        // supply its own answer for typeof(ravez).
        page.scriptResults.try_emplace("typeof(ravez)", "object");
        if (page.title.empty())
            page.title = "Canvas";
        engine->addPage(canvasPageURL(), std::move(page));
    }

    // Passing std::nullopt as the title presents with no title.
    void present(const std::string& url = adURL, std::optional<std::string> title = "Drum Studio") {
        // Each call replaces the previous controller.
        controller = std::make_shared<RaVezCanvasController>();
        controller->presentCanvasFromView(adView, NSURL::URLWithString(url), std::move(title), publisher);
    }
    // Presents and lets the canvas come on screen with its data handed over.
    void presentOnScreen() {
        present();
        time.advance(entryDuration);
        // These ASSERTs return only from this helper; the calling test goes on running.
        ASSERT_EQ(controller->phase(), RaVezModalViewController::Phase::OnScreen);
        ASSERT_FALSE(controller->canvas()->initialLoad());
    }

    std::shared_ptr<ScriptedWebPage> page() const { return ScriptedWebPage::of(*controller->canvas()); }
    std::string shownURL() const {
        auto request = controller->canvas()->request();
        // Gives "(none)" when the canvas has no request.
        return request ? request->URL()->absoluteString() : std::string("(none)");
    }
    const std::vector<std::string>& openedURLs() const {
        return UIApplication::sharedApplication()->openedURLs();
    }
    // The canvas is on its way out (or gone), having given the screen back.
    bool closing() const {
        // OnScreen and earlier phases do not count as closing.
        auto phase = controller->phase();
        return phase == RaVezModalViewController::Phase::FadingOut ||
               phase == RaVezModalViewController::Phase::Leaving ||
               phase == RaVezModalViewController::Phase::CleanedUp;
    }
    // The screen is the application's again, with nothing of the canvas left.
    void expectScreenGivenBack() {
        auto application = UIApplication::sharedApplication();
        EXPECT_EQ(application->keyWindow(), appWindow);
        // Exactly one window remains, and the soundboard is its only subview.
        EXPECT_EQ(application->windows(), std::vector<std::shared_ptr<UIWindow>>{appWindow});
        EXPECT_EQ(appWindow->subviews(), std::vector<std::shared_ptr<UIView>>{soundboard});
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);
        // Exactly one will/did pair is expected, so this check fits tests that present once.
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    }

    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    std::shared_ptr<UIWindow> appWindow;
    std::shared_ptr<UIView> soundboard;
    std::shared_ptr<UIView> adView;
    std::shared_ptr<TestPublisher> publisher = std::make_shared<TestPublisher>();
    std::shared_ptr<RaVezCanvasController> controller;
};

// Reads back a script "cb('...', '...')": the two string literals decoded, or none when the script
// is not exactly one call of cb with two single-quoted literals.
class ScriptCallReader {
public:
    // The spacing is strict: "cb('a', 'b')" yields ("a", "b"), while "cb('a','b')" or a trailing
    // ";" yields none.
    static std::optional<std::pair<std::string, std::string>> cbArguments(const std::string& script) {
        ScriptCallReader reader(script);
        if (!reader.expect("cb("))
            return std::nullopt;
        auto first = reader.literal();
        if (!first || !reader.expect(", "))
            return std::nullopt;
        auto second = reader.literal();
        if (!second || !reader.expect(")") || reader.at_ != script.size())
            return std::nullopt;
        return std::make_pair(*first, *second);
    }

private:
    // Only a reference to the text is held, so the reader must not outlive the string; cbArguments
    // keeps both in one scope.
    explicit ScriptCallReader(const std::string& text) : text_(text) {}

    // Moves past the part only on a match; a part running past the end compares shorter and fails.
    bool expect(const std::string& part) {
        if (text_.compare(at_, part.size(), part) != 0)
            return false;
        at_ += part.size();
        return true;
    }
    // Reads exactly `digits` hex characters of either case. It fails when too few remain or any
    // one is not hex, and callers then abandon the whole parse.
    std::optional<std::uint32_t> hex(std::size_t digits) {
        if (at_ + digits > text_.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            char c = text_[at_++];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }
    // Encodes one code point in 1 to 4 bytes by range; for example, 0xE9 gives 0xC3 (0xC0 | 3) and
    // 0xA9 (0x80 | 0x29).
    static void appendUTF8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // A single-quoted literal as a script reads it; a raw quote or line break ends it badly.
    std::optional<std::string> literal() {
        if (!expect("'"))
            return std::nullopt;
        std::string out;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '\'')
                return out;
            // A raw CR or LF, or either of two three-byte sequences, ends the literal with a
            // failure.
            if (c == '\n' || c == '\r' || text_.compare(at_ - 1, 3, "\xE2\x80\xA8") == 0 ||
                text_.compare(at_ - 1, 3, "\xE2\x80\xA9") == 0)
                return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                return std::nullopt;
            char escape = text_[at_++];
            if (escape == 'u') {
                auto unit = hex(4);
                if (!unit)
                    return std::nullopt;
                std::uint32_t code = *unit;
                if (code >= 0xD800 && code < 0xDC00 && expect("\\u")) {
                    auto low = hex(4);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                }
                appendUTF8(out, code);
            } else if (escape == 'x') {
                // A \x value is treated as a code point, so \xE9 becomes two UTF-8 bytes rather
                // than one raw byte.
                auto byte = hex(2);
                if (!byte)
                    return std::nullopt;
                appendUTF8(out, *byte);
            } else if (escape == 'n') {
                out += '\n';
            } else if (escape == 'r') {
                out += '\r';
            } else if (escape == 't') {
                out += '\t';
            } else {
                out += escape;
            }
        }
        // The text ran out before a closing quote.
        return std::nullopt;
    }

    const std::string& text_;
    // Position of the next unread character of text_.
    std::size_t at_ = 0;
};
