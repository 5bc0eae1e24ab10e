#include "platform/net/NSURLResponse.h"

#include <gtest/gtest.h>

namespace {
NSHTTPURLResponse responseWith(std::vector<std::pair<std::string, std::string>> fields) {
    return NSHTTPURLResponse(NSURL::URLWithString("http://example.com/"), 200, std::move(fields));
}
} // namespace

TEST(NSHTTPURLResponseTest, ExpectedLengthIsKnownOnlyFromOneValidContentLength) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        long long length;
    };
    const std::vector<Case> cases = {
        {{{"content-length", " 12 "}}, 12},
        {{}, -1},
        {{{"Content-Length", "12abc"}}, -1},
        {{{"Content-Length", "-5"}}, -1},
        {{{"Content-Length", "99999999999999999999999"}}, -1},
        {{{"Content-Length", "7"}, {"Content-Length", "7"}}, 7},
        {{{"Content-Length", "7"}, {"Content-Length", "8"}}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(responseWith(c.fields).expectedContentLength(), c.length);
}

TEST(NSHTTPURLResponseTest, FieldsAndMediaType) {
    auto response = responseWith({{"Content-Type", " Image/PNG ; q=1"}, {"Vary", "a"}, {"vary", "b"}});
    EXPECT_EQ(response.MIMEType(), "image/png");
    EXPECT_EQ(response.valueForHTTPHeaderField("VARY"), "a, b");
    EXPECT_FALSE(response.valueForHTTPHeaderField("Location"));
    EXPECT_EQ(responseWith({}).MIMEType(), "");
}
