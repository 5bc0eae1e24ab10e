#include "ServiceSandbox.h"
#include "ads/core/RaVezLocationManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/location/CLError.h"
#include "platform/location/CLLocationManager.h"
#include "platform/location/SimulatedLocationProvider.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using namespace std::literals;

constexpr double hour = 3600;

std::string cacheDirectory(const ServiceSandbox& sandbox) {
    return sandbox.documents() + "/ravez/location_cache";
}

std::string cacheFile(const ServiceSandbox& sandbox) {
    return cacheDirectory(sandbox) + "/location.txt";
}

void writeCacheFile(const ServiceSandbox& sandbox, std::string_view text) {
    ASSERT_TRUE(NSFileManager::defaultManager().createDirectoryAtPath(cacheDirectory(sandbox), true));
    ASSERT_TRUE(NSFileManager::defaultManager().createFileAtPath(cacheFile(sandbox), bytesOf(text)));
}

std::shared_ptr<CLLocation> fix(double latitude, double longitude, double ageSeconds = 0,
                                double accuracy = 10) {
    return std::make_shared<CLLocation>(CLLocationCoordinate2D{latitude, longitude}, accuracy,
                                        Value::date(Clock::shared().wallTime() - ageSeconds));
}

} // namespace

TEST(RaVezLocationManager, IsOneInstanceWithAPrivateCacheDirectory) {
    ServiceSandbox sandbox;
    const auto manager = RaVezLocationManager::sharedManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(RaVezLocationManager::sharedManager(), manager);
    EXPECT_FALSE(RaVezLocationManager::allocate());
    EXPECT_EQ(manager->copy(), manager);
    EXPECT_EQ(RaVezLocationManager::retainCount(), 4294967295u);
    EXPECT_EQ(RaVezLocationManager::locationCachePath(), cacheFile(sandbox));
    EXPECT_EQ(permissionsOf(cacheDirectory(sandbox)), 0700u);
    EXPECT_EQ(permissionsOf(sandbox.documents() + "/ravez"), 0700u);
}

TEST(RaVezLocationManager, KeepsOnlyRecentFixesAwayFromZero) {
    struct Case {
        double latitude, longitude, ageSeconds, accuracy;
        const char* stored; // nullptr: the fix is ignored
        bool updatesContinue;
    };
    const Case cases[] = {
        {0.0005, -0.0003, 0, 10, nullptr, true},
        {0.001, -0.001, 0, 10, nullptr, true},
        {0.0005, 12.0, 0, 10, "0.000500,12.000000", false},
        {0.0011, 0, 0, 10, "0.001100,0.000000", false},
        {0, -0.0011, 0, 10, "0.000000,-0.001100", false},
        {12.5, -3.25, 86401, 10, nullptr, true},
        {12.5, -3.25, 86400, 10, "12.500000,-3.250000", false},
        {12.5, -3.25, 0, 200.0, "12.500000,-3.250000", false},
        {12.5, -3.25, 0, 200.1, "12.500000,-3.250000", true},
        {-33.8688, 151.2093, 0, 5, "-33.868800,151.209300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << "," << c.longitude << " age " << c.ageSeconds
                                        << " accuracy " << c.accuracy);
        VirtualTime time;
        ServiceSandbox sandbox({"-SimulatedLocation", "1,2"});
        const auto manager = RaVezLocationManager::sharedManager();
        const auto system = RaVezLocationManager::systemLocationManager();
        manager->updateIfAppropriate();
        ASSERT_TRUE(system->isUpdatingLocation());
        // Only the clock moves: the simulated fix stays pending.
        time.clock().advance(60);

        manager->didUpdateToLocation(*system, fix(c.latitude, c.longitude, c.ageSeconds, c.accuracy),
                                     nullptr);
        EXPECT_EQ(system->isUpdatingLocation(), c.updatesContinue);
        if (!c.stored) {
            EXPECT_FALSE(manager->locationString());
            EXPECT_FALSE(manager->lastUpdated());
            EXPECT_FALSE(NSFileManager::defaultManager().fileExistsAtPath(cacheFile(sandbox)));
            continue;
        }
        EXPECT_EQ(manager->locationString(), c.stored);
        EXPECT_EQ(manager->lastUpdated(), Value::date(time.clock().wallTime()));
        EXPECT_EQ(readWholeFile(cacheFile(sandbox)), c.stored);
        EXPECT_EQ(permissionsOf(cacheFile(sandbox)), 0600u);
        const auto attributes =
            NSFileManager::defaultManager().fileAttributesAtPath(cacheFile(sandbox), false);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->get(NSFileModificationDate), Value::date(time.clock().wallTime()));
    }
}

TEST(RaVezLocationManager, LaterFixesReplaceTheStoredOne) {
    VirtualTime time;
    ServiceSandbox sandbox({"-SimulatedLocation", "1,2"});
    const auto manager = RaVezLocationManager::sharedManager();
    const auto system = RaVezLocationManager::systemLocationManager();
    manager->updateIfAppropriate();
    manager->didUpdateToLocation(*system, fix(10, 20, 0, 1000), nullptr);
    time.advance(5);
    manager->didUpdateToLocation(*system, fix(10.5, 20.5, 0, 50), nullptr);
    EXPECT_EQ(readWholeFile(cacheFile(sandbox)), "10.500000,20.500000");
    EXPECT_EQ(manager->lastUpdated(), Value::date(time.clock().wallTime()));
}

