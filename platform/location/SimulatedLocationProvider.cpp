#include "SimulatedLocationProvider.h"

#include "CLError.h"
#include "platform/foundation/NSUserDefaults.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole field as a finite number, read the same whatever the process locale.
std::optional<double> finiteNumber(std::string_view field) {
    field = trimmed(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<SimulatedLocationProvider::Setting>
SimulatedLocationProvider::parseSetting(std::string_view text) {
    text = trimmed(text);
    Setting setting;
    if (equalsIgnoringCase(text, "denied")) {
        setting.denied = true;
        return setting;
    }
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (fields.size() != 2 && fields.size() != 3)
        return std::nullopt;
    const auto latitude = finiteNumber(fields[0]);
    const auto longitude = finiteNumber(fields[1]);
    if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
        return std::nullopt;
    setting.coordinate = {*latitude, *longitude};
    if (fields.size() == 3) {
        const auto accuracy = finiteNumber(fields[2]);
        if (!accuracy || *accuracy < 0)
            return std::nullopt;
        setting.accuracy = *accuracy;
    }
    return setting;
}

std::shared_ptr<SimulatedLocationProvider>
SimulatedLocationProvider::fromUserDefaults(const NSUserDefaults& defaults) {
    const Value value = defaults.objectForKey(settingKey);
    const std::string* text = value.asString();
    if (!text)
        return nullptr;
    const auto setting = parseSetting(*text);
    if (!setting)
        return nullptr;
    return std::make_shared<SimulatedLocationProvider>(*setting);
}

SimulatedLocationProvider::~SimulatedLocationProvider() {
    pending_.invalidate();
}

void SimulatedLocationProvider::start(Sink sink) {
    pending_.invalidate();
    const Setting setting = setting_;
    pending_ = RunLoop::main().schedule(deliveryDelay, [setting, sink = std::move(sink)] {
        if (setting.denied) {
            if (sink.didFail)
                sink.didFail(NSError(kCLErrorDomain, kCLErrorDenied));
            return;
        }
        if (sink.didUpdate)
            sink.didUpdate(std::make_shared<CLLocation>(setting.coordinate, setting.accuracy));
    });
}

void SimulatedLocationProvider::stop() {
    pending_.invalidate();
}
