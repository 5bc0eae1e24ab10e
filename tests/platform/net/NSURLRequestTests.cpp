#include "platform/net/NSURLRequest.h"

#include <gtest/gtest.h>

TEST(NSURLRequestTest, HeaderFieldsAreSetReplacedAndRemovedWithoutRegardToCase) {
    NSURLRequest request(NSURL::URLWithString("http://example.com/"));
    request.setValueForHTTPHeaderField("one", "X-Field");
    request.setValueForHTTPHeaderField("two", "x-field");
    request.setValueForHTTPHeaderField("text/plain", "Content-Type");
    EXPECT_EQ(request.valueForHTTPHeaderField("X-FIELD"), "two");
    EXPECT_EQ(request.allHTTPHeaderFields().size(), 2u);

    request.setValueForHTTPHeaderField(std::nullopt, "X-Field");
    EXPECT_FALSE(request.valueForHTTPHeaderField("X-Field"));
    EXPECT_EQ(request.allHTTPHeaderFields().size(), 1u);
}
