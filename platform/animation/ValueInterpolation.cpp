#include "ValueInterpolation.h"

#include "TransformDecomposition.h"
#include "platform/animation/CATransform3D.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/UIColor.h"

#include <array>
#include <optional>

namespace {

double lerp(double a, double b, double f) {
    return a + (b - a) * f;
}

bool isBlendableNumber(const Value& v) {
    return v.isNumber() && !v.isBoolean();
}

Value colorValue(const std::array<double, 4>& c) {
    return Value::object(std::make_shared<CGColor>(c[0], c[1], c[2], c[3]));
}

CATransform3D asTransform3D(const Value::GeometryBox& box) {
    if (const CGAffineTransform* a = std::get_if<CGAffineTransform>(&box))
        return CATransform3DMakeAffineTransform(*a);
    return std::get<CATransform3D>(box);
}

bool isTransform(const Value::GeometryBox& box) {
    return std::holds_alternative<CATransform3D>(box) || std::holds_alternative<CGAffineTransform>(box);
}

// Combines two geometry values of the same kind component by component.
template <typename Op>
std::optional<Value::GeometryBox> componentwise(const Value::GeometryBox& a, const Value::GeometryBox& b,
                                                Op op) {
    if (a.index() != b.index())
        return std::nullopt;
    if (const CGPoint* p = std::get_if<CGPoint>(&a)) {
        const CGPoint& q = std::get<CGPoint>(b);
        return CGPointMake(op(p->x, q.x), op(p->y, q.y));
    }
    if (const CGSize* s = std::get_if<CGSize>(&a)) {
        const CGSize& t = std::get<CGSize>(b);
        return CGSizeMake(op(s->width, t.width), op(s->height, t.height));
    }
    if (const CGRect* r = std::get_if<CGRect>(&a)) {
        const CGRect& t = std::get<CGRect>(b);
        return CGRectMake(op(r->origin.x, t.origin.x), op(r->origin.y, t.origin.y),
                          op(r->size.width, t.size.width), op(r->size.height, t.size.height));
    }
    return std::nullopt;
}

} // namespace

Value interpolateValues(const Value& from, const Value& to, double fraction) {
    if (isBlendableNumber(from) && isBlendableNumber(to))
        return Value::number(lerp(from.doubleValue(), to.doubleValue(), fraction));
    const Value::GeometryBox* a = from.asGeometry();
    const Value::GeometryBox* b = to.asGeometry();
    if (a && b) {
        if (isTransform(*a) && isTransform(*b)) {
            CATransform3D t = interpolateTransform(asTransform3D(*a), asTransform3D(*b), fraction);
            if (std::holds_alternative<CGAffineTransform>(*a) &&
                std::holds_alternative<CGAffineTransform>(*b))
                return Value::geometry(CATransform3DGetAffineTransform(t));
            return Value::geometry(t);
        }
        if (auto blended =
                componentwise(*a, *b, [fraction](double x, double y) { return lerp(x, y, fraction); }))
            return Value::geometry(*blended);
    }
    auto ca = colorComponentsOfValue(from);
    auto cb = colorComponentsOfValue(to);
    if (ca && cb) {
        std::array<double, 4> c;
        for (int i = 0; i < 4; ++i)
            c[i] = lerp((*ca)[i], (*cb)[i], fraction);
        return colorValue(c);
    }
    return fraction < 0.5 ? from : to;
}

Value addValues(const Value& a, const Value& b) {
    if (isBlendableNumber(a) && isBlendableNumber(b))
        return Value::number(a.doubleValue() + b.doubleValue());
    const Value::GeometryBox* ga = a.asGeometry();
    const Value::GeometryBox* gb = b.asGeometry();
    if (ga && gb) {
        if (isTransform(*ga) && isTransform(*gb))
            return Value::geometry(CATransform3DConcat(asTransform3D(*ga), asTransform3D(*gb)));
        if (auto sum = componentwise(*ga, *gb, [](double x, double y) { return x + y; }))
            return Value::geometry(*sum);
    }
    auto ca = colorComponentsOfValue(a);
    auto cb = colorComponentsOfValue(b);
    if (ca && cb) {
        std::array<double, 4> c;
        for (int i = 0; i < 4; ++i)
            c[i] = (*ca)[i] + (*cb)[i];
        return colorValue(c);
    }
    return {};
}

Value subtractValues(const Value& a, const Value& b) {
    if (isBlendableNumber(a) && isBlendableNumber(b))
        return Value::number(a.doubleValue() - b.doubleValue());
    const Value::GeometryBox* ga = a.asGeometry();
    const Value::GeometryBox* gb = b.asGeometry();
    if (ga && gb) {
        if (isTransform(*ga) && isTransform(*gb))
            return Value::geometry(
                CATransform3DConcat(asTransform3D(*ga), CATransform3DInvert(asTransform3D(*gb))));
        if (auto difference = componentwise(*ga, *gb, [](double x, double y) { return x - y; }))
            return Value::geometry(*difference);
    }
    auto ca = colorComponentsOfValue(a);
    auto cb = colorComponentsOfValue(b);
    if (ca && cb) {
        std::array<double, 4> c;
        for (int i = 0; i < 4; ++i)
            c[i] = (*ca)[i] - (*cb)[i];
        return colorValue(c);
    }
    return {};
}

std::optional<std::array<double, 4>> colorComponentsOfValue(const Value& value) {
    if (auto color = value.objectAs<CGColor>())
        return color->components();
    if (auto color = value.objectAs<UIColor>())
        return color->CGColor()->components();
    const Array* array = value.asArray();
    if (!array || array->size() != 4)
        return std::nullopt;
    std::array<double, 4> c;
    for (int i = 0; i < 4; ++i) {
        if (!(*array)[i].isNumber())
            return std::nullopt;
        c[i] = (*array)[i].doubleValue();
    }
    return c;
}
