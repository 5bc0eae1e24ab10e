#include "platform/foundation/NSUserDefaults.h"
#include "platform/location/CLError.h"
#include "platform/location/CLLocationManager.h"
#include "platform/location/SimulatedLocationProvider.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

struct Report {
    std::shared_ptr<CLLocation> location;
    std::shared_ptr<CLLocation> previous;
    std::optional<NSError> error;
};

class RecordingDelegate : public CLLocationManagerDelegate {
public:
    void didUpdateToLocation(CLLocationManager&, const std::shared_ptr<CLLocation>& newLocation,
                             const std::shared_ptr<CLLocation>& oldLocation) override {
        reports.push_back({newLocation, oldLocation, std::nullopt});
    }
    void didFailWithError(CLLocationManager&, const NSError& error) override {
        reports.push_back({nullptr, nullptr, error});
    }
    std::vector<Report> reports;
};

// Hands the manager whatever fixes a test gives it.
class ScriptedProvider : public CLLocationProvider {
public:
    bool locationServicesEnabled() const override { return true; }
    void start(Sink s) override { sink = std::move(s); }
    void stop() override { sink = {}; }
    void deliver(CLLocationCoordinate2D coordinate) {
        if (sink.didUpdate)
            sink.didUpdate(std::make_shared<CLLocation>(coordinate, 10));
    }
    Sink sink;
};

SimulatedLocationProvider::Setting position(double latitude, double longitude, double accuracy = 65) {
    return {false, {latitude, longitude}, accuracy};
}

// Installs standard user defaults with the given command line for one test.
class ArgumentDefaults {
public:
    explicit ArgumentDefaults(std::vector<std::string> arguments) {
        NSUserDefaults::setStandardUserDefaults(
            std::make_shared<NSUserDefaults>(NSUserDefaults::Options{"", std::move(arguments), {}}));
    }
    ~ArgumentDefaults() { NSUserDefaults::setStandardUserDefaults(nullptr); }
};

} // namespace

