#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/uikit/UINibConnectable.h"

#include <memory>
#include <string>

class ClatterboxViewController;
class UIWindow;

// Puts the soundboard on the screen at launch. Its window and soundboard controller come from
// the main interface file (outlets "window" and "viewController"); it never makes them itself.
class ClatterboxAppDelegate : public NSObject, public UIApplicationDelegate, public UINibConnectable {
public:
    std::string className() const override { return "ClatterboxAppDelegate"; }

    void applicationDidFinishLaunching(UIApplication& application) override;

    const std::shared_ptr<UIWindow>& window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }
    const std::shared_ptr<ClatterboxViewController>& viewController() const { return viewController_; }
    void setViewController(std::shared_ptr<ClatterboxViewController> controller) {
        viewController_ = std::move(controller);
    }

    bool setOutlet(const std::string& name, const std::shared_ptr<NSObject>& object) override;

private:
    // Declared in this order, so the controller goes before the window.
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<ClatterboxViewController> viewController_;
};
