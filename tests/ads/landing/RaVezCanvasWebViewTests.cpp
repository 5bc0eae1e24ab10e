#include "CanvasTestSupport.h"

#include "platform/net/NSURLConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns the parsed dictionary into plain strings for comparison. A value that is not a string
// fails the test and shows up as a placeholder, so the comparison still reports it.
std::map<std::string, std::string> asMap(const Dictionary& dictionary) {
    std::map<std::string, std::string> result;
    for (const auto& [key, value] : dictionary) {
        EXPECT_TRUE(value.isString()) << key;
        result[key] = value.isString() ? value.stringValue() : "(not a string)";
    }
    return result;
}

// Every byte but letters and digits escaped, so that the text is one query value.
std::string queryValue(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : text) {
        // Only ASCII letters and digits pass through. Every other byte, each byte of a multi-byte
        // character included, becomes a percent escape.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            escaped += static_cast<char>(c);
        } else {
            // The high and low nibble each give one uppercase hex digit, so a space (0x20) becomes
            // %20 and ':' (0x3A) becomes %3A.
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0xF];
        }
    }
    return escaped;
}

} // namespace

TEST(RaVezCanvasWebViewQuery, DictionaryWithQueryString) {
    struct Case {
        const char* query;
        std::map<std::string, std::string> expected;
    };
    // Where a key repeats, the last value wins: a=1&a=2&b=3&a=4 leaves a as 4. A '+' stays a plus
    // rather than turning into a space.
    const Case cases[] = {
        {"", {}},
        {"url=http%3A%2F%2Fshop.test%2Fa%3Fb%3D1", {{"url", "http://shop.test/a?b=1"}}},
        {"a=1&a=2&b=3&a=4", {{"a", "4"}, {"b", "3"}}},
        // Pieces without "=", or with "=" first or last, add nothing.
        {"flag&=orphan&empty=&a=1", {{"a", "1"}}},
        {"&&a=1&", {{"a", "1"}}},
        // Only the first "=" splits; an escaped one stays inside the value.
        {"a=b=c&d=x%3Dy", {{"a", "b=c"}, {"d", "x=y"}}},
        {"a%20key=one+two%2B", {{"a key", "one+two+"}}},
        // Escapes that are not ASCII text, or not escapes at all, drop their pair only.
        {"name=caf%C3%A9&b=2", {{"b", "2"}}},
        {"caf%C3%A9=x&b=2", {{"b", "2"}}},
        {"a=%zz&b=%4&c=%41", {{"c", "A"}}},
        // Text that was never escaped is kept as it is.
        {"n=\xC3\xA9t\xC3\xA9", {{"n", "\xC3\xA9t\xC3\xA9"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asMap(RaVezCanvasWebView::dictionaryWithQueryString(c.query)), c.expected) << c.query;
}

// The page reads back exactly the texts it was given, whatever they hold: every text is one string
// value of the call, never script.
TEST(RaVezCanvasWebViewScript, CallbackScriptCarriesTextsAsValues) {
    struct Case {
        const char* name;
        std::string url;
        std::string title;
        std::string expectedTitle;
    };
    // The controls case passes its length, 12, so the embedded NUL byte stays in the string
    // instead of ending it. In the not UTF-8 case, each of the two bytes that are not valid UTF-8
    // comes back as its own replacement sequence, while the text around them is kept.
    const Case cases[] = {
        {"plain", "http://ads.test/a#sdk", "Drum Studio", "Drum Studio"},
        {"quotes", "http://ads.test/it's?x=');alert(1);//#sdk", "Tony's \"Pizza\"", "Tony's \"Pizza\""},
        {"backslashes", "http://ads.test/#sdk", "a\\', \\\\'b\\", "a\\', \\\\'b\\"},
        {"script end", "http://ads.test/#sdk", "</script><script>alert(1)</script>",
         "</script><script>alert(1)</script>"},
        {"line breaks", "http://ads.test/#sdk",
         "one\ntwo\rthree\xE2\x80\xA8"
         "four\xE2\x80\xA9"
         "five",
         "one\ntwo\rthree\xE2\x80\xA8"
         "four\xE2\x80\xA9"
         "five"},
        {"controls", "http://ads.test/#sdk", std::string("nul\0tab\tdel\x7F", 12),
         std::string("nul\0tab\tdel\x7F", 12)},
        {"non-ASCII", "http://ads.test/#sdk", "Caf\xC3\xA9 \xF0\x9F\xA5\x81 \xE6\x97\xA5",
         "Caf\xC3\xA9 \xF0\x9F\xA5\x81 \xE6\x97\xA5"},
        {"not UTF-8", "http://ads.test/#sdk", "bad\xFF\xC3(", "bad\xEF\xBF\xBD\xEF\xBF\xBD("},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = RaVezCanvasWebView::callbackScript(c.url, c.title);
        // Plain printable ASCII, so no text can end the line, the literal or a script element.
        EXPECT_TRUE(std::all_of(script.begin(), script.end(), [](char ch) {
            return ch >= 0x20 && ch < 0x7F;
        })) << script;
        // No "</" appears anywhere, so the script cannot close an enclosing element even when a
        // title holds one.
        EXPECT_EQ(script.find("</"), std::string::npos) << script;
        // The arguments are read back by parsing the call, so they match only if each text became
        // exactly one complete literal.
        auto arguments = ScriptCallReader::cbArguments(script);
        ASSERT_TRUE(arguments) << script;
        EXPECT_EQ(arguments->first, c.url);
        EXPECT_EQ(arguments->second, c.expectedTitle);
    }
}

TEST(RaVezCanvasWebViewURL, CanvasUrlGainsTheSdkFragment) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> expected;
    };
    // Query and escapes in the given address are kept; only the fragment is appended.
    const Case cases[] = {
        {"http://ads.test/click?id=7&x=%20", "http://ads.test/click?id=7&x=%20#sdk"},
        {"http://ads.test/", "http://ads.test/#sdk"},
        // A second fragment cannot be added: the page gets an empty address instead of a wrong one.
        {"http://ads.test/a#top", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // The shared engine is set only while the view is created and cleared straight after. The one
    // view is then reused for every case of the setter.
    VirtualTime time;
    auto engine = ScriptedWebEngine::create();
    WebEngine::setShared(engine);
    auto canvas = RaVezCanvasWebView::create(CGRectMake(0, 0, 320, 295));
    WebEngine::setShared(nullptr);
    for (const auto& c : cases) {
        // A null address is stored as null and read back as none.
        canvas->setCanvasUrl(c.given ? NSURL::URLWithString(*c.given) : nullptr);
        auto url = canvas->canvasUrl();
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected)
            << c.given.value_or("(none)");
    }
}

// ---- The bridge

using RaVezCanvasBridge = CanvasTest;

TEST_F(RaVezCanvasBridge, CommandsFromTheCanvasPage) {
    struct Case {
        const char* url;
        std::vector<std::string> opened;
        bool closes;
    };
    // Case matters twice: CloseCanvas is an unknown command, and RAVEZ is not the bridge's scheme.
    // A launch address may arrive unescaped as long as it is the url value. An empty or unparsable
    // address, or one with non-ASCII escapes, opens nothing.
    const Case cases[] = {
        {"ravez://launch?url=http%3A%2F%2Fshop.test%2Fitem%3Fid%3D7%26s%3Da%2Bb",
         {"http://shop.test/item?id=7&s=a+b"},
         false},
        {"ravez://launch?from=canvas&url=http://shop.test/plain", {"http://shop.test/plain"}, false},
        {"ravez://launch?url=tel%3A555-0134", {"tel:555-0134"}, false},
        // No usable address: nothing is opened.
        {"ravez://launch", {}, false},
        {"ravez://launch?url=", {}, false},
        {"ravez://launch?url=not%20a%20url", {}, false},
        {"ravez://launch?url=http%3A%2F%2Fcaf%C3%A9.test%2F", {}, false},
        {"ravez://closecanvas", {}, true},
        {"ravez://closecanvas?later=1", {}, true},
        {"ravez://unknown?url=http%3A%2F%2Fshop.test%2F", {}, false},
        {"ravez://CloseCanvas", {}, false},
        // Another scheme is no command, whatever it looks like.
        {"RAVEZ://closecanvas", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UIApplication::resetSharedApplication();
        appWindow->makeKeyAndVisible();
        publisher = std::make_shared<TestPublisher>();
        presentOnScreen();
        const auto requestedBefore = engine->requestedURLs().size();
        const auto historyBefore = page()->historyURLs();

        // A true return only shows that the page made the navigation. The time.advance(0) that
        // follows lets the bridge act on it.
        ASSERT_TRUE(page()->navigateFromScript(c.url));
        time.advance(0);

        EXPECT_EQ(openedURLs(), c.opened);
        EXPECT_EQ(closing(), c.closes);
        // A command never loads.
        EXPECT_EQ(engine->requestedURLs().size(), requestedBefore);
        EXPECT_EQ(page()->historyURLs(), historyBefore);
        // After any command the shown page is still the canvas page.
        EXPECT_EQ(shownURL(), canvasPageURL());
        // Each case gives up the screen and waits out the exit, so the next case can present
        // afresh.
        controller->relinquishScreen();
        time.advance(2);
        expectScreenGivenBack();
    }
}

// The bridge launches only what a landing page may open; the platform's own refusal is not relied
// upon.
TEST_F(RaVezCanvasBridge, LaunchOpensOnlyWhatALandingPageMayOpen) {
    struct Case {
        const char* address;
        bool opened;
    };
    // Scheme matching ignores case for allowed and refused schemes alike. itms-services is refused
    // even though it begins like itms.
    const Case cases[] = {
        {"http://shop.test/a", true},
        {"HTTPS://shop.test/a", true},
        {"tel:555-0134", true},
        {"TEL://555-0134", true},
        {"mailto:news@clatterbox.example?subject=Hi", true},
        {"sms:555-0147", true},
        {"itms://store.test/app/drums", true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hello", false},
        {"chrome://settings", false},
        {"view-source:http://shop.test/a", false},
        {"about:blank", false},
        {"ftp://files.test/x", false},
        {"ravez://closecanvas", false},
        {"itms-services://?action=download-manifest", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        UIApplication::resetSharedApplication();
        appWindow->makeKeyAndVisible();
        publisher = std::make_shared<TestPublisher>();
        presentOnScreen();

        // The address is fully escaped, so its own ':', '?', '&' and '=' cannot change how the
        // launch query is read.
        ASSERT_TRUE(page()->navigateFromScript("ravez://launch?url=" + queryValue(c.address)));
        time.advance(0);

        // An allowed address is opened exactly as given, with its scheme's case unchanged.
        EXPECT_EQ(openedURLs(), c.opened ? std::vector<std::string>{c.address} : std::vector<std::string>{});
        EXPECT_FALSE(closing());
        controller->relinquishScreen();
        time.advance(2);
        expectScreenGivenBack();
    }
}

TEST_F(RaVezCanvasBridge, CommandsFromElsewhereAreRefusedAndIgnored) {
    // The canvas page URL must match exactly: the same URL with a query added counts as elsewhere.
    const std::string elsewhere[] = {
        "http://other.test/fake-canvas.html",
        // The content host's other pages are not the canvas page either.
        "http://" + RaVezAdNetwork::contentHost() + "/landing/drum-studio.html",
        canvasPageURL() + "?copy=1",
    };
    for (const auto& url : elsewhere) {
        SCOPED_TRACE(url);
        // A page that looks like the canvas and calls the bridge as soon as it has loaded.
        engine->addPage(
            url, {.title = "Imitation",
                  .scriptResults = {{"typeof(ravez)", "object"}},
                  .navigateOnLoad = {"ravez://launch?url=http%3A%2F%2Fevil.test%2F", "ravez://closecanvas"}});
        describeCanvasPage({.links = {{"away", url}}});
        UIApplication::resetSharedApplication();
        appWindow->makeKeyAndVisible();
        publisher = std::make_shared<TestPublisher>();
        presentOnScreen();

        // Following the link loads the imitation, whose probe answers object and which fires both
        // commands on load. Neither command is obeyed.
        page()->clickLink("away");
        time.advance(1);
        EXPECT_EQ(shownURL(), url);
        EXPECT_TRUE(openedURLs().empty());
        EXPECT_FALSE(closing());
        controller->relinquishScreen();
        time.advance(2);
        expectScreenGivenBack();
    }
}

TEST_F(RaVezCanvasBridge, CommandsFromAFrameInsideTheCanvasAreRefused) {
    presentOnScreen();
    auto canvas = controller->canvas();
    for (const char* command : {"ravez://closecanvas", "ravez://launch?url=http%3A%2F%2Fevil.test%2F"}) {
        // A request whose main document is the canvas page, while its own URL is the command,
        // stands for a frame inside the page.
        NSURLRequest fromFrame(NSURL::URLWithString(command));
        fromFrame.setMainDocumentURL(NSURL::URLWithString(canvasPageURL()));
        // The load is refused, and the command is not carried out either.
        EXPECT_EQ(canvas->shouldStartLoadWithRequest(*canvas, fromFrame, UIWebViewNavigationTypeLinkClicked),
                  false);
    }
    time.advance(1);
    EXPECT_TRUE(openedURLs().empty());
    EXPECT_FALSE(closing());

    // The same command from the main frame is obeyed.
    NSURLRequest fromPage(NSURL::URLWithString("ravez://closecanvas"));
    // Request URL and main document URL are the same, so the command counts as coming from the
    // main frame.
    fromPage.setMainDocumentURL(NSURL::URLWithString("ravez://closecanvas"));
    // Still refused as a load, since commands never load, but this time the canvas closes.
    EXPECT_EQ(canvas->shouldStartLoadWithRequest(*canvas, fromPage, UIWebViewNavigationTypeLinkClicked),
              false);
    EXPECT_TRUE(closing());
}

// Ordinary links are neither refused nor treated as commands.
TEST_F(RaVezCanvasBridge, OtherNavigationsLoadFreely) {
    engine->addPage("http://shop.test/more", {.title = "More"});
    describeCanvasPage({.links = {{"more", "http://shop.test/more"}}});
    presentOnScreen();
    page()->clickLink("more");
    time.advance(0);
    EXPECT_EQ(shownURL(), "http://shop.test/more");
    EXPECT_FALSE(closing());
}
