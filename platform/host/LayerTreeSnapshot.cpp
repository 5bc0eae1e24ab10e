#include "LayerTreeSnapshot.h"

#include "platform/animation/CALayer.h"
#include "platform/foundation/Debug.h"

#include <algorithm>
#include <optional>

namespace {

struct Capture {
    std::optional<double> hostTime; // none: model values

    LayerTreeSnapshot::Node node(const std::shared_ptr<CALayer>& layer, std::size_t depth) const {
        LayerTreeSnapshot::Node node;
        node.layer = layer;
        node.weakLayer = layer;
        node.identity = layer.get();
        node.properties =
            hostTime ? layer->presentationPropertiesAtTime(*hostTime) : layer->modelProperties();
        if (!LayerTreeSnapshot::isVisible(node.properties)) {
            node.properties = LayerProperties();
            node.properties.hidden = true;
            return node;
        }
        if (depth + 1 >= LayerTreeSnapshot::kMaxDepth) {
            static bool told = false;
            if (!layer->sublayers().empty() && !told) {
                told = true;
                Debug::log("compositor: layer tree deeper than the drawing limit; deeper layers not drawn");
            }
            return node;
        }
        // Copied: drawing code run later may change the tree, but this frame shows it as it is.
        auto sublayers = layer->sublayers();
        node.sublayers.reserve(sublayers.size());
        for (const auto& sublayer : sublayers)
            if (sublayer)
                node.sublayers.push_back(this->node(sublayer, depth + 1));
        std::stable_sort(node.sublayers.begin(), node.sublayers.end(),
                         [](const LayerTreeSnapshot::Node& a, const LayerTreeSnapshot::Node& b) {
                             return a.properties.zPosition < b.properties.zPosition;
                         });
        return node;
    }
};

bool displayMarked(const LayerTreeSnapshot::Node& node) {
    if (!LayerTreeSnapshot::isVisible(node.properties))
        return false;
    bool displayed = false;
    if (node.layer->needsDisplay()) {
        node.layer->displayIfNeeded();
        displayed = true;
    }
    for (const auto& sublayer : node.sublayers)
        displayed |= displayMarked(sublayer);
    return displayed;
}

} // namespace

bool LayerTreeSnapshot::Node::operator==(const Node& other) const {
    return identity == other.identity && !weakLayer.expired() && !other.weakLayer.expired() &&
           properties == other.properties && sublayers == other.sublayers;
}

namespace {

void release(LayerTreeSnapshot::Node& node) {
    node.layer.reset();
    for (auto& sublayer : node.sublayers)
        release(sublayer);
}

} // namespace

void LayerTreeSnapshot::releaseLayers() {
    for (auto& root : roots_)
        release(root);
}

bool LayerTreeSnapshot::isVisible(const LayerProperties& properties) {
    return !properties.hidden && properties.opacity > 0;
}

LayerTreeSnapshot LayerTreeSnapshot::capturePresentation(const std::vector<std::shared_ptr<CALayer>>& roots,
                                                         double hostTime) {
    LayerTreeSnapshot snapshot;
    Capture capture{hostTime};
    for (const auto& root : roots)
        if (root)
            snapshot.roots_.push_back(capture.node(root, 0));
    return snapshot;
}

LayerTreeSnapshot LayerTreeSnapshot::captureModel(const std::shared_ptr<CALayer>& root) {
    LayerTreeSnapshot snapshot;
    if (root)
        snapshot.roots_.push_back(Capture{}.node(root, 0));
    return snapshot;
}

bool LayerTreeSnapshot::displayMarkedLayers() const {
    bool displayed = false;
    for (const auto& root : roots_)
        displayed |= displayMarked(root);
    return displayed;
}
