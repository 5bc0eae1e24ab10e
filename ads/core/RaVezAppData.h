#pragma once

#include "platform/foundation/NSObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The host application's names, read once from the main bundle's information for the ad request.
//
// One instance per process, created on first request and never destroyed.
class RaVezAppData : public NSObject {
public:
    static std::shared_ptr<RaVezAppData> sharedAppData();
    // The allocation path: the instance the first time, none once it exists.
    static std::shared_ptr<RaVezAppData> allocate();

    std::string className() const override { return "RaVezAppData"; }

    // Copying the instance gives the instance; its reference count never moves.
    std::shared_ptr<RaVezAppData> copy();
    static constexpr std::uint32_t retainCount() { return 4294967295u; }

    // Each is none when the bundle information lacks the key or holds something else than a
    // string there.
    const std::optional<std::string>& bundleDisplayName() const { return bundleDisplayName_; }
    const std::optional<std::string>& bundleName() const { return bundleName_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }

private:
    RaVezAppData();

    std::optional<std::string> bundleDisplayName_;
    std::optional<std::string> bundleName_;
    std::optional<std::string> bundleIdentifier_;
};
