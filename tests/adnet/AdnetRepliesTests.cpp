/*
 * Checks that every ad in the bundled inventory is served as a reply the ad client accepts and
 * that the URLs it hands out answer: images decode at the expected sizes, pixels are GIFs one
 * pixel wide, click responses carry what their action needs, store links redirect, rotation and
 * reset set the order, test parameters pick ads, and queued replies come first. adCases mirrors
 * the inventory, and a size check keeps the two in step. Images are checked by decoding response
 * bodies with the platform's UIImage.
 */
#include "RunningAdnet.h"

#include "platform/graphics/UIImage.h"

#include <gtest/gtest.h>

#include <set>

namespace {
// A failed request and a status other than 200 both count as no image, so callers need only test
// the pointer.
std::shared_ptr<UIImage> decoded(const httplib::Result& result) {
    if (!result || result->status != 200)
        return nullptr;
    return UIImage::imageWithData(Bytes(result->body.begin(), result->body.end()));
}

// Rows that leave out assetsThatFail get 0 from aggregate initialisation.
struct AdCase {
    const char* id;
    const char* action;
    int medium;         // 0 text ad with icon ("204"), 1 banner ("banner"), 2 flex ("markup")
    int assetsThatFail; // of a flex ad's asset table
};

// Ids, their click action and medium; flex-broken-asset is the one ad with an asset expected to
// fail.
const AdCase adCases[] = {
    {"horn-pro", "url", 0},
    {"drum-studio", "canvas", 0},
    {"pizza-call", "call", 0},
    {"hardware-contact", "contact", 0},
    {"ringtone-app", "app", 0},
    {"soundtrack-itunes", "itunes", 0},
    {"newsletter-mailto", "mailto", 0},
    {"joke-sms", "sms", 0},
    {"drums-banner", "url", 1},
    {"party-banner", "canvas", 1},
    {"flex-party", "url", 2},
    {"flex-pages", "url", 2},
    {"flex-malformed", "url", 2},
    {"flex-broken-asset", "url", 2, 1},
    // Search ads: an icon ("204") beside the search field.
    {"sound-search", "url", 0},
    {"ringtone-search", "url", 0},
};
} // namespace

class AdnetReplies : public ::testing::Test {
protected:
    RunningAdnet adnet;
};

// Every ad of the inventory is a reply the ad client accepts: its keys of the right kinds, its
// images and action icon decodable, its click and pixel URLs on this server and answering.
TEST_F(AdnetReplies, EveryKindOfAdIsAValidReply) {
    for (const AdCase& adCase : adCases) {
        SCOPED_TRACE(adCase.id);
        // test_ad picks the ad by id, so each row sees its own ad rather than the rotation's next.
        auto result = adnet.get(std::string("/ad_source.php?s=pub&test_ad=") + adCase.id);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        Value reply = RunningAdnet::json(result->body);
        ASSERT_TRUE(reply.isDictionary());
        EXPECT_EQ(reply["6"].stringValue(), adCase.action);
        ASSERT_TRUE(reply["jsonp_url"].isString());
        // The click URL must be this server's base plus "/click/" and the id.
        EXPECT_EQ(reply["jsonp_url"].stringValue(), adnet.url(std::string("/click/") + adCase.id));

        std::shared_ptr<UIImage> image;
        if (adCase.medium == 2) {
            ASSERT_TRUE(reply["markup"].isDictionary());
            EXPECT_TRUE(reply["text"].isAbsent());
            int failed = 0;
            // Only assets listed under markup["$"] with a string "u" are fetched; a flex ad
            // without such a table counts no failures.
            if (const Dictionary* assets = reply["markup"]["$"].asDictionary()) {
                for (const auto& [id, asset] : *assets) {
                    if (asset["u"].isString() && !decoded(adnet.getHandedOut(asset["u"].stringValue())))
                        ++failed;
                }
            }
            // Exactly the expected number fail: none for working flex ads, one for
            // flex-broken-asset.
            EXPECT_EQ(failed, adCase.assetsThatFail);
        } else if (adCase.medium == 1) {
            ASSERT_TRUE(reply["banner"].isString());
            image = decoded(adnet.getHandedOut(reply["banner"].stringValue()));
            ASSERT_TRUE(image);
            // Banners are 320 by 48 pixels.
            EXPECT_EQ(image->size().width, 320);
            EXPECT_EQ(image->size().height, 48);
        } else {
            ASSERT_TRUE(reply["204"].isString());
            ASSERT_TRUE(reply["text"].isString());
            EXPECT_FALSE(reply["text"].stringValue().empty());
            EXPECT_TRUE(reply["banner"].isAbsent());
            image = decoded(adnet.get(reply["204"].stringValue()));
            ASSERT_TRUE(image);
            // The text ad's icon is 38 pixels wide.
            EXPECT_EQ(image->size().width, 38);
        }
        // "18", when present, names the action icon; otherwise the icon is named after the action.
        std::string iconName = reply["18"].isString() ? reply["18"].stringValue() : adCase.action;
        EXPECT_TRUE(decoded(adnet.get("/static/iphone/img/" + iconName + ".png")));

        // Both pixel URLs must answer with a GIF one pixel wide.
        for (const char* pixelKey : {"cpm_url", "tracking_pixel"}) {
            ASSERT_TRUE(reply[pixelKey].isString());
            auto pixel = adnet.getHandedOut(reply[pixelKey].stringValue());
            ASSERT_TRUE(pixel);
            EXPECT_EQ(pixel->get_header_value("Content-Type"), "image/gif");
            auto pixelImage = decoded(pixel);
            ASSERT_TRUE(pixelImage);
            EXPECT_EQ(pixelImage->size().width, 1);
        }
    }
}

