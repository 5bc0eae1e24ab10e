#include "LayerRenderer.h"

#include "platform/animation/CALayer.h"
#include "platform/host/LayerBackingStore.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

using Node = LayerTreeSnapshot::Node;
using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// Largest offscreen image of a layer in perspective, in pixels a side.
constexpr double kMaxOffscreenSide = 4096;
constexpr double kMaxDeviceCoordinate = 1e6;

// Offscreen pixels made by the drawing under way, or by the last one (see
// kMaxOffscreenPixelsPerDrawing). Drawing happens on the main thread only; a drawing started from
// inside another (a layer rendered while a tree is being drawn) counts toward the outer one.
double offscreenPixelsDrawn = 0;
int drawingDepth = 0;

class DrawingScope {
public:
    DrawingScope() {
        if (drawingDepth++ == 0)
            offscreenPixelsDrawn = 0;
    }
    ~DrawingScope() { --drawingDepth; }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;
};

void drawPlaced(cairo_t* cr, const Node& node, double opacityFactor);

bool isFinite(const LayerProperties& p) {
    const double numbers[] = {p.bounds.origin.x, p.bounds.origin.y, p.bounds.size.width, p.bounds.size.height,
                              p.position.x,      p.position.y,      p.anchorPoint.x,     p.anchorPoint.y,
                              p.cornerRadius,    p.transform.m11,   p.transform.m12,     p.transform.m14,
                              p.transform.m21,   p.transform.m22,   p.transform.m24,     p.transform.m41,
                              p.transform.m42,   p.transform.m44};
    return std::all_of(std::begin(numbers), std::end(numbers), [](double n) { return std::isfinite(n); });
}

// Cairo keeps device coordinates in fixed point, which overflows far beyond any screen; a layer
// whose bounds reach that far is nonsense from somewhere and is not drawn, sublayers included.
bool isWithinDrawingRange(cairo_t* cr, CGRect bounds) {
    const double xs[] = {bounds.origin.x, bounds.origin.x + bounds.size.width};
    const double ys[] = {bounds.origin.y, bounds.origin.y + bounds.size.height};
    for (double x : xs)
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_user_to_device(cr, &dx, &dy);
            if (!(std::abs(dx) <= kMaxDeviceCoordinate) || !(std::abs(dy) <= kMaxDeviceCoordinate))
                return false;
        }
    return true;
}

double clampedOpacity(const LayerProperties& p) {
    return std::clamp(static_cast<double>(p.opacity), 0.0, 1.0);
}

void addRoundedRect(cairo_t* cr, CGRect r, double radius) {
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    if (!(radius > 0)) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void drawImage(cairo_t* cr, const CGImage& image, CGRect rect, double alpha) {
    if (image.width() == 0 || image.height() == 0 || !(rect.size.width > 0) || !(rect.size.height > 0))
        return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    if (alpha < 1)
        cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    cairo_scale(cr, rect.size.width / static_cast<double>(image.width()),
                rect.size.height / static_cast<double>(image.height()));
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    // Padding keeps stretched edges from fading into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    if (alpha < 1)
        cairo_paint_with_alpha(cr, alpha);
    else
        cairo_fill(cr);
    cairo_restore(cr);
}

// ---- Extents

// An axis-aligned box; none where it cannot be bounded (a plane reaching behind the viewer).
struct Box {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const Box& other) {
        if (!other.isEmpty()) {
            add(other.x0, other.y0);
            add(other.x1, other.y1);
        }
    }
    bool isEmpty() const { return !(x0 <= x1 && y0 <= y1); }
};

std::optional<Box> contentExtent(const Node& node);

// The box a visible sublayer can cover, in its superlayer's bounds space.
std::optional<Box> placedExtent(const Node& node) {
    const LayerProperties& p = node.properties;
    if (!LayerTreeSnapshot::isVisible(p) || !isFinite(p))
        return Box{};
    auto own = contentExtent(node);
    if (!own || own->isEmpty())
        return own;
    const CATransform3D& t = p.transform;
    double ax = p.bounds.origin.x + p.anchorPoint.x * p.bounds.size.width;
    double ay = p.bounds.origin.y + p.anchorPoint.y * p.bounds.size.height;
    Box placed;
    for (double x : {own->x0, own->x1})
        for (double y : {own->y0, own->y1}) {
            double u = x - ax, v = y - ay;
            double w = u * t.m14 + v * t.m24 + t.m44;
            if (!(w > 1e-9))
                return std::nullopt;
            placed.add((u * t.m11 + v * t.m21 + t.m41) / w + p.position.x,
                       (u * t.m12 + v * t.m22 + t.m42) / w + p.position.y);
        }
    return placed;
}

