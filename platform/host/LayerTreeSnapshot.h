#pragma once

#include "platform/animation/LayerProperties.h"

#include <cstddef>
#include <memory>
#include <vector>

class CALayer;

// The layer trees of a frame as they show at one moment: every layer with its presentation
// properties (or its model, for renderInContext), sublayers in drawing order. Two snapshots that
// compare equal draw the same pixels, provided no layer's drawing changed in between (the backing
// store's generation tells that), which is how the compositor skips frames that would change
// nothing.
//
// A hidden layer, or one with an opacity of 0 or less, is kept only as "not showing", without
// its properties or sublayers: nothing of it can show, so changing it needs no frame. Trees deeper
// than kMaxDepth are cut there, so a runaway hierarchy cannot exhaust the stack.
//
// A snapshot kept for comparison only (releaseLayers) does not keep its layers alive: a layer
// removed from the screen is freed at once, and a new layer that happens to take a freed one's
// address still counts as a change.
class LayerTreeSnapshot {
public:
    static constexpr std::size_t kMaxDepth = 128;

    struct Node {
        std::shared_ptr<CALayer> layer; // null after releaseLayers
        std::weak_ptr<CALayer> weakLayer;
        const CALayer* identity = nullptr;
        LayerProperties properties;
        // Sorted by zPosition, keeping the sublayer order among equals.
        std::vector<Node> sublayers;
        bool operator==(const Node& other) const;
    };

    // The root layers (back-most first) as they show at `hostTime`.
    static LayerTreeSnapshot capturePresentation(const std::vector<std::shared_ptr<CALayer>>& roots,
                                                 double hostTime);
    // The layer's tree with its model values, ignoring animations (what renderInContext draws).
    static LayerTreeSnapshot captureModel(const std::shared_ptr<CALayer>& root);

    const std::vector<Node>& roots() const { return roots_; }
    bool operator==(const LayerTreeSnapshot& other) const { return roots_ == other.roots_; }

    // Lets every layer that can show and is marked display itself. True when any did.
    bool displayMarkedLayers() const;
    // Drops the snapshot's references to its layers, keeping what comparison needs.
    void releaseLayers();

    // Whether a layer with these properties can show anything.
    static bool isVisible(const LayerProperties& properties);

private:
    std::vector<Node> roots_;
};