TEST_F(AdnetReplies, InventoryHasAnAdForEveryClickAction) {
    std::set<std::string> actions;
    for (const AdInventory::Ad& ad : adnet.server().inventory().ads())
        actions.insert(ad.action());
    for (const char* action : {"url", "canvas", "call", "contact", "app", "itunes", "mailto", "sms"})
        EXPECT_TRUE(actions.count(action)) << action;
    // Equal counts mean an ad added to the inventory must also get a row in adCases.
    EXPECT_EQ(adnet.server().inventory().ads().size(), std::size(adCases));
}

TEST_F(AdnetReplies, ClickResponsesCarryWhatTheirActionNeeds) {
    struct ClickCase {
        const char* id;
        const char* redirectPrefix; // "" when the response has no "redirect_url"
        bool acquisition;
        bool contact;
        bool onAffiliateHost = false;
    };
    // Path prefixes are joined to a base URL; "tel:", "mailto:" and "sms:" are compared as they
    // stand; "" means no redirect at all.
    const ClickCase cases[] = {
        {"horn-pro", "/landing/", false, false},
        {"drum-studio", "/landing/", false, false},
        {"pizza-call", "tel:", true, false},
        {"hardware-contact", "", true, true},
        // Store links go through the affiliate click host.
        {"ringtone-app", "/affiliate/", false, false, true},
        {"soundtrack-itunes", "/affiliate/", false, false, true},
        {"newsletter-mailto", "mailto:", false, false},
        {"joke-sms", "sms:", false, false},
        {"drums-banner", "/landing/", false, false},
        {"flex-party", "/landing/", false, false},
        {"flex-pages", "/landing/", false, false},
        // A click on a search ad without a query still leads to its results page.
        {"sound-search", "/landing/search?", false, false},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.id);
        auto result = adnet.post(std::string("/click/") + c.id, R"({"interactions":[]})");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        Value response = RunningAdnet::json(result->body);
        ASSERT_TRUE(response.isDictionary());
        std::string prefix = c.redirectPrefix;
        std::string base = c.onAffiliateHost ? adnet.server().affiliateClickURL() : adnet.server().baseURL();
        std::string redirect = response["redirect_url"].stringValue();
        if (prefix.empty()) {
            EXPECT_TRUE(response["redirect_url"].isAbsent());
        } else {
            // rfind at position 0 is a starts-with test; for horn-pro the redirect must start with
            // the base URL plus "/landing/".
            std::string expected = prefix.front() == '/' ? base + prefix : prefix;
            EXPECT_EQ(redirect.rfind(expected, 0), 0u) << redirect;
        }
        if (prefix.front() == '/' && redirect.starts_with(base)) {
            // Landing pages and store links lead to a page this server has, whatever host names it.
            auto page = adnet.get(redirect.substr(base.size()));
            ASSERT_TRUE(page);
            // 302 is allowed, as store links answer with a redirect.
            EXPECT_TRUE(page->status == 200 || page->status == 302) << page->status;
        }
        // "acquisition_url" is present exactly for the ads marked with an acquisition.
        EXPECT_EQ(response["acquisition_url"].isString(), c.acquisition);
        if (c.acquisition) {
            auto acquisition = adnet.getHandedOut(response["acquisition_url"].stringValue());
            ASSERT_TRUE(acquisition);
            EXPECT_EQ(acquisition->status, 200);
        }
        if (c.contact) {
            const Value& contact = response["contact"];
            ASSERT_TRUE(contact.isDictionary());
            EXPECT_EQ(contact["organization"].stringValue(), "Mick's Hardware");
            for (const char* key : {"phonenums", "emails", "addresses", "links"})
                EXPECT_TRUE(contact[key].isDictionary()) << key;
            // The contact's image URL must serve a decodable image.
            EXPECT_TRUE(decoded(adnet.getHandedOut(contact["image"].stringValue())));
        }
    }
}

