#include "LayerProperties.h"

#include "TransformDecomposition.h"
#include "ValueInterpolation.h"
#include "platform/animation/CATransform3D.h"
#include "platform/graphics/UIColor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

std::vector<std::string_view> splitKeyPath(std::string_view path) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t dot = path.find('.');
        parts.push_back(path.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        path.remove_prefix(dot + 1);
    }
}

std::optional<double> finiteNumber(const Value& value) {
    if (!value.isNumber())
        return std::nullopt;
    double d = value.doubleValue();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// Points and sizes as the pair of numbers both are.
std::optional<std::pair<double, double>> finitePair(const Value& value) {
    const Value::GeometryBox* box = value.asGeometry();
    if (!box)
        return std::nullopt;
    std::pair<double, double> pair;
    if (const CGPoint* p = std::get_if<CGPoint>(box))
        pair = {p->x, p->y};
    else if (const CGSize* s = std::get_if<CGSize>(box))
        pair = {s->width, s->height};
    else
        return std::nullopt;
    if (!std::isfinite(pair.first) || !std::isfinite(pair.second))
        return std::nullopt;
    return pair;
}

std::optional<CGRect> finiteRect(const Value& value) {
    const Value::GeometryBox* box = value.asGeometry();
    const CGRect* r = box ? std::get_if<CGRect>(box) : nullptr;
    if (!r || !std::isfinite(r->origin.x) || !std::isfinite(r->origin.y) || !std::isfinite(r->size.width) ||
        !std::isfinite(r->size.height))
        return std::nullopt;
    return *r;
}

std::optional<CATransform3D> finiteTransform(const Value& value) {
    const Value::GeometryBox* box = value.asGeometry();
    if (!box)
        return std::nullopt;
    CATransform3D t;
    if (const CATransform3D* t3 = std::get_if<CATransform3D>(box))
        t = *t3;
    else if (const CGAffineTransform* a = std::get_if<CGAffineTransform>(box))
        t = CATransform3DMakeAffineTransform(*a);
    else
        return std::nullopt;
    const double numbers[] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                              t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (double n : numbers)
        if (!std::isfinite(n))
            return std::nullopt;
    return t;
}

CGColorRef colorFromValue(const Value& value) {
    if (auto color = value.objectAs<CGColor>())
        return color;
    if (auto color = value.objectAs<UIColor>())
        return color->CGColor();
    auto c = colorComponentsOfValue(value);
    if (!c || !std::all_of(c->begin(), c->end(), [](double n) { return std::isfinite(n); }))
        return nullptr;
    return std::make_shared<CGColor>((*c)[0], (*c)[1], (*c)[2], (*c)[3]);
}

// A transform's parts, also for transforms that flatten an axis: their scale is the length of
// each row, with no rotation, so that setting one part still gives a sensible whole.
TransformDecomposition partsOf(const CATransform3D& t) {
    if (auto d = TransformDecomposition::decompose(t))
        return *d;
    TransformDecomposition d;
    d.scale = {std::hypot(t.m11, t.m12, t.m13), std::hypot(t.m21, t.m22, t.m23),
               std::hypot(t.m31, t.m32, t.m33)};
    d.translation = {t.m41, t.m42, t.m43};
    d.perspective = {t.m14, t.m24, t.m34, t.m44};
    return d;
}

int axisIndex(std::string_view name) {
    if (name == "x")
        return 0;
    if (name == "y")
        return 1;
    if (name == "z")
        return 2;
    return -1;
}

Value pointValue(CGPoint p, const std::vector<std::string_view>& parts, std::size_t at) {
    if (parts.size() == at)
        return Value::geometry(p);
    if (parts.size() == at + 1 && parts[at] == "x")
        return Value::number(p.x);
    if (parts.size() == at + 1 && parts[at] == "y")
        return Value::number(p.y);
    return {};
}

Value sizeValue(CGSize s, const std::vector<std::string_view>& parts, std::size_t at) {
    if (parts.size() == at)
        return Value::geometry(s);
    if (parts.size() == at + 1 && parts[at] == "width")
        return Value::number(s.width);
    if (parts.size() == at + 1 && parts[at] == "height")
        return Value::number(s.height);
    return {};
}

bool setPoint(CGPoint& p, const std::vector<std::string_view>& parts, std::size_t at, const Value& value) {
    if (parts.size() == at) {
        auto pair = finitePair(value);
        if (!pair)
            return false;
        p = {pair->first, pair->second};
        return true;
    }
    auto n = finiteNumber(value);
    if (!n || parts.size() != at + 1)
        return false;
    if (parts[at] == "x")
        p.x = *n;
    else if (parts[at] == "y")
        p.y = *n;
    else
        return false;
    return true;
}

bool setSize(CGSize& s, const std::vector<std::string_view>& parts, std::size_t at, const Value& value) {
    if (parts.size() == at) {
        auto pair = finitePair(value);
        if (!pair)
            return false;
        s = {pair->first, pair->second};
        return true;
    }
    auto n = finiteNumber(value);
    if (!n || parts.size() != at + 1)
        return false;
    if (parts[at] == "width")
        s.width = *n;
    else if (parts[at] == "height")
        s.height = *n;
    else
        return false;
    return true;
}

Value transformValue(const CATransform3D& t, const std::vector<std::string_view>& parts) {
    if (parts.size() == 1)
        return Value::geometry(t);
    std::string_view part = parts[1];
    int axis = parts.size() == 3 ? axisIndex(parts[2]) : -1;
    if (parts.size() > 3 || (parts.size() == 3 && axis < 0))
        return {};
    if (part == "translation") {
        if (parts.size() == 2)
            return Value::geometry(CGSizeMake(t.m41, t.m42));
        const double translation[] = {t.m41, t.m42, t.m43};
        return Value::number(translation[axis]);
    }
    if (part == "scale") {
        TransformDecomposition d = partsOf(t);
        if (parts.size() == 2)
            return Value::number((d.scale[0] + d.scale[1] + d.scale[2]) / 3);
        return Value::number(d.scale[axis]);
    }
    if (part == "rotation") {
        TransformDecomposition d = partsOf(t);
        return Value::number(d.eulerAngles()[parts.size() == 2 ? 2 : axis]);
    }
    return {};
}

bool setTransform(CATransform3D& t, const std::vector<std::string_view>& parts, const Value& value) {
    if (parts.size() == 1) {
        auto transform = finiteTransform(value);
        if (!transform)
            return false;
        t = *transform;
        return true;
    }
    std::string_view part = parts[1];
    int axis = parts.size() == 3 ? axisIndex(parts[2]) : -1;
    if (parts.size() > 3 || (parts.size() == 3 && axis < 0))
        return false;
    if (part == "translation" && parts.size() == 2) {
        auto pair = finitePair(value);
        if (!pair)
            return false;
        t.m41 = pair->first;
        t.m42 = pair->second;
        return true;
    }
    auto n = finiteNumber(value);
    if (!n)
        return false;
    if (part == "translation") {
        double* translation[] = {&t.m41, &t.m42, &t.m43};
        *translation[axis] = *n;
        return true;
    }
    if (part == "scale") {
        TransformDecomposition d = partsOf(t);
        if (parts.size() == 2)
            d.scale = {*n, *n, *n};
        else
            d.scale[axis] = *n;
        t = d.recompose();
        return true;
    }
    if (part == "rotation") {
        TransformDecomposition d = partsOf(t);
        auto angles = d.eulerAngles();
        angles[parts.size() == 2 ? 2 : axis] = *n;
        d.setEulerAngles(angles);
        t = d.recompose();
        return true;
    }
    return false;
}

} // namespace