TEST(RaVezLocationManager, AsksForAFixOnlyWhenTheStoredOneIsADayOld) {
    struct Case {
        const char* setting;
        double age;
        bool starts;
    };
    const Case cases[] = {
        {"1,2", 23 * hour, false},
        {"1,2", 24 * hour, false},
        {"1,2", 24 * hour + 1, true},
        {"1,2", 25 * hour, true},
        {"not a position", 25 * hour, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " after " << c.age / hour << " hours");
        VirtualTime time;
        ServiceSandbox sandbox({"-SimulatedLocation", c.setting});
        writeCacheFile(sandbox, "48.856600,2.352200");
        // The cache file's date counts across restarts.
        time.clock().advance(c.age);
        ServiceSandbox::restart();

        const auto manager = RaVezLocationManager::sharedManager();
        EXPECT_EQ(manager->locationString(), "48.856600,2.352200");
        EXPECT_EQ(manager->lastUpdated(), Value::date(time.clock().wallTime() - c.age));
        manager->updateIfAppropriate();
        EXPECT_EQ(RaVezLocationManager::systemLocationManager()->isUpdatingLocation(), c.starts);
    }
}

TEST(RaVezLocationManager, ADamagedCacheFileCountsAsNone) {
    const std::string_view cases[] = {
        ""sv,
        "garbage"sv,
        "48.8566"sv,
        "48.8566,"sv,
        ",2.3522"sv,
        "48.8566;2.3522"sv,
        "48.8566,2.3522,7"sv,
        "48.8566,2.3522\n"sv,
        "91.000000,0.000000"sv,
        "0.000000,-180.5"sv,
        "nan,nan"sv,
        "\xef\xbc\x91,2"sv,
        "48.8566\0,2.3522"sv,
    };
    for (const std::string_view text : cases) {
        SCOPED_TRACE(testing::Message() << "file: " << std::string(text));
        VirtualTime time;
        ServiceSandbox sandbox({"-SimulatedLocation", "1,2"});
        writeCacheFile(sandbox, text);
        const auto manager = RaVezLocationManager::sharedManager();
        EXPECT_FALSE(manager->locationString());
        EXPECT_FALSE(manager->lastUpdated());
        manager->updateIfAppropriate();
        EXPECT_TRUE(RaVezLocationManager::systemLocationManager()->isUpdatingLocation());
    }

    VirtualTime time;
    ServiceSandbox sandbox;
    writeCacheFile(sandbox, std::string(4096, '1'));
    EXPECT_FALSE(RaVezLocationManager::sharedManager()->locationString());
    ServiceSandbox::restart();
    // Not a file at all.
    ASSERT_TRUE(NSFileManager::defaultManager().removeItemAtPath(cacheFile(sandbox)));
    ASSERT_TRUE(NSFileManager::defaultManager().createDirectoryAtPath(cacheFile(sandbox), true));
    EXPECT_FALSE(RaVezLocationManager::sharedManager()->locationString());
    EXPECT_FALSE(RaVezLocationManager::sharedManager()->lastUpdated());
}

TEST(RaVezLocationManager, SimulatedPositionArrivesAndIsCached) {
    struct Case {
        const char* setting;
        const char* stored;
        bool updatesContinue;
    };
    const Case cases[] = {
        {"52.52,13.405,30", "52.520000,13.405000", false},
        {"52.52,13.405,500", "52.520000,13.405000", true},
        {"0.0001,0.0001", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        VirtualTime time;
        ServiceSandbox sandbox({"-SimulatedLocation", c.setting});
        const auto manager = RaVezLocationManager::sharedManager();
        ASSERT_TRUE(manager->locationServicesEnabled());
        // The first request of a new installation has no position to send.
        manager->updateIfAppropriate();
        EXPECT_FALSE(manager->locationString());
        time.advance(SimulatedLocationProvider::deliveryDelay);
        EXPECT_EQ(manager->locationString(), c.stored ? std::optional<std::string>(c.stored) : std::nullopt);
        EXPECT_EQ(RaVezLocationManager::systemLocationManager()->isUpdatingLocation(), c.updatesContinue);
    }
}

TEST(RaVezLocationManager, DenialDisablesTheServiceForTheRun) {
    VirtualTime time;
    ServiceSandbox sandbox({"-SimulatedLocation", "denied"});
    const auto manager = RaVezLocationManager::sharedManager();
    const auto system = RaVezLocationManager::systemLocationManager();
    ASSERT_TRUE(manager->locationServicesEnabled());

    // Other failures leave updates running.
    manager->updateIfAppropriate();
    manager->didFailWithError(*system, NSError(kCLErrorDomain, kCLErrorLocationUnknown));
    EXPECT_TRUE(system->isUpdatingLocation());
    EXPECT_TRUE(manager->locationServicesEnabled());

    time.advance(SimulatedLocationProvider::deliveryDelay);
    EXPECT_FALSE(system->isUpdatingLocation());
    EXPECT_TRUE(system->locationServicesEnabled());
    EXPECT_FALSE(manager->locationServicesEnabled());
    manager->updateIfAppropriate();
    EXPECT_FALSE(system->isUpdatingLocation());

    // A new run asks again.
    ServiceSandbox::restart();
    EXPECT_TRUE(RaVezLocationManager::sharedManager()->locationServicesEnabled());
}

TEST(RaVezLocationManager, WithoutALocationServiceNothingStarts) {
    VirtualTime time;
    ServiceSandbox sandbox;
    const auto manager = RaVezLocationManager::sharedManager();
    EXPECT_FALSE(manager->locationServicesEnabled());
    manager->updateIfAppropriate();
    EXPECT_FALSE(RaVezLocationManager::systemLocationManager()->isUpdatingLocation());
    EXPECT_FALSE(manager->locationString());
    EXPECT_FALSE(manager->lastUpdated());
}

TEST(RaVezLocationManager, FormatsPositionsWithADotInAnyLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    const std::string text = RaVezLocationManager::stringForLocation(CLLocation({12.5, -3.25}, 10));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "12.500000,-3.250000");
}