TEST_F(AdnetReplies, StoreLinksRedirectToTheirPage) {
    auto result = adnet.get("/store/ringtone-maker");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 302);
    // The redirect goes to a landing page on this server named after the store id.
    EXPECT_EQ(result->get_header_value("Location"), adnet.url("/landing/ringtone-maker.html"));
    auto unknown = adnet.get("/store/no-such-app");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

// Ads marked to rotate are served in inventory order and start over after the last; reset makes
// the next one the first again.
TEST_F(AdnetReplies, RotationServesTheInventoryInTurnAndStartsOverOnReset) {
    std::vector<std::string> rotation;
    for (const AdInventory::Ad& ad : adnet.server().inventory().ads()) {
        if (ad.rotates)
            rotation.push_back(ad.id);
    }
    ASSERT_GE(rotation.size(), 2u);
    auto servedId = [&] {
        auto result = adnet.get("/ad_source.php?s=pub");
        Value reply = RunningAdnet::json(result ? result->body : "");
        std::string jsonp = reply["jsonp_url"].stringValue();
        // The served ad's id is the last path segment of its click URL.
        return jsonp.substr(jsonp.rfind('/') + 1);
    };
    for (std::size_t round = 0; round < 2; ++round) {
        for (const std::string& id : rotation)
            EXPECT_EQ(servedId(), id);
    }
    // One extra request moves the rotation off its start, so the reset has something to undo.
    servedId();
    ASSERT_EQ(adnet.post("/_reset", "")->status, 200);
    EXPECT_EQ(servedId(), rotation.front());
}

TEST_F(AdnetReplies, TestActionPicksAnAdOfThatAction) {
    struct Case {
        const char* query;
        const char* action; // nullptr: the rotation's next ad
    };
    // test_action counts only together with m=test, in either order; an unknown action or none
    // falls back to the rotation.
    const Case cases[] = {
        {"m=test&test_action=call", "call"},
        {"m=test&test_action=contact", "contact"},
        {"test_action=contact&m=test", "contact"},
        {"m=test&test_action=itunes", "itunes"},
        {"test_action=call", nullptr},            // without m=test it is no test request
        {"m=test&test_action=teleport", nullptr}, // no such action: an ordinary ad
        {"m=test", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Resetting before each row makes every fallback the first ad, horn-pro.
        adnet.post("/_reset", "");
        auto result = adnet.get(std::string("/ad_source.php?s=pub&") + c.query);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        Value reply = RunningAdnet::json(result->body);
        EXPECT_EQ(reply["6"].stringValue(),
                  c.action ? c.action : adnet.server().inventory().ads().front().action());
        if (!c.action) {
            EXPECT_EQ(reply["jsonp_url"].stringValue(), adnet.url("/click/horn-pro"));
        }
    }
    // An unknown test_ad is a 404, not a fallback ad.
    auto unknown = adnet.get("/ad_source.php?test_ad=nope");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST_F(AdnetReplies, QueuedRepliesComeFirstInOrder) {
    // Queued entries are served one per request in order: a named ad, then a bare 500, then a raw
    // 200 body.
    ASSERT_EQ(adnet.post("/_next?ad=party-banner", "")->status, 200);
    ASSERT_EQ(adnet.post("/_next?status=500", "")->status, 200);
    ASSERT_EQ(adnet.post("/_next?status=200", "not json at all")->status, 200);

    auto first = adnet.get("/ad_source.php?s=pub&m=test&test_action=call");
    // The queued ad wins even over test_action=call in the same request.
    EXPECT_EQ(RunningAdnet::json(first->body)["jsonp_url"].stringValue(), adnet.url("/click/party-banner"));
    auto second = adnet.get("/ad_source.php?s=pub");
    EXPECT_EQ(second->status, 500);
    // A queued status without a body is served with an empty body.
    EXPECT_EQ(second->body, "");
    auto third = adnet.get("/ad_source.php?s=pub");
    EXPECT_EQ(third->status, 200);
    EXPECT_EQ(third->body, "not json at all");
    auto fourth = adnet.get("/ad_source.php?s=pub");
    // With the queue drained, serving returns to the rotation, starting at horn-pro.
    EXPECT_EQ(RunningAdnet::json(fourth->body)["jsonp_url"].stringValue(), adnet.url("/click/horn-pro"));

    // An unknown ad, a status of 99, a status that is not a number and a request with no
    // parameters are each refused with 400.
    for (const char* bad : {"/_next?ad=nope", "/_next?status=99", "/_next?status=abc", "/_next"})
        EXPECT_EQ(adnet.post(bad, "")->status, 400) << bad;
}
