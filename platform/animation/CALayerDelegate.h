#pragma once

#include "platform/graphics/CGContext.h"

#include <memory>
#include <string>

class CALayer;
class CAAnimation;

// What a layer asks of the object it works for (a view, for the view's own layer).
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;

    // Gives the layer its content without drawing (by setting its contents). Returns false when not
    // implemented, and the layer is then drawn through drawLayerInContext.
    virtual bool displayLayer(CALayer& /*layer*/) { return false; }
    // Draws the layer's content into `context`, whose user space is the layer's bounds.
    virtual void drawLayerInContext(CALayer& /*layer*/, const CGContextRef& /*context*/) {}
    // The animation to run when the layer's property `key` changes (an implicit animation); null for
    // none. Not asked while the current transaction disables actions.
    virtual std::shared_ptr<CAAnimation> actionForLayer(CALayer& /*layer*/, const std::string& /*key*/) {
        return nullptr;
    }
};