std::optional<Box> contentExtent(const Node& node) {
    const LayerProperties& p = node.properties;
    Box box;
    box.add(p.bounds.origin.x, p.bounds.origin.y);
    box.add(p.bounds.origin.x + p.bounds.size.width, p.bounds.origin.y + p.bounds.size.height);
    if (p.masksToBounds)
        return box;
    for (const Node& sublayer : node.sublayers) {
        auto placed = placedExtent(sublayer);
        if (!placed)
            return std::nullopt;
        box.add(*placed);
    }
    return box;
}

// Limits the clip to the device pixels the node's drawing can reach, so a group made for its
// opacity is no larger than the layer.
void clipToExtent(cairo_t* cr, const Node& node) {
    auto extent = contentExtent(node);
    if (!extent || extent->isEmpty())
        return;
    Box device;
    for (double x : {extent->x0, extent->x1})
        for (double y : {extent->y0, extent->y1}) {
            double dx = x, dy = y;
            cairo_user_to_device(cr, &dx, &dy);
            device.add(dx, dy);
        }
    if (device.isEmpty() || !std::isfinite(device.x0 + device.y0 + device.x1 + device.y1))
        return;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
    double x0 = std::floor(device.x0), y0 = std::floor(device.y0);
    cairo_rectangle(cr, x0, y0, std::ceil(device.x1) - x0, std::ceil(device.y1) - y0);
    cairo_set_matrix(cr, &matrix);
    cairo_clip(cr);
}

// The layer's own drawing and its sublayers, in its bounds space.
void drawContent(cairo_t* cr, const Node& node, double opacity) {
    const LayerProperties& p = node.properties;
    CGImageRef image = LayerBackingStore::shared().contentImage(*node.layer, p);
    const CGColorRef& background = p.backgroundColor;
    bool hasBackground = background && background->alpha() > 0;
    int parts = (hasBackground ? 1 : 0) + (image ? 1 : 0) + (node.sublayers.empty() ? 0 : 2);
    bool group = opacity < 1 && parts > 1;
    double partAlpha = group ? 1 : opacity;

    cairo_save(cr);
    if (p.masksToBounds) {
        addRoundedRect(cr, p.bounds, p.cornerRadius);
        cairo_clip(cr);
    }
    if (group) {
        clipToExtent(cr, node);
        cairo_push_group(cr);
    }
    if (hasBackground) {
        addRoundedRect(cr, p.bounds, p.cornerRadius);
        cairo_set_source_rgba(cr, background->red(), background->green(), background->blue(),
                              background->alpha() * partAlpha);
        cairo_fill(cr);
    }
    if (image)
        drawImage(cr, *image, p.bounds, partAlpha);
    for (const Node& sublayer : node.sublayers)
        drawPlaced(cr, sublayer, 1);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
    cairo_restore(cr);
}

// ---- Perspective

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

std::optional<Matrix3> invert(const Matrix3& m) {
    Matrix3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Transposed cofactors: the adjugate.
            c[j][i] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    double det = m[0][0] * c[0][0] + m[0][1] * c[1][0] + m[0][2] * c[2][0];
    if (!(std::abs(det) > 1e-12) || !std::isfinite(det))
        return std::nullopt;
    for (auto& row : c)
        for (double& v : row)
            v /= det;
    return c;
}

// Row vector times matrix, as the layer transforms act.
Vector3 project(const Vector3& v, const Matrix3& m) {
    Vector3 r{};
    for (int j = 0; j < 3; ++j)
        r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
    return r;
}

