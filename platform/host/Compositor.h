#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/CGImage.h"

#include <cstdint>
#include <memory>
#include <vector>

class CALayer;

// Pixels of a drawn frame: premultiplied 32-bit ARGB in native byte order (Cairo's ARGB32, which
// is SDL's ARGB8888 on this machine), `stride` bytes a row, row 0 at the top. Valid until the
// next frame is drawn.
struct FrameBuffer {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Turns the windows' layer trees into the pixels of the screen, 320 x 480 points at a scale
// factor. The desktop and headless hosts share it; it knows nothing of where frames go.
class Compositor {
public:
    static constexpr CGSize kScreenSize{320, 480};

    virtual ~Compositor() = default;

    virtual CGFloat scale() const = 0;
    // Draws from now on at another scale (a window that was resized): the frame takes the new
    // size and the next renderIfChanged draws whether or not the layers changed.
    virtual void setScale(CGFloat scale) = 0;

    // Draws a frame of `roots` (back-most first) as they show at `hostTime`, unless it would look
    // exactly like the last frame: no layer tree, presentation value or drawing changed. Layers
    // marked for display draw themselves first. True when a frame was drawn.
    virtual bool renderIfChanged(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime) = 0;
    // Draws a frame whether or not anything changed.
    virtual void render(const std::vector<std::shared_ptr<CALayer>>& roots, double hostTime) = 0;

    // The last frame (black before the first).
    virtual FrameBuffer frame() const = 0;
    // A copy of the last frame.
    virtual CGImageRef snapshot() const = 0;
    // Frames drawn so far (an idle screen draws none).
    virtual std::uint64_t framesDrawn() const = 0;
};
