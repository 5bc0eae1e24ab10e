#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/CGImage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

enum CGPathDrawingMode { kCGPathFill, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };

enum CGLineCap { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };

enum CGLineJoin { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };

enum CGBlendMode {
    kCGBlendModeNormal,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusDarker,
    kCGBlendModePlusLighter
};

// Options of CGContextDrawLinearGradient, combined with |.
enum : std::uint32_t { kCGGradientDrawsBeforeStartLocation = 1, kCGGradientDrawsAfterEndLocation = 2 };
using CGGradientDrawingOptions = std::uint32_t;

// A drawing destination with the phone's drawing model over a Cairo context: user space in
// points with y growing downward (the model of a view's drawRect: and of image contexts), a
// scale factor of device pixels per point, and a graphics state that holds, besides Cairo's own
// (transform, clip, line settings, blend mode), separate fill and stroke colours and a global
// alpha.
//
// Drawing calls are the free CGContext... functions below. Out-of-range input never puts the
// Cairo context into its error state: a call with a coordinate that is not a number is ignored,
// and a transform that cannot be inverted (a scale by 0) makes later drawing do nothing until
// the graphics state that holds it is restored, as on the phone.
class CGContext {
public:
    // Largest bitmap made by createBitmap: 8192 pixels a side and 4096 x 4096 pixels in all.
    static constexpr std::size_t kMaxBitmapSide = 8192;
    static constexpr std::size_t kMaxBitmapPixels = 4096 * 4096;

    // A transparent bitmap of `size` points at `scale` pixels per point (sides rounded up to whole
    // pixels). None when the size is empty or beyond the bounds above, or the scale is not
    // positive.
    static std::shared_ptr<CGContext> createBitmap(CGSize size, CGFloat scale);
    // Draws into an existing Cairo surface (the host's frame), whose pixels are `scale` times its
    // size in points. Takes its own reference to the surface. None for a surface in error.
    static std::shared_ptr<CGContext> createForSurface(cairo_surface_t* surface, CGFloat scale);

    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    cairo_t* cairo() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    CGFloat scale() const { return scale_; }
    CGSize size() const { return size_; }

    // The part of the graphics state that Cairo does not keep.
    struct GraphicsState {
        std::array<CGFloat, 4> fill{0, 0, 0, 1};
        std::array<CGFloat, 4> stroke{0, 0, 0, 1};
        CGFloat alpha = 1;
        bool degenerate = false; // the transform cannot be inverted: nothing is drawn
    };
    GraphicsState& state() { return states_.back(); }
    const GraphicsState& state() const { return states_.back(); }

    void saveGState();
    // Restoring with no saved state is ignored.
    void restoreGState();

    // Should Cairo's context ever fall into its error state after all (it then ignores every later
    // call), starts a fresh one on the same surface with a fresh graphics state.
    void recoverIfBroken();

    // Applies `transform` before the current one, or marks the state degenerate when the result
    // cannot be inverted.
    void concatTransform(const CGAffineTransform& transform);

    // Sets Cairo's source to the fill or stroke colour, with the global alpha applied.
    void setSourceToFill();
    void setSourceToStroke();

    // Draws the image scaled into `rect` with edges padded (no fading seams when stretched).
    // Upright draws row 0 at the rectangle's top, as UIImage does; flipped draws it at the bottom,
    // as CGContextDrawImage does in a context whose y grows downward.
    void drawImage(const CGImage& image, CGRect rect, bool flipped, CGFloat alpha);

private:
    CGContext(cairo_t* cr, cairo_surface_t* surface, CGFloat scale, CGSize size);

    cairo_t* cr_;
    cairo_surface_t* surface_;
    CGFloat scale_;
    CGSize size_;
    std::vector<GraphicsState> states_;
};

using CGContextRef = std::shared_ptr<CGContext>;

// Every function below does nothing (or answers zero) for an absent context.

void CGContextSaveGState(const CGContextRef& c);
void CGContextRestoreGState(const CGContextRef& c);

void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle);
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform transform);
// User space to device pixels.
CGAffineTransform CGContextGetCTM(const CGContextRef& c);

void CGContextClipToRect(const CGContextRef& c, CGRect rect);
// Intersect the clip with the current path (non-zero or even-odd rule) and clear the path.
void CGContextClip(const CGContextRef& c);
void CGContextEOClip(const CGContextRef& c);
// The clip's bounds in user space.
CGRect CGContextGetClipBoundingBox(const CGContextRef& c);

void CGContextBeginPath(const CGContextRef& c);
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
// Lines and curves need a current point; without one they are ignored.
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
// An arc of the circle around (x, y); clockwise 0 runs from startAngle towards growing angles
// (which, with y growing downward, turns clockwise on the screen). Joined to the current point
// by a line.
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise);
// A line from the current point towards (x1, y1) ending in an arc of `radius` tangent to both
// the line (current point, (x1, y1)) and the line ((x1, y1), (x2, y2)). Collinear points, a
// zero or negative radius give a line to (x1, y1).
void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2,
                            CGFloat radius);
void CGContextAddRect(const CGContextRef& c, CGRect rect);
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextClosePath(const CGContextRef& c);
bool CGContextIsPathEmpty(const CGContextRef& c);
// The end of the current path; (0, 0) when there is none.
CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c);

// Painting a path consumes it.
void CGContextFillPath(const CGContextRef& c);
void CGContextEOFillPath(const CGContextRef& c);
void CGContextStrokePath(const CGContextRef& c);
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode);

// Painting a rectangle or an ellipse leaves the current path as it was.
void CGContextFillRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeRect(const CGContextRef& c, CGRect rect);
void CGContextClearRect(const CGContextRef& c, CGRect rect);
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect);

void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue,
                                CGFloat alpha);
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat alpha);
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat alpha);
void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color);
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color);

void CGContextSetLineWidth(const CGContextRef& c, CGFloat width);
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join);
// Multiplies everything drawn afterwards (0...1).
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha);
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode);

// Fills the clip with the gradient along the line from startPoint to endPoint, lines across it
// taking the colour of their location. Without options only the band between the two
// perpendiculars through the points is painted; kCGGradientDrawsBeforeStartLocation and
// kCGGradientDrawsAfterEndLocation continue the first or last colour beyond them.
void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startPoint,
                                 CGPoint endPoint, CGGradientDrawingOptions options);

// Draws the image scaled into `rect` the way the phone's drawing layer does: its first row at
// the rectangle's maximum y. In a context whose y grows downward that is upside down, which is
// why callers flip the context first to show an image upright.
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);

// A copy of a bitmap context's pixels; none for a context that draws into something else.
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);
