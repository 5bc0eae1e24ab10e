#include "ClatterboxAppDelegate.h"

#include "app/ClatterboxViewController.h"
#include "platform/uikit/UIWindow.h"

void ClatterboxAppDelegate::applicationDidFinishLaunching(UIApplication&) {
    // A main interface file that left an outlet unconnected gives an empty screen, not a crash.
    if (!window_)
        return;
    if (viewController_)
        window_->addSubview(viewController_->view());
    window_->makeKeyAndVisible();
}

bool ClatterboxAppDelegate::setOutlet(const std::string& name, const std::shared_ptr<NSObject>& object) {
    if (name == "window") {
        auto window = std::dynamic_pointer_cast<UIWindow>(object);
        if (!window)
            return false;
        setWindow(std::move(window));
        return true;
    }
    if (name == "viewController") {
        auto controller = std::dynamic_pointer_cast<ClatterboxViewController>(object);
        if (!controller)
            return false;
        setViewController(std::move(controller));
        return true;
    }
    return false;
}
