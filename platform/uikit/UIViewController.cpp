#include "UIViewController.h"

#include "UIScreen.h"
#include "UIView.h"
#include "platform/foundation/NSNotificationCenter.h"

namespace {

UIViewController::NibLoader& nibLoader() {
    static UIViewController::NibLoader loader;
    return loader;
}

} // namespace

UIViewController::~UIViewController() {
    if (observing_)
        NSNotificationCenter::defaultCenter().removeObserver(
            static_cast<const void*>(static_cast<const NSObject*>(this)));
}

void UIViewController::setNibLoader(NibLoader loader) {
    nibLoader() = std::move(loader);
}

std::shared_ptr<UIView> UIViewController::view() {
    if (!view_ && !loading_) {
        auto self = weak_from_this().lock();
        loading_ = true;
        loadView();
        loading_ = false;
        if (!view_)
            setView(std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame()));
        observeMemoryWarnings();
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view == view_)
        return;
    if (view_ && view_->viewController().get() == this)
        view_->setViewController({});
    view_ = std::move(view);
    if (view_)
        view_->setViewController(std::static_pointer_cast<UIViewController>(weak_from_this().lock()));
}

void UIViewController::loadView() {
    if (nibName_ && nibLoader()) {
        auto loader = nibLoader();
        if (loader(*this, *nibName_) && view_)
            return;
    }
    setView(std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame()));
}

void UIViewController::didReceiveMemoryWarning() {
    if (view_ && !view_->superview() && !view_->window()) {
        setView(nullptr);
        viewDidUnload();
    }
}

void UIViewController::observeMemoryWarnings() {
    auto self = std::static_pointer_cast<UIViewController>(weak_from_this().lock());
    if (observing_ || !self)
        return;
    observing_ = true;
    std::weak_ptr<UIViewController> weak = self;
    NSNotificationCenter::defaultCenter().addObserver(
        std::static_pointer_cast<void>(std::static_pointer_cast<NSObject>(self)),
        [weak](const NSNotification&) {
            if (auto controller = weak.lock())
                controller->didReceiveMemoryWarning();
        },
        "UIApplicationDidReceiveMemoryWarningNotification");
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    return view_ ? std::static_pointer_cast<UIResponder>(view_->superview()) : nullptr;
}
