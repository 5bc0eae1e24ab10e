#pragma once

#include "platform/host/LayerTreeSnapshot.h"

typedef struct _cairo cairo_t;

// Draws snapshots of layer trees with Cairo. Per layer, back to front: its background colour
// (rounded by its corner radius), its content image (the backing image or the contents,
// stretched over the bounds), then its sublayers; clipped to its bounds (rounded) when it masks
// to them. A layer whose opacity is below 1 and that has more than one of these parts is drawn
// into a group that is then painted with the opacity, so overlapping parts do not show through
// each other.
//
// Transforms: a layer's transform acts about its anchor point. The plane of the layer and its
// sublayers is flattened, as on the phone (no layer here keeps its sublayers in 3-D), so only
// the entries that act on that plane matter: the 2-D part (m11, m12, m21, m22, m41, m42) and
// the perspective entries (m14, m24, m44), which a rotation about x or y with an m34 acquires.
// Without perspective, the 2-D part is exact for the flattened plane (a rotation about y by an
// angle shrinks x by its cosine). With perspective, the layer and its sublayers are drawn into
// an image of its bounds at the device's resolution, which is then mapped pixel by pixel
// through the true projection (inverse mapping with bilinear sampling), so a flip shows its
// near edge taller than its far edge. Two limits of that path: sublayers outside the bounds of
// a layer in perspective are cut off, and a layer whose plane reaches behind the viewer (some
// corner with w <= 0) is not drawn. The offscreen images of one drawing are bounded in all, since
// layer trees may come from outside input: once kMaxOffscreenPixelsPerDrawing is spent, further
// layers in perspective are drawn from coarser images, and then not at all.
//
// Transforms that cannot be inverted (a scale of 0), geometry that is not finite, and layers
// whose bounds reach more than a million pixels from the screen's corner (Cairo's fixed-point
// device coordinates would overflow) draw nothing, sublayers included.
class LayerRenderer {
public:
    // Pixels that the offscreen images of the layers in perspective may take in all, in one
    // drawing (one frame).
    static constexpr double kMaxOffscreenPixelsPerDrawing = 64.0 * 1024 * 1024;

    // Draws the snapshot's trees, each root placed by its geometry in the current user space.
    // `opacity` multiplies every root's.
    static void drawTrees(cairo_t* cr, const LayerTreeSnapshot& snapshot, double opacity = 1);
    // Draws one layer in its own coordinate space (its bounds), ignoring its position and
    // transform: what renderInContext draws.
    static void drawInOwnSpace(cairo_t* cr, const LayerTreeSnapshot::Node& node, double opacity = 1);

    // Pixels of the offscreen images that the last drawing made (the one under way, during one).
    static double offscreenPixelsOfLastDrawing();

    // Makes CALayer::renderInContext draw the layer's model tree through this renderer.
    static void installRenderHandler();
};
