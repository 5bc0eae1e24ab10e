/*
 * A clear overlay that keeps no touch for itself. Each of the four touch phases goes to the
 * delegate it holds weakly and to nothing else. Touches that arrive after the delegate is gone are
 * dropped.
 */
#include "RaVezTouchForwardingView.h"

#include "platform/graphics/UIColor.h"

RaVezTouchForwardingView::RaVezTouchForwardingView(CGRect frame, std::weak_ptr<UIResponder> delegate)
    : UIView(frame), delegate_(std::move(delegate)) {
    // Clear, so the pages under it stay visible while it takes their touches.
    setBackgroundColor(UIColor::clearColor());
}

void RaVezTouchForwardingView::touchesBegan(const UITouchSet& touches,
                                            const std::shared_ptr<UIEvent>& event) {
    // A delegate that has already been released is skipped silently, with no fallback to the next
    // responder.
    if (auto delegate = delegate_.lock())
        delegate->touchesBegan(touches, event);
}

void RaVezTouchForwardingView::touchesMoved(const UITouchSet& touches,
                                            const std::shared_ptr<UIEvent>& event) {
    if (auto delegate = delegate_.lock())
        delegate->touchesMoved(touches, event);
}

void RaVezTouchForwardingView::touchesEnded(const UITouchSet& touches,
                                            const std::shared_ptr<UIEvent>& event) {
    if (auto delegate = delegate_.lock())
        delegate->touchesEnded(touches, event);
}

void RaVezTouchForwardingView::touchesCancelled(const UITouchSet& touches,
                                                const std::shared_ptr<UIEvent>& event) {
    if (auto delegate = delegate_.lock())
        delegate->touchesCancelled(touches, event);
}
