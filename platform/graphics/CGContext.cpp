#include "CGContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

bool finite(std::initializer_list<CGFloat> values) {
    return std::all_of(values.begin(), values.end(), [](CGFloat v) { return std::isfinite(v); });
}

bool finite(CGRect r) {
    return finite({r.origin.x, r.origin.y, r.size.width, r.size.height});
}

CGRect standardized(CGRect r) {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

// Cairo puts a context into a permanent error state when its transform cannot be inverted, so
// every change of transform is checked first, the way Cairo checks it: a finite, non-zero
// determinant.
bool invertible(const cairo_matrix_t& m) {
    if (!finite({m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}))
        return false;
    double determinant = m.xx * m.yy - m.yx * m.xy;
    return std::isfinite(determinant) && determinant != 0;
}

// Keeps the caller's current path across an operation that builds a path of its own (painting a
// rectangle, clipping to one, drawing a gradient or an image). Create it before any change of
// transform and let it go after the transform is back, so the path returns where it was.
class PathKeeper {
public:
    explicit PathKeeper(cairo_t* cr) : cr_(cr), path_(cairo_copy_path(cr)) { cairo_new_path(cr_); }
    ~PathKeeper() {
        cairo_new_path(cr_);
        if (path_->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(cr_, path_);
        cairo_path_destroy(path_);
    }
    PathKeeper(const PathKeeper&) = delete;
    PathKeeper& operator=(const PathKeeper&) = delete;

private:
    cairo_t* cr_;
    cairo_path_t* path_;
};

cairo_operator_t cairoOperator(CGBlendMode mode) {
    switch (mode) {
    case kCGBlendModeNormal:
        return CAIRO_OPERATOR_OVER;
    case kCGBlendModeMultiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen:
        return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay:
        return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeDarken:
        return CAIRO_OPERATOR_DARKEN;
    case kCGBlendModeLighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case kCGBlendModeColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case kCGBlendModeColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case kCGBlendModeSoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case kCGBlendModeHardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case kCGBlendModeDifference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case kCGBlendModeExclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case kCGBlendModeHue:
        return CAIRO_OPERATOR_HSL_HUE;
    case kCGBlendModeSaturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case kCGBlendModeColor:
        return CAIRO_OPERATOR_HSL_COLOR;
    case kCGBlendModeLuminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case kCGBlendModeClear:
        return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn:
        return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceOut:
        return CAIRO_OPERATOR_OUT;
    case kCGBlendModeSourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeDestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case kCGBlendModeDestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case kCGBlendModeDestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeDestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case kCGBlendModeXOR:
        return CAIRO_OPERATOR_XOR;
    case kCGBlendModePlusLighter:
        return CAIRO_OPERATOR_ADD;
    case kCGBlendModePlusDarker:
        break; // Cairo has no such operator
    }
    return CAIRO_OPERATOR_OVER;
}

CGFloat clamp01(CGFloat v) {
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

std::array<CGFloat, 4> rgba(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
}

// The context when it exists and can draw (its transform is invertible).
CGContext* drawable(const CGContextRef& c) {
    if (!c)
        return nullptr;
    c->recoverIfBroken();
    return c->state().degenerate ? nullptr : c.get();
}

void paintPath(CGContext& c, CGPathDrawingMode mode) {
    cairo_t* cr = c.cairo();
    bool fill = mode != kCGPathStroke;
    bool stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
    bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
    if (fill) {
        c.setSourceToFill();
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    if (stroke) {
        c.setSourceToStroke();
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

void clipToPath(const CGContextRef& c, cairo_fill_rule_t rule) {
    if (!c)
        return;
    cairo_t* cr = c->cairo();
    if (c->state().degenerate) {
        cairo_new_path(cr);
        return;
    }
    cairo_set_fill_rule(cr, rule);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

} // namespace

CGContext::CGContext(cairo_t* cr, cairo_surface_t* surface, CGFloat scale, CGSize size)
    : cr_(cr), surface_(surface), scale_(scale), size_(size), states_(1) {}

CGContext::~CGContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::shared_ptr<CGContext> CGContext::createBitmap(CGSize size, CGFloat scale) {
    if (!finite({size.width, size.height, scale}) || scale <= 0 || size.width <= 0 || size.height <= 0)
        return nullptr;
    CGFloat width = std::ceil(size.width * scale);
    CGFloat height = std::ceil(size.height * scale);
    if (width > kMaxBitmapSide || height > kMaxBitmapSide || width * height > kMaxBitmapPixels)
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    return std::shared_ptr<CGContext>(new CGContext(cr, surface, scale, size));
}

std::shared_ptr<CGContext> CGContext::createForSurface(cairo_surface_t* surface, CGFloat scale) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !std::isfinite(scale) ||
        scale <= 0)
        return nullptr;
    CGSize size{};
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        size = {cairo_image_surface_get_width(surface) / scale,
                cairo_image_surface_get_height(surface) / scale};
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return nullptr;
    }
    cairo_scale(cr, scale, scale);
    return std::shared_ptr<CGContext>(new CGContext(cr, cairo_surface_reference(surface), scale, size));
}

void CGContext::recoverIfBroken() {
    if (cairo_status(cr_) == CAIRO_STATUS_SUCCESS)
        return;
    cairo_t* fresh = cairo_create(surface_);
    if (cairo_status(fresh) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(fresh);
        return;
    }
    cairo_destroy(cr_);
    cr_ = fresh;
    cairo_scale(cr_, scale_, scale_);
    states_.assign(1, GraphicsState{});
}

void CGContext::saveGState() {
    recoverIfBroken();
    cairo_save(cr_);
    states_.push_back(states_.back());
}

void CGContext::restoreGState() {
    recoverIfBroken();
    if (states_.size() < 2)
        return;
    cairo_restore(cr_);
    states_.pop_back();
}

void CGContext::concatTransform(const CGAffineTransform& t) {
    recoverIfBroken();
    if (state().degenerate)
        return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_matrix_t current;
    cairo_get_matrix(cr_, &current);
    cairo_matrix_t result;
    cairo_matrix_multiply(&result, &m, &current);
    if (!invertible(result)) {
        state().degenerate = true;
        return;
    }
    cairo_set_matrix(cr_, &result);
}

void CGContext::setSourceToFill() {
    const auto& f = state().fill;
    cairo_set_source_rgba(cr_, f[0], f[1], f[2], f[3] * state().alpha);
}

void CGContext::setSourceToStroke() {
    const auto& s = state().stroke;
    cairo_set_source_rgba(cr_, s[0], s[1], s[2], s[3] * state().alpha);
}

void CGContext::drawImage(const CGImage& image, CGRect rect, bool flipped, CGFloat alpha) {
    recoverIfBroken();
    if (state().degenerate || !finite(rect) || !std::isfinite(alpha))
        return;
    rect = standardized(rect);
    if (rect.size.width == 0 || rect.size.height == 0)
        return;
    auto width = static_cast<CGFloat>(image.width());
    auto height = static_cast<CGFloat>(image.height());
    cairo_matrix_t placement;
    if (flipped)
        cairo_matrix_init(&placement, rect.size.width / width, 0, 0, -rect.size.height / height,
                          rect.origin.x, rect.origin.y + rect.size.height);
    else
        cairo_matrix_init(&placement, rect.size.width / width, 0, 0, rect.size.height / height, rect.origin.x,
                          rect.origin.y);
    cairo_matrix_t current;
    cairo_get_matrix(cr_, &current);
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &placement, &current);
    if (!invertible(combined))
        return;

    PathKeeper keep(cr_);
    cairo_save(cr_);
    cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr_);
    cairo_set_matrix(cr_, &combined);
    cairo_set_source_surface(cr_, image.surface(), 0, 0);
    // Padding repeats the edge pixels outside the image, so a stretched image keeps hard edges
    // instead of fading into transparency; the clip above keeps the padding out of sight.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, clamp01(alpha) * state().alpha);
    cairo_restore(cr_);
}

void CGContextSaveGState(const CGContextRef& c) {
    if (c)
        c->saveGState();
}

void CGContextRestoreGState(const CGContextRef& c) {
    if (c)
        c->restoreGState();
}

void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) {
    if (c)
        c->concatTransform({1, 0, 0, 1, tx, ty});
}

