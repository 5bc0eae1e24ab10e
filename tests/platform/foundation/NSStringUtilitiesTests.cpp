#include "platform/foundation/NSStringUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NSStringUtilities, TrimsWhitespaceAndNewlinesAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {"  http://x.test/a b \r\n", "http://x.test/a b"},
        {"\t\v\f\r\n", ""},
        {"\xC2\xA0x\xE3\x80\x80", "x"},                 // no-break space, ideographic space
        {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xA9", "x"},     // next line, line and paragraph separators
        {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xAF", "x"}, // en quad, hair space, narrow no-break space
        {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},             // a zero-width space is not white space
        {" \xFFx \xFF ", "\xFFx \xFF"},                 // bytes that are not UTF-8 stop the trimming
        {" \xED\xA0\x80 ", "\xED\xA0\x80"},             // a lone surrogate is kept
        {"\xA0x", "\xA0x"},                             // a stray continuation byte is not a space
        {std::string("\0 ", 2), std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringByTrimmingWhitespaceAndNewlines(c.text), c.trimmed);
    }
}

TEST(NSStringUtilities, LowercasesASCIILetters) {
    EXPECT_EQ(lowercaseASCIIString("EN_us"), "en_us");
    EXPECT_EQ(lowercaseASCIIString("\xC3\x89Z@["), "\xC3\x89z@[");
}

} // namespace