Value LayerProperties::valueForKeyPath(std::string_view keyPath) const {
    auto parts = splitKeyPath(keyPath);
    std::string_view head = parts[0];
    bool single = parts.size() == 1;
    if (head == "opacity" && single)
        return Value::number(opacity);
    if (head == "zPosition" && single)
        return Value::number(zPosition);
    if (head == "cornerRadius" && single)
        return Value::number(cornerRadius);
    if (head == "hidden" && single)
        return Value::boolean(hidden);
    if (head == "masksToBounds" && single)
        return Value::boolean(masksToBounds);
    if (head == "opaque" && single)
        return Value::boolean(opaque);
    if (head == "position")
        return pointValue(position, parts, 1);
    if (head == "anchorPoint")
        return pointValue(anchorPoint, parts, 1);
    if (head == "bounds") {
        if (single)
            return Value::geometry(bounds);
        if (parts[1] == "origin")
            return pointValue(bounds.origin, parts, 2);
        if (parts[1] == "size")
            return sizeValue(bounds.size, parts, 2);
        return {};
    }
    if (head == "transform")
        return transformValue(transform, parts);
    if (head == "backgroundColor" && single)
        return backgroundColor ? Value::object(backgroundColor) : Value::null();
    if (head == "contents" && single)
        return contents ? Value::object(contents) : Value::null();
    return {};
}