void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) {
    if (c)
        c->concatTransform({sx, 0, 0, sy, 0, 0});
}

void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) {
    if (c)
        c->concatTransform({std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0});
}

void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform transform) {
    if (c)
        c->concatTransform(transform);
}

CGAffineTransform CGContextGetCTM(const CGContextRef& c) {
    if (!c)
        return CGAffineTransformIdentity;
    cairo_matrix_t m;
    cairo_get_matrix(c->cairo(), &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void CGContextClipToRect(const CGContextRef& c, CGRect rect) {
    if (!c || !finite(rect))
        return;
    cairo_t* cr = c->cairo();
    PathKeeper keep(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
}

void CGContextClip(const CGContextRef& c) {
    clipToPath(c, CAIRO_FILL_RULE_WINDING);
}

void CGContextEOClip(const CGContextRef& c) {
    clipToPath(c, CAIRO_FILL_RULE_EVEN_ODD);
}

CGRect CGContextGetClipBoundingBox(const CGContextRef& c) {
    if (!c)
        return CGRectZero;
    double x1, y1, x2, y2;
    cairo_clip_extents(c->cairo(), &x1, &y1, &x2, &y2);
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

void CGContextBeginPath(const CGContextRef& c) {
    if (c)
        cairo_new_path(c->cairo());
}

void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (CGContext* ctx = drawable(c); ctx && finite({x, y}))
        cairo_move_to(ctx->cairo(), x, y);
}

void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (CGContext* ctx = drawable(c); ctx && finite({x, y}) && cairo_has_current_point(ctx->cairo()))
        cairo_line_to(ctx->cairo(), x, y);
}

void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y) {
    if (CGContext* ctx = drawable(c);
        ctx && finite({cp1x, cp1y, cp2x, cp2y, x, y}) && cairo_has_current_point(ctx->cairo()))
        cairo_curve_to(ctx->cairo(), cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite({cpx, cpy, x, y}) || !cairo_has_current_point(ctx->cairo()))
        return;
    double x0, y0;
    cairo_get_current_point(ctx->cairo(), &x0, &y0);
    // The cubic with control points two thirds of the way to the quadratic's is the same curve.
    cairo_curve_to(ctx->cairo(), x0 + 2.0 / 3.0 * (cpx - x0), y0 + 2.0 / 3.0 * (cpy - y0),
                   x + 2.0 / 3.0 * (cpx - x), y + 2.0 / 3.0 * (cpy - y), x, y);
}

void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite({x, y, radius, startAngle, endAngle}) || radius < 0)
        return;
    if (clockwise)
        cairo_arc_negative(ctx->cairo(), x, y, radius, startAngle, endAngle);
    else
        cairo_arc(ctx->cairo(), x, y, radius, startAngle, endAngle);
}

