#pragma once

#include "CLLocationProvider.h"
#include "platform/foundation/RunLoop.h"

#include <memory>
#include <optional>
#include <string_view>

class NSUserDefaults;

// A location service that reports a fixed position from the user's settings, for desktops and
// tests. The setting "SimulatedLocation" ("-SimulatedLocation 52.52,13.405" on the command line)
// holds "latitude,longitude" or "latitude,longitude,accuracy" in degrees and metres, or "denied"
// to play a user who refuses access. Each start reports one fix (or the denial) after a short
// delay, timestamped with the Clock's wall time at delivery.
class SimulatedLocationProvider final : public CLLocationProvider {
public:
    static constexpr const char* settingKey = "SimulatedLocation";
    static constexpr CLLocationAccuracy defaultAccuracy = 65.0;
    static constexpr double deliveryDelay = 0.5;

    struct Setting {
        bool denied = false;
        CLLocationCoordinate2D coordinate;
        CLLocationAccuracy accuracy = defaultAccuracy;
    };

    // None for text that is not one of the forms above, or a position off the globe.
    static std::optional<Setting> parseSetting(std::string_view text);
    // The provider the settings ask for; null (no location service) when there is no setting or
    // it is malformed.
    static std::shared_ptr<SimulatedLocationProvider> fromUserDefaults(const NSUserDefaults& defaults);

    explicit SimulatedLocationProvider(Setting setting) : setting_(setting) {}
    ~SimulatedLocationProvider() override;

    const Setting& setting() const { return setting_; }

    bool locationServicesEnabled() const override { return true; }
    void start(Sink sink) override;
    void stop() override;

private:
    Setting setting_;
    RunLoop::TimerHandle pending_;
};
