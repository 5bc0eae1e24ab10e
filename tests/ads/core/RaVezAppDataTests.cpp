#include "ads/core/RaVezAppData.h"

#include "platform/foundation/NSBundle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// The instance is made once per process, so what it reads at creation is checked in a fresh
// process of its own (a death-test child that re-runs only that test).
template <typename Check> void inFreshProcess(Check check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            check();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

void useBundleWithInfo(const TemporaryDirectory& directory, const std::string& entries) {
    std::ofstream(directory.path() + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << entries
        << "</dict></plist>\n";
    NSBundle::setMainBundle(std::make_shared<NSBundle>(directory.path()));
}

} // namespace

TEST(RaVezAppData, OneInstanceThatNoSecondCreationReplaces) {
    auto shared = RaVezAppData::sharedAppData();
    ASSERT_TRUE(shared);
    EXPECT_EQ(RaVezAppData::sharedAppData(), shared);
    EXPECT_EQ(RaVezAppData::allocate(), nullptr);
    EXPECT_EQ(shared->copy(), shared);
    EXPECT_EQ(RaVezAppData::retainCount(), 4294967295u);
}

TEST(RaVezAppData, ReadsTheBundleNamesOnce) {
    inFreshProcess([] {
        TemporaryDirectory directory;
        useBundleWithInfo(directory, "<key>CFBundleDisplayName</key><string>Clatterbox</string>"
                                     "<key>CFBundleName</key><string>clatterbox</string>"
                                     "<key>CFBundleIdentifier</key><string>org.example.clatterbox</string>");
        auto appData = RaVezAppData::allocate();
        ASSERT_TRUE(appData);
        EXPECT_EQ(RaVezAppData::sharedAppData(), appData);
        EXPECT_EQ(appData->bundleDisplayName(), "Clatterbox");
        EXPECT_EQ(appData->bundleName(), "clatterbox");
        EXPECT_EQ(appData->bundleIdentifier(), "org.example.clatterbox");

        useBundleWithInfo(directory, "");
        EXPECT_EQ(RaVezAppData::sharedAppData()->bundleName(), "clatterbox");
    });
}

TEST(RaVezAppData, MissingOrNonStringEntryIsAbsentAndTheOthersAreRead) {
    inFreshProcess([] {
        TemporaryDirectory directory;
        useBundleWithInfo(directory, "<key>CFBundleName</key><string>clatterbox</string>"
                                     "<key>CFBundleIdentifier</key><array/>");
        auto appData = RaVezAppData::sharedAppData();
        EXPECT_FALSE(appData->bundleDisplayName());
        EXPECT_EQ(appData->bundleName(), "clatterbox");
        EXPECT_FALSE(appData->bundleIdentifier());
    });
}
