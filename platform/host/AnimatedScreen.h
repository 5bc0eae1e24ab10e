#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class CALayer;
class Compositor;

// A full screen of animated layers for timing the compositor: a 320 x 480 window layer with
// `layerCount` sublayers, all moving back and forth (repeating, autoreversed animations that begin
// at `beginTime`), and by thirds: an image (its contents) that also grows, a rounded solid layer
// that also turns, and a solid layer with a sublayer that also fades (drawn through a group).
// Its look at a time depends on nothing else, so every frame at a new time is a real frame.
//
// Measured while writing it: turning an image is what costs most in Cairo (pixman's general
// transformed path, about 0.3 ms for a 56 x 48 point image at scale 2), so images here only move
// and scale, as the app's images do.
class AnimatedScreen {
public:
    AnimatedScreen(std::size_t layerCount, double beginTime);

    const std::vector<std::shared_ptr<CALayer>>& rootLayers() const { return roots_; }

    // Draws the frame at `hostTime`; true when one was drawn (false when nothing moved since).
    bool renderFrame(Compositor& compositor, double hostTime) const;

private:
    std::vector<std::shared_ptr<CALayer>> roots_;
};
