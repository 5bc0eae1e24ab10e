#include "platform/foundation/NSCharacterSet.h"

#include <gtest/gtest.h>

TEST(NSCharacterSet, MembersFromUTF8Text) {
    NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString("ab\xC3\xA9\xE2\x82\xAC");
    EXPECT_TRUE(set.characterIsMember('a'));
    EXPECT_TRUE(set.characterIsMember(0xE9));   // é, below 256, so also the byte 0xE9
    EXPECT_TRUE(set.characterIsMember(0x20AC)); // €
    EXPECT_TRUE(set.byteIsMember(0xE9));
    EXPECT_FALSE(set.byteIsMember(0xC3)); // the bytes of a sequence are not members themselves
    EXPECT_FALSE(set.characterIsMember('c'));
    EXPECT_FALSE(set.characterIsMember(0x20AD));
}

TEST(NSCharacterSet, MalformedBytesStandForThemselves) {
    NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString("\xFF\xC3x");
    EXPECT_TRUE(set.byteIsMember(0xFF));
    EXPECT_TRUE(set.byteIsMember(0xC3));
    EXPECT_TRUE(set.byteIsMember('x'));
    EXPECT_FALSE(NSCharacterSet().characterIsMember(0));
}