void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2,
                            CGFloat radius) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite({x1, y1, x2, y2, radius}) || !cairo_has_current_point(ctx->cairo()))
        return;
    cairo_t* cr = ctx->cairo();
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);

    // Unit vectors from the corner (x1, y1) back to the current point and on to (x2, y2).
    double ux = x0 - x1, uy = y0 - y1, vx = x2 - x1, vy = y2 - y1;
    double ul = std::hypot(ux, uy), vl = std::hypot(vx, vy);
    if (radius <= 0 || ul == 0 || vl == 0) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    ux /= ul, uy /= ul, vx /= vl, vy /= vl;
    double cross = ux * vy - uy * vx;
    double cosine = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
    if (std::abs(cross) < 1e-12) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    // The circle touches both lines at `tangent` from the corner; its centre lies on the bisector.
    double halfAngle = std::acos(cosine) / 2;
    double tangent = radius / std::tan(halfAngle);
    double centreDistance = radius / std::sin(halfAngle);
    double bx = ux + vx, by = uy + vy;
    double bl = std::hypot(bx, by);
    double cx = x1 + bx / bl * centreDistance, cy = y1 + by / bl * centreDistance;
    double t1x = x1 + ux * tangent, t1y = y1 + uy * tangent;
    double t2x = x1 + vx * tangent, t2y = y1 + vy * tangent;
    if (!finite({cx, cy, t1x, t1y, t2x, t2y})) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    double a1 = std::atan2(t1y - cy, t1x - cx);
    double a2 = std::atan2(t2y - cy, t2x - cx);
    cairo_line_to(cr, t1x, t1y);
    // Travelling in towards the corner and out again turns one way; the arc turns the same way.
    if (cross < 0)
        cairo_arc(cr, cx, cy, radius, a1, a2);
    else
        cairo_arc_negative(cr, cx, cy, radius, a1, a2);
}

