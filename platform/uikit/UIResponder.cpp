#include "UIResponder.h"

#include "UIView.h"
#include "UIWindow.h"

void UIResponder::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

void UIResponder::insertText(const std::string& text) {
    if (auto next = nextResponder())
        next->insertText(text);
}

void UIResponder::deleteBackward() {
    if (auto next = nextResponder())
        next->deleteBackward();
}

namespace {

std::shared_ptr<UIWindow> windowOf(const UIResponder& responder) {
    auto* view = dynamic_cast<const UIView*>(&responder);
    return view ? view->window() : nullptr;
}

} // namespace

bool UIResponder::becomeFirstResponder() {
    auto window = windowOf(*this);
    auto self = std::static_pointer_cast<UIResponder>(weak_from_this().lock());
    if (!window || !self || !canBecomeFirstResponder())
        return false;
    return window->makeFirstResponder(self);
}

bool UIResponder::resignFirstResponder() {
    if (!canResignFirstResponder())
        return false;
    if (auto window = windowOf(*this))
        window->forgetFirstResponder(this);
    return true;
}

bool UIResponder::isFirstResponder() const {
    auto window = windowOf(*this);
    return window && window->firstResponder().get() == this;
}