TEST(SimulatedLocationProvider, ReadsItsSetting) {
    struct Case {
        const char* text;
        std::optional<SimulatedLocationProvider::Setting> expected;
    };
    const Case cases[] = {
        {"52.52,13.405", position(52.52, 13.405)},
        {" 52.52 , 13.405 ", position(52.52, 13.405)},
        {"-33.8688,151.2093,12.5", position(-33.8688, 151.2093, 12.5)},
        {"+1,-2", position(1, -2)},
        {"90,-180,0", position(90, -180, 0)},
        {"denied", SimulatedLocationProvider::Setting{true}},
        {"Denied", SimulatedLocationProvider::Setting{true}},
        {"", std::nullopt},
        {"52.52", std::nullopt},
        {"52.52;13.405", std::nullopt},
        {"52.52,", std::nullopt},
        {",13.4", std::nullopt},
        {"a,b", std::nullopt},
        {"1,2x", std::nullopt},
        {"90.1,0", std::nullopt},
        {"0,180.5", std::nullopt},
        {"1,2,-1", std::nullopt},
        {"1,2,3,4", std::nullopt},
        {"nan,1", std::nullopt},
        {"1,inf", std::nullopt},
        {"1e400,1", std::nullopt},
        {"deny", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto setting = SimulatedLocationProvider::parseSetting(c.text);
        ASSERT_EQ(setting.has_value(), c.expected.has_value());
        if (!setting)
            continue;
        EXPECT_EQ(setting->denied, c.expected->denied);
        if (setting->denied)
            continue;
        EXPECT_EQ(setting->coordinate.latitude, c.expected->coordinate.latitude);
        EXPECT_EQ(setting->coordinate.longitude, c.expected->coordinate.longitude);
        EXPECT_EQ(setting->accuracy, c.expected->accuracy);
    }
}

TEST(CLLocationManager, ServiceComesFromTheUserDefaults) {
    struct Case {
        std::vector<std::string> arguments;
        bool enabled;
    };
    const Case cases[] = {
        {{}, false},
        {{"-SimulatedLocation", "52.52,13.405"}, true},
        {{"-SimulatedLocation", "denied"}, true},
        {{"-SimulatedLocation", "somewhere"}, false},
        {{"-SimulatedLocation", "(52.52, 13.405)"}, false},
        {{"-SimulatedLocation", "{a = b;}"}, false},
    };
    for (const Case& c : cases) {
        ArgumentDefaults defaults(c.arguments);
        EXPECT_EQ(std::make_shared<CLLocationManager>()->locationServicesEnabled(), c.enabled)
            << (c.arguments.empty() ? "no setting" : c.arguments[1]);
    }
}

TEST(CLLocationManager, SimulatedFixArrivesAfterADelay) {
    VirtualTime time;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto manager = std::make_shared<CLLocationManager>(
        std::make_shared<SimulatedLocationProvider>(position(52.52, 13.405, 30)));
    manager->setDelegate(delegate);
    ASSERT_TRUE(manager->locationServicesEnabled());

    manager->startUpdatingLocation();
    EXPECT_TRUE(delegate->reports.empty());
    time.advance(SimulatedLocationProvider::deliveryDelay - 0.01);
    EXPECT_TRUE(delegate->reports.empty());
    time.advance(0.01);
    ASSERT_EQ(delegate->reports.size(), 1u);
    const Report first = delegate->reports[0];
    ASSERT_TRUE(first.location);
    EXPECT_EQ(first.location->coordinate().latitude, 52.52);
    EXPECT_EQ(first.location->coordinate().longitude, 13.405);
    EXPECT_EQ(first.location->horizontalAccuracy(), 30);
    EXPECT_EQ(first.location->timestamp().dateValue(), time.clock().wallTime());
    EXPECT_FALSE(first.previous);
    EXPECT_EQ(manager->location(), first.location);

    // One fix per start; a new start reports again, with the earlier fix as the previous one.
    time.advance(10);
    EXPECT_EQ(delegate->reports.size(), 1u);
    manager->startUpdatingLocation();
    time.advance(SimulatedLocationProvider::deliveryDelay);
    ASSERT_EQ(delegate->reports.size(), 2u);
    EXPECT_EQ(delegate->reports[1].previous, first.location);
}

TEST(CLLocationManager, StoppingOrLosingTheManagerCancelsThePendingFix) {
    VirtualTime time;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto provider = std::make_shared<SimulatedLocationProvider>(position(1, 2));
    auto manager = std::make_shared<CLLocationManager>(provider);
    manager->setDelegate(delegate);

    manager->startUpdatingLocation();
    manager->stopUpdatingLocation();
    EXPECT_FALSE(manager->isUpdatingLocation());
    time.advance(5);
    EXPECT_TRUE(delegate->reports.empty());

    manager->startUpdatingLocation();
    manager.reset();
    provider.reset();
    time.advance(5);
    EXPECT_TRUE(delegate->reports.empty());

    // A delegate that has gone is not called.
    auto orphan =
        std::make_shared<CLLocationManager>(std::make_shared<SimulatedLocationProvider>(position(1, 2)));
    orphan->setDelegate(delegate);
    orphan->startUpdatingLocation();
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate.reset();
    time.advance(5);
    EXPECT_TRUE(gone.expired());
}

TEST(CLLocationManager, DenialAndMissingServiceAreReportedAsDenied) {
    VirtualTime time;
    struct Case {
        const char* name;
        std::shared_ptr<CLLocationProvider> provider;
        bool enabled;
    };
    const Case cases[] = {
        {"simulated denial",
         std::make_shared<SimulatedLocationProvider>(SimulatedLocationProvider::Setting{true}), true},
        {"no service", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto manager = std::make_shared<CLLocationManager>(c.provider);
        manager->setDelegate(delegate);
        EXPECT_EQ(manager->locationServicesEnabled(), c.enabled);
        manager->startUpdatingLocation();
        EXPECT_TRUE(delegate->reports.empty());
        time.advance(SimulatedLocationProvider::deliveryDelay);
        ASSERT_EQ(delegate->reports.size(), 1u);
        ASSERT_TRUE(delegate->reports[0].error);
        EXPECT_EQ(delegate->reports[0].error->domain(), kCLErrorDomain);
        EXPECT_EQ(delegate->reports[0].error->code(), kCLErrorDenied);
        EXPECT_FALSE(manager->location());
    }
}

TEST(CLLocationManager, DistanceFilterDropsSmallMoves) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto provider = std::make_shared<ScriptedProvider>();
    auto manager = std::make_shared<CLLocationManager>(provider);
    manager->setDelegate(delegate);
    manager->setDistanceFilter(100);
    manager->startUpdatingLocation();

    provider->deliver({10, 20});
    provider->deliver({10.0005, 20}); // about 56 m
    provider->deliver({10.002, 20});  // about 222 m
    ASSERT_EQ(delegate->reports.size(), 2u);
    EXPECT_EQ(delegate->reports[1].location->coordinate().latitude, 10.002);
    EXPECT_EQ(delegate->reports[1].previous->coordinate().latitude, 10);

    manager->setDistanceFilter(kCLDistanceFilterNone);
    provider->deliver({10.002, 20});
    EXPECT_EQ(delegate->reports.size(), 3u);
}