bool LayerProperties::setValueForKeyPath(std::string_view keyPath, const Value& value) {
    auto parts = splitKeyPath(keyPath);
    std::string_view head = parts[0];
    bool single = parts.size() == 1;
    auto setNumber = [&](auto& field) {
        auto n = finiteNumber(value);
        if (!n)
            return false;
        field = static_cast<std::remove_reference_t<decltype(field)>>(*n);
        return true;
    };
    auto setBoolean = [&](bool& field) {
        if (!value.isNumber())
            return false;
        field = value.boolValue();
        return true;
    };
    if (head == "opacity" && single)
        return setNumber(opacity);
    if (head == "zPosition" && single)
        return setNumber(zPosition);
    if (head == "cornerRadius" && single)
        return setNumber(cornerRadius);
    if (head == "hidden" && single)
        return setBoolean(hidden);
    if (head == "masksToBounds" && single)
        return setBoolean(masksToBounds);
    if (head == "opaque" && single)
        return setBoolean(opaque);
    if (head == "position")
        return setPoint(position, parts, 1, value);
    if (head == "anchorPoint")
        return setPoint(anchorPoint, parts, 1, value);
    if (head == "bounds") {
        if (single) {
            auto rect = finiteRect(value);
            if (rect)
                bounds = *rect;
            return rect.has_value();
        }
        if (parts[1] == "origin")
            return setPoint(bounds.origin, parts, 2, value);
        if (parts[1] == "size")
            return setSize(bounds.size, parts, 2, value);
        return false;
    }
    if (head == "transform")
        return setTransform(transform, parts, value);
    if (head == "backgroundColor" && single) {
        if (value.isNull() || value.isAbsent()) {
            backgroundColor = nullptr;
            return true;
        }
        CGColorRef color = colorFromValue(value);
        if (!color)
            return false;
        backgroundColor = std::move(color);
        return true;
    }
    if (head == "contents" && single) {
        if (value.isNull() || value.isAbsent()) {
            contents = nullptr;
            return true;
        }
        if (!value.isObject())
            return false;
        contents = value.asObject();
        return true;
    }
    return false;
}

bool LayerProperties::operator==(const LayerProperties& other) const {
    return bounds == other.bounds && position == other.position && anchorPoint == other.anchorPoint &&
           zPosition == other.zPosition && transform == other.transform && opacity == other.opacity &&
           hidden == other.hidden && masksToBounds == other.masksToBounds && opaque == other.opaque &&
           cornerRadius == other.cornerRadius &&
           CGColorEqualToColor(backgroundColor, other.backgroundColor) && contents == other.contents;
}