void CGContextAddRect(const CGContextRef& c, CGRect rect) {
    if (CGContext* ctx = drawable(c); ctx && finite(rect))
        cairo_rectangle(ctx->cairo(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite(rect))
        return;
    rect = standardized(rect);
    if (rect.size.width == 0 || rect.size.height == 0)
        return;
    cairo_t* cr = ctx->cairo();
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_matrix_t ellipse;
    cairo_matrix_init(&ellipse, rect.size.width / 2, 0, 0, rect.size.height / 2,
                      rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &ellipse, &saved);
    if (!invertible(combined))
        return;
    cairo_new_sub_path(cr);
    cairo_set_matrix(cr, &combined);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_set_matrix(cr, &saved);
    cairo_close_path(cr);
}

void CGContextClosePath(const CGContextRef& c) {
    if (c)
        cairo_close_path(c->cairo());
}

bool CGContextIsPathEmpty(const CGContextRef& c) {
    if (!c)
        return true;
    cairo_path_t* path = cairo_copy_path(c->cairo());
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c) {
    if (!c || !cairo_has_current_point(c->cairo()))
        return CGPointZero;
    double x, y;
    cairo_get_current_point(c->cairo(), &x, &y);
    return {x, y};
}

void CGContextFillPath(const CGContextRef& c) {
    CGContextDrawPath(c, kCGPathFill);
}

void CGContextEOFillPath(const CGContextRef& c) {
    CGContextDrawPath(c, kCGPathEOFill);
}

void CGContextStrokePath(const CGContextRef& c) {
    CGContextDrawPath(c, kCGPathStroke);
}

void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode) {
    if (!c)
        return;
    if (c->state().degenerate)
        cairo_new_path(c->cairo());
    else
        paintPath(*c, mode);
}

void CGContextFillRect(const CGContextRef& c, CGRect rect) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite(rect))
        return;
    PathKeeper keep(ctx->cairo());
    cairo_rectangle(ctx->cairo(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    paintPath(*ctx, kCGPathFill);
}

void CGContextStrokeRect(const CGContextRef& c, CGRect rect) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite(rect))
        return;
    PathKeeper keep(ctx->cairo());
    cairo_rectangle(ctx->cairo(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    paintPath(*ctx, kCGPathStroke);
}

void CGContextClearRect(const CGContextRef& c, CGRect rect) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite(rect))
        return;
    cairo_t* cr = ctx->cairo();
    PathKeeper keep(cr);
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect) {
    CGContext* ctx = drawable(c);
    if (!ctx || !finite(rect))
        return;
    PathKeeper keep(ctx->cairo());
    CGContextAddEllipseInRect(c, rect);
    paintPath(*ctx, kCGPathFill);
}