std::uint32_t sample(const std::uint32_t* pixels, int width, int height, int stride, double u, double v) {
    double fu = std::floor(u), fv = std::floor(v);
    int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);
    double ax = u - fu, ay = v - fv;
    auto at = [&](int x, int y) -> std::uint32_t {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<std::ptrdiff_t>(y) * stride + x];
    };
    std::uint32_t p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
    if ((p00 | p10 | p01 | p11) == 0)
        return 0;
    double w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        double c = w00 * ((p00 >> shift) & 0xFF) + w10 * ((p10 >> shift) & 0xFF) +
                   w01 * ((p01 >> shift) & 0xFF) + w11 * ((p11 >> shift) & 0xFF);
        result |= static_cast<std::uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << shift;
    }
    return result;
}

void drawInPerspective(cairo_t* cr, const Node& node, double opacity) {
    const LayerProperties& p = node.properties;
    const CATransform3D& t = p.transform;
    double w = p.bounds.size.width, h = p.bounds.size.height;
    if (!(w > 0) || !(h > 0))
        return;

    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    double deviceScale = std::max(std::hypot(ctm.xx, ctm.yx), std::hypot(ctm.xy, ctm.yy));
    deviceScale = std::min({deviceScale, kMaxOffscreenSide / w, kMaxOffscreenSide / h});
    const double offscreenPixelsLeft = LayerRenderer::kMaxOffscreenPixelsPerDrawing - offscreenPixelsDrawn;
    if (w * h * deviceScale * deviceScale > offscreenPixelsLeft) {
        // Each side is rounded up to whole pixels: leave room for that.
        const double room = offscreenPixelsLeft - (w + h) * deviceScale - 1;
        deviceScale = room > 0 ? std::min(deviceScale, std::sqrt(room / (w * h))) : 0;
    }
    if (!(deviceScale > 0))
        return;
    int sourceWidth = std::max(1, static_cast<int>(std::ceil(w * deviceScale)));
    int sourceHeight = std::max(1, static_cast<int>(std::ceil(h * deviceScale)));

    // From a pixel of the layer's image to a device pixel: into the anchor point's space, through
    // the transform's plane part, then to the superlayer (position) and the device.
    double ax = p.anchorPoint.x * w, ay = p.anchorPoint.y * h;
    Matrix3 toAnchor{{{1 / deviceScale, 0, 0}, {0, 1 / deviceScale, 0}, {-ax, -ay, 1}}};
    Matrix3 plane{{{t.m11, t.m12, t.m14}, {t.m21, t.m22, t.m24}, {t.m41, t.m42, t.m44}}};
    Matrix3 toSuperlayer{{{1, 0, 0}, {0, 1, 0}, {p.position.x, p.position.y, 1}}};
    Matrix3 toDevice{{{ctm.xx, ctm.yx, 0}, {ctm.xy, ctm.yy, 0}, {ctm.x0, ctm.y0, 1}}};
    Matrix3 forward = multiply(multiply(multiply(toAnchor, plane), toSuperlayer), toDevice);
    auto inverse = invert(forward);
    if (!inverse)
        return;

    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    const Vector3 corners[] = {{0, 0, 1},
                               {static_cast<double>(sourceWidth), 0, 1},
                               {0, static_cast<double>(sourceHeight), 1},
                               {static_cast<double>(sourceWidth), static_cast<double>(sourceHeight), 1}};
    for (const Vector3& corner : corners) {
        Vector3 d = project(corner, forward);
        if (!(d[2] > 1e-9))
            return;
        minX = std::min(minX, d[0] / d[2]);
        maxX = std::max(maxX, d[0] / d[2]);
        minY = std::min(minY, d[1] / d[2]);
        maxY = std::max(maxY, d[1] / d[2]);
    }
    double clipX0, clipY0, clipX1, clipY1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &clipX0, &clipY0, &clipX1, &clipY1);
    cairo_restore(cr);
    int x0 = static_cast<int>(std::floor(std::max(minX, clipX0)));
    int y0 = static_cast<int>(std::floor(std::max(minY, clipY0)));
    int x1 = static_cast<int>(std::ceil(std::min(maxX, clipX1)));
    int y1 = static_cast<int>(std::ceil(std::min(maxY, clipY1)));
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > 16384 || y1 - y0 > 16384)
        return;
    const double offscreenPixels = static_cast<double>(sourceWidth) * sourceHeight +
                                   static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
    if (offscreenPixels > offscreenPixelsLeft)
        return;
    offscreenPixelsDrawn += offscreenPixels;

    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sourceWidth, sourceHeight);
    cairo_t* sourceCr = cairo_create(source);
    cairo_scale(sourceCr, deviceScale, deviceScale);
    cairo_translate(sourceCr, -p.bounds.origin.x, -p.bounds.origin.y);
    drawContent(sourceCr, node, 1);
    cairo_destroy(sourceCr);
    cairo_surface_flush(source);

    cairo_surface_t* warped = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
    if (cairo_surface_status(source) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(warped) == CAIRO_STATUS_SUCCESS) {
        auto* in = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(source));
        int inStride = cairo_image_surface_get_stride(source) / 4;
        auto* out = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(warped));
        int outStride = cairo_image_surface_get_stride(warped) / 4;
        for (int y = y0; y < y1; ++y) {
            std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y - y0) * outStride;
            for (int x = x0; x < x1; ++x) {
                Vector3 s = project({x + 0.5, y + 0.5, 1}, *inverse);
                // Only points in front of the viewer map back with a positive w.
                if (!(s[2] > 0)) {
                    row[x - x0] = 0;
                    continue;
                }
                row[x - x0] =
                    sample(in, sourceWidth, sourceHeight, inStride, s[0] / s[2] - 0.5, s[1] / s[2] - 0.5);
            }
        }
        cairo_surface_mark_dirty(warped);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, warped, x0, y0);
        cairo_paint_with_alpha(cr, opacity);
        cairo_restore(cr);
    }
    cairo_surface_destroy(warped);
    cairo_surface_destroy(source);
}

