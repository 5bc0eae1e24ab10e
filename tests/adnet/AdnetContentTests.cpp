/*
 * Checks the static content a RunningAdnet serves over HTTP. Icons must decode as PNGs at the
 * sizes AdImages gives, and every action icon must be a distinct picture. The four language
 * strings files must hold exactly the keys the ad client translates. Unknown languages, other
 * folders and escaping paths must get 404, and a landing page must be HTML. The image() helper
 * fetches and decodes in one step, returning null on any failure, so tests can assert presence or
 * absence alike.
 */
#include "RunningAdnet.h"

#include "adnet/AdImages.h"

#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/graphics/UIImage.h"

#include <gtest/gtest.h>

namespace {
// Every text the ad client translates.
const char* const translatedKeys[] = {
    "Ads by RaVez",
    "Cancel",
    "Launch Safari",
    "Email link",
    "Whoops",
    "Ok",
    "That page is not supported.",
    "Couldn't connect to that page.",
    "That file can't be displayed.",
    "That page is too large to load.",
    "That page is not secure.",
    "That page could not be loaded.",
    "Call %@?",
    "Call",
    "Add %@ to your Address Book?",
    "Add",
};

// Counts non-overlapping matches by resuming just past each one. For example, "Call %@?" holds
// "%@" once and "%" once.
std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

class AdnetContent : public ::testing::Test {
protected:
    std::shared_ptr<UIImage> image(const std::string& path) {
        auto result = adnet.get(path);
        // Anything other than a 200 reply typed image/png counts as no image. The negative checks
        // at the end of the first test therefore pass on a 404 or on any reply that is not a PNG.
        if (!result || result->status != 200 || result->get_header_value("Content-Type") != "image/png")
            return nullptr;
        return UIImage::imageWithData(Bytes(result->body.begin(), result->body.end()));
    }

    RunningAdnet adnet;
};

TEST_F(AdnetContent, BrowserAndActionIconsDecode) {
    for (const std::string& name : AdImages::browserIconNames()) {
        auto icon = image("/static/iphone/browser/" + name + ".png");
        ASSERT_TRUE(icon) << name;
        // Only the width is compared with the expected side; the height is not checked.
        EXPECT_EQ(icon->size().width, AdImages::browserIconSide);
    }
    for (const std::string& name : AdImages::actionIconNames()) {
        auto icon = image("/static/iphone/img/" + name + ".png");
        ASSERT_TRUE(icon) << name;
        EXPECT_EQ(icon->size().width, AdImages::actionIconSide);
    }
    // Names outside the icon lists must not be served as images, in either folder.
    EXPECT_FALSE(image("/static/iphone/img/teleport.png"));
    EXPECT_FALSE(image("/static/iphone/browser/home.png"));
}

TEST_F(AdnetContent, IconsAreDistinctPictures) {
    std::set<std::string> seen;
    for (const std::string& name : AdImages::actionIconNames()) {
        auto result = adnet.get("/static/iphone/img/" + name + ".png");
        ASSERT_TRUE(result);
        // Bodies are compared byte for byte, so two icons with identical files fail even if their
        // names differ.
        EXPECT_TRUE(seen.insert(result->body).second) << name << " looks like another icon";
    }
    // The enabled and disabled back buttons must also be different pictures.
    EXPECT_NE(adnet.get("/static/iphone/browser/back.png")->body,
              adnet.get("/static/iphone/browser/back_disable.png")->body);
}

TEST_F(AdnetContent, StringsFilesTranslateEveryKey) {
    for (const char* language : {"de", "fr", "es", "ja"}) {
        SCOPED_TRACE(language);
        auto result = adnet.get(std::string("/static/iphone/i18n/20090617/") + language + ".strings");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        EXPECT_TRUE(isValidUTF8(result->body));
        std::optional<NSError> error;
        Value table = NSPropertyListSerialization::dictionaryFromStringsFileData(result->body, &error);
        ASSERT_TRUE(table.isDictionary()) << (error ? error->localizedDescription().value_or("") : "");
        // The size check catches extra keys, and the loop below catches missing ones. Adding a
        // translated text therefore means adding it to translatedKeys and to every language file.
        EXPECT_EQ(table.asDictionary()->size(), std::size(translatedKeys));
        for (const char* key : translatedKeys) {
            const Value& translation = table[key];
            ASSERT_TRUE(translation.isString()) << key;
            EXPECT_FALSE(translation.stringValue().empty()) << key;
            // The translation is used as a format with the key's one argument.
            EXPECT_EQ(occurrences(translation.stringValue(), "%@"), occurrences(key, "%@")) << key;
            // Counting "%" as well as "%@" catches a translation that adds another directive, such
            // as "%d", which the single argument could not fill. A key with one "%@" needs exactly
            // one "%" in its translation.
            EXPECT_EQ(occurrences(translation.stringValue(), "%"), occurrences(key, "%")) << key;
        }
    }
}

TEST_F(AdnetContent, UnknownLanguagesAndPathsOutsideTheContentAre404) {
    // Only the four languages, and only in the one folder, are served, so "en" fails like an
    // unknown code. Plain or percent-encoded dot segments must not reach inventory.json, which is
    // also 404 at the root. The bare folder and hidden or missing landing files are 404 as well.
    for (const char* path : {
             "/static/iphone/i18n/20090617/xx.strings",
             "/static/iphone/i18n/20090617/en.strings",
             "/static/iphone/i18n/20090101/de.strings",
             "/static/iphone/i18n/20090617/..%2F..%2F..%2F..%2Finventory.json",
             "/static/iphone/i18n/20090617/%2E%2E/%2E%2E/%2E%2E/%2E%2E/inventory.json",
             "/inventory.json/../inventory.json",
             "/landing/.hidden.html",
             "/inventory.json",
             "/static/iphone/i18n/20090617",
             "/landing/nope.html",
         }) {
        auto result = adnet.get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
    }
}

TEST_F(AdnetContent, LandingPagesAreHTML) {
    auto result = adnet.get("/landing/horn-pro.html");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // The body must carry the landing page's own title, not just any HTML.
    EXPECT_NE(result->body.find("<title>Clatterbox Pro</title>"), std::string::npos);
}
