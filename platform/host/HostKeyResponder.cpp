#include "HostKeyResponder.h"

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButtonPanel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <memory>
#include <vector>

namespace {

bool offer(const std::shared_ptr<UIView>& view, const std::string& key) {
    if (!view || view->isHidden())
        return false;
    // A copy: a responder may change the tree.
    std::vector<std::shared_ptr<UIView>> subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (offer(*it, key))
            return true;
    if (auto* responder = dynamic_cast<HostKeyResponder*>(view.get());
        responder && responder->keyPressed(key))
        return true;
    auto controller = view->viewController();
    if (auto* responder = dynamic_cast<HostKeyResponder*>(controller.get());
        responder && responder->keyPressed(key))
        return true;
    return false;
}

} // namespace

bool HostKeyResponder::deliverToKeyWindow(const std::string& key) {
    // As in a desktop dialog, Escape answers an alert or action sheet with its Cancel button
    // before anything under it hears of the key; one without a Cancel button keeps it.
    if (key == escapeKey) {
        if (auto panel = UIButtonPanel::frontMostVisiblePanel()) {
            panel->answerWithCancelButton();
            return true;
        }
    }
    return offer(UIApplication::sharedApplication()->keyWindow(), key);
}
