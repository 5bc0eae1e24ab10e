#include "RunningAdnet.h"

#include <gtest/gtest.h>

#include <string>

// The canvas page the ad client shows for a "canvas" click: it must define `ravez` and `cb`, talk
// back only through "ravez" URLs, and treat the ad's texts it is handed as text.
class AdnetCanvasPage : public ::testing::Test {
protected:
    void SetUp() override {
        auto result = adnet.get("/static/iphone/canvas.html");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
        page = result->body;
    }
    bool has(const std::string& part) const { return page.find(part) != std::string::npos; }

    RunningAdnet adnet;
    std::string page;
};

TEST_F(AdnetCanvasPage, DefinesTheBridgeTheApplicationLooksFor) {
    EXPECT_TRUE(isValidUTF8(page));
    EXPECT_TRUE(has("<meta name=\"viewport\" content=\"width=320"));
    EXPECT_TRUE(has("var ravez = {"));
    EXPECT_TRUE(has("function cb(url, title)"));
    // Its controls: open the ad's address (escaped as one query value) and close the canvas.
    EXPECT_TRUE(has("window.location.href = \"ravez://\" + command"));
    EXPECT_TRUE(has("ravez.send(\"launch\", { url: address })"));
    EXPECT_TRUE(has("ravez.send(\"closecanvas\", {})"));
    EXPECT_TRUE(has("encodeURIComponent(parameters[name])"));
}

TEST_F(AdnetCanvasPage, HandsOverTextsOnlyAsText) {
    // Nothing that turns the handed-over texts into markup or script, and nothing loaded from
    // elsewhere that could.
    for (const char* unsafe : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(",
                               "new Function", "setTimeout(\"", " src=", "<link", "<iframe"})
        EXPECT_FALSE(has(unsafe)) << unsafe;
    EXPECT_TRUE(has(".textContent = ravez.adTitle"));
}
