#pragma once

#include "platform/uikit/UIView.h"

#include <memory>

// A transparent view that hands every touch event it gets to its delegate, and nothing else: laid
// over a paging view's whole content, it makes a tap anywhere on a page a tap on the flex
// container.
class RaVezTouchForwardingView : public UIView {
public:
    RaVezTouchForwardingView(CGRect frame, std::weak_ptr<UIResponder> delegate);
    std::string className() const override { return "RaVezTouchForwardingView"; }

    std::weak_ptr<UIResponder> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIResponder> delegate) { delegate_ = std::move(delegate); }

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    std::weak_ptr<UIResponder> delegate_;
};
