#include "CGGradient.h"

#include <algorithm>
#include <cmath>

namespace {

CGFloat evenLocation(std::size_t index, std::size_t count) {
    return count < 2 ? 0.0 : static_cast<CGFloat>(index) / static_cast<CGFloat>(count - 1);
}

} // namespace

CGGradient::CGGradient(std::vector<Stop> stops) : stops_(std::move(stops)) {
    for (Stop& stop : stops_) {
        stop.location = std::clamp(stop.location, 0.0, 1.0);
        for (CGFloat& c : stop.rgba)
            c = std::clamp(c, 0.0, 1.0);
    }
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat* components,
                                                  const CGFloat* locations, std::size_t count) {
    if (!space || !components || count == 0)
        return nullptr;
    std::vector<CGGradient::Stop> stops;
    stops.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        CGGradient::Stop stop{
            locations ? locations[i] : evenLocation(i, count),
            {components[4 * i], components[4 * i + 1], components[4 * i + 2], components[4 * i + 3]}};
        if (std::isnan(stop.location) ||
            std::any_of(stop.rgba.begin(), stop.rgba.end(), [](CGFloat c) { return std::isnan(c); }))
            return nullptr;
        stops.push_back(stop);
    }
    return std::make_shared<CGGradient>(std::move(stops));
}

CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef&, const std::vector<CGColorRef>& colors,
                                         const CGFloat* locations) {
    if (colors.empty())
        return nullptr;
    std::vector<CGGradient::Stop> stops;
    stops.reserve(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!colors[i])
            return nullptr;
        CGFloat location = locations ? locations[i] : evenLocation(i, colors.size());
        if (std::isnan(location))
            return nullptr;
        stops.push_back({location, colors[i]->components()});
    }
    return std::make_shared<CGGradient>(std::move(stops));
}