void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue,
                              CGFloat alpha) {
    if (c)
        c->state().fill = rgba(red, green, blue, alpha);
}

void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue,
                                CGFloat alpha) {
    if (c)
        c->state().stroke = rgba(red, green, blue, alpha);
}

void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat alpha) {
    CGContextSetRGBFillColor(c, gray, gray, gray, alpha);
}

void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat alpha) {
    CGContextSetRGBStrokeColor(c, gray, gray, gray, alpha);
}

void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color) {
    if (c && color)
        c->state().fill = color->components();
}

void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color) {
    if (c && color)
        c->state().stroke = color->components();
}

void CGContextSetLineWidth(const CGContextRef& c, CGFloat width) {
    if (c && std::isfinite(width) && width >= 0)
        cairo_set_line_width(c->cairo(), width);
}

void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
    if (!c)
        return;
    cairo_set_line_cap(c->cairo(), cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                   : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
}

void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
    if (!c)
        return;
    cairo_set_line_join(c->cairo(), join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
}

void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha) {
    if (c)
        c->state().alpha = clamp01(alpha);
}

void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode) {
    if (c)
        cairo_set_operator(c->cairo(), cairoOperator(mode));
}

void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startPoint,
                                 CGPoint endPoint, CGGradientDrawingOptions options) {
    CGContext* ctx = drawable(c);
    if (!ctx || !gradient || gradient->stops().empty() ||
        !finite({startPoint.x, startPoint.y, endPoint.x, endPoint.y}))
        return;
    double dx = endPoint.x - startPoint.x, dy = endPoint.y - startPoint.y;
    double length = std::hypot(dx, dy);
    if (length == 0 || !std::isfinite(length))
        return;
    double ux = dx / length, uy = dy / length; // along the gradient
    double px = -uy, py = ux;                  // across it
    cairo_t* cr = ctx->cairo();

    PathKeeper keep(cr);
    cairo_save(cr);
    // The area to paint is a band across the gradient line, cut from the clip: project the
    // clip's corners on the line to know how far "before the start" and "after the end" reach.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    double alongMin = 0, alongMax = 0, acrossMin = 0, acrossMax = 0;
    bool first = true;
    for (auto [x, y] : {std::pair{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}}) {
        double along = (x - startPoint.x) * ux + (y - startPoint.y) * uy;
        double across = (x - startPoint.x) * px + (y - startPoint.y) * py;
        alongMin = first ? along : std::min(alongMin, along);
        alongMax = first ? along : std::max(alongMax, along);
        acrossMin = first ? across : std::min(acrossMin, across);
        acrossMax = first ? across : std::max(acrossMax, across);
        first = false;
    }
    double from = (options & kCGGradientDrawsBeforeStartLocation) ? std::min(0.0, alongMin - 1) : 0.0;
    double to = (options & kCGGradientDrawsAfterEndLocation) ? std::max(length, alongMax + 1) : length;
    acrossMin -= 1, acrossMax += 1;
    auto corner = [&](double along, double across) {
        cairo_line_to(cr, startPoint.x + ux * along + px * across, startPoint.y + uy * along + py * across);
    };
    cairo_new_path(cr);
    corner(from, acrossMin);
    corner(to, acrossMin);
    corner(to, acrossMax);
    corner(from, acrossMax);
    cairo_close_path(cr);
    cairo_clip(cr);

    cairo_pattern_t* pattern =
        cairo_pattern_create_linear(startPoint.x, startPoint.y, endPoint.x, endPoint.y);
    for (const CGGradient::Stop& stop : gradient->stops())
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.rgba[0], stop.rgba[1], stop.rgba[2],
                                          stop.rgba[3]);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, ctx->state().alpha);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
    if (c && image)
        c->drawImage(*image, rect, true, 1.0);
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& c) {
    if (!c || cairo_surface_get_type(c->surface()) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(c->surface()) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    cairo_surface_t* source = c->surface();
    cairo_surface_flush(source);
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return CGImage::createWithSurface(copy);
}
