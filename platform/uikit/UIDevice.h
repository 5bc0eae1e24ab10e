#pragma once

#include "platform/foundation/NSObject.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The device the app runs on, as the phone platform describes it. On a desktop machine:
//
//   model          "PC": the kind of device, as the phone says "iPhone", not a product name
//                  (DMI product names are often placeholders and say more about the owner's
//                  hardware than an ad server needs).
//   systemName     the kernel's name from uname, "Linux".
//   systemVersion  the leading numeric part of the kernel release: "6.1.0" for "6.1.0-18-amd64".
//                  Only digits and dots, so callers can rewrite the dots.
//   uniqueIdentifier
//                  an identifier for this app on this machine, derived from the machine id
//                  (HMAC-SHA256 keyed with the machine id over "clatterbox", as systemd derives
//                  app-specific ids; the first 40 hex digits, the length of the phone's). The
//                  machine id itself never leaves the machine. None without a usable machine id.
//
// Every text is cleaned before use (no control characters, at most maximumFactLength bytes),
// since it ends up in HTTP headers.
class UIDevice : public NSObject {
public:
    struct Facts {
        std::string model;
        std::string systemName;
        std::string systemVersion;
        std::optional<std::string> uniqueIdentifier;
    };

    // Where the facts come from on this machine; tests point them elsewhere.
    struct Sources {
        std::string machineIdPath = "/etc/machine-id";
        // Used when the first has no id (systems without systemd keep it here).
        std::string fallbackMachineIdPath = "/var/lib/dbus/machine-id";
        // None: ask uname.
        std::optional<std::string> kernelName;
        std::optional<std::string> kernelRelease;
    };

    static constexpr std::size_t maximumFactLength = 64;
    static constexpr const char* defaultModel = "PC";
    static constexpr const char* applicationKey = "clatterbox";

    // The device of this process, read from the machine on first use.
    static std::shared_ptr<UIDevice> currentDevice();
    // Replaces the process's device (tests); null reads the machine again on next use.
    static void setCurrentDevice(std::shared_ptr<UIDevice> device);

    static std::shared_ptr<UIDevice> deviceFromSources(const Sources& sources);
    explicit UIDevice(Facts facts);

    std::string className() const override { return "UIDevice"; }

    const std::string& model() const { return facts_.model; }
    const std::string& systemName() const { return facts_.systemName; }
    const std::string& systemVersion() const { return facts_.systemVersion; }
    const std::optional<std::string>& uniqueIdentifier() const { return facts_.uniqueIdentifier; }

    // The app-specific identifier for a machine id (32 hex digits, as /etc/machine-id holds it,
    // surrounding white space allowed); none for anything else.
    static std::optional<std::string> uniqueIdentifierForMachineId(std::string_view machineId);
    // "6.1.0-18-amd64" gives "6.1.0"; "" when the text does not start with a digit.
    static std::string numericVersionPrefix(std::string_view release);
    // Drops control characters and cuts the text to maximumFactLength bytes (never inside a UTF-8
    // sequence).
    static std::string sanitizedFact(std::string_view text);

private:
    Facts facts_;
};