// ---- Placing a layer in its superlayer

void drawPlaced(cairo_t* cr, const Node& node, double opacityFactor) {
    const LayerProperties& p = node.properties;
    if (!LayerTreeSnapshot::isVisible(p) || !isFinite(p))
        return;
    double opacity = clampedOpacity(p) * opacityFactor;
    const CATransform3D& t = p.transform;
    if (t.m14 != 0 || t.m24 != 0 || t.m44 != 1) {
        drawInPerspective(cr, node, opacity);
        return;
    }
    if (!(std::abs(t.m11 * t.m22 - t.m12 * t.m21) > 1e-12))
        return;
    cairo_matrix_t plane;
    cairo_matrix_init(&plane, t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
    double ax = p.anchorPoint.x * p.bounds.size.width, ay = p.anchorPoint.y * p.bounds.size.height;
    cairo_save(cr);
    cairo_translate(cr, p.position.x, p.position.y);
    cairo_transform(cr, &plane);
    cairo_translate(cr, -p.bounds.origin.x - ax, -p.bounds.origin.y - ay);
    if (isWithinDrawingRange(cr, p.bounds))
        drawContent(cr, node, opacity);
    cairo_restore(cr);
}

} // namespace

void LayerRenderer::drawTrees(cairo_t* cr, const LayerTreeSnapshot& snapshot, double opacity) {
    const DrawingScope scope;
    for (const Node& root : snapshot.roots())
        drawPlaced(cr, root, opacity);
}

void LayerRenderer::drawInOwnSpace(cairo_t* cr, const LayerTreeSnapshot::Node& node, double opacity) {
    if (!LayerTreeSnapshot::isVisible(node.properties) || !isFinite(node.properties))
        return;
    const DrawingScope scope;
    drawContent(cr, node, clampedOpacity(node.properties) * std::clamp(opacity, 0.0, 1.0));
}

double LayerRenderer::offscreenPixelsOfLastDrawing() {
    return offscreenPixelsDrawn;
}

void LayerRenderer::installRenderHandler() {
    CALayer::setRenderHandler([](CALayer& layer, const CGContextRef& context) {
        if (!context || context->state().degenerate)
            return;
        auto owned = std::static_pointer_cast<CALayer>(layer.weak_from_this().lock());
        // A layer that is not owned through a shared pointer is drawn through a borrowed one.
        std::shared_ptr<CALayer> root = owned ? owned : std::shared_ptr<CALayer>(&layer, [](CALayer*) {});
        LayerTreeSnapshot snapshot = LayerTreeSnapshot::captureModel(root);
        snapshot.displayMarkedLayers();
        cairo_t* cr = context->cairo();
        cairo_save(cr);
        drawInOwnSpace(cr, snapshot.roots().front(), context->state().alpha);
        cairo_restore(cr);
        context->recoverIfBroken();
    });
}
