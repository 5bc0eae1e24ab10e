#include "UIApplicationScene.h"

#include "CallConfirmationAlert.h"

#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIWindow.h"

std::vector<std::shared_ptr<CALayer>> UIApplicationScene::rootLayers() const {
    std::vector<std::shared_ptr<CALayer>> layers;
    for (const auto& window : UIApplication::sharedApplication()->windows())
        if (window && !window->isHidden() && window->layer())
            layers.push_back(window->layer());
    return layers;
}

void UIApplicationScene::startDisplay(FrameHandler handler, double frameInterval) {
    UIDisplay& display = UIDisplay::shared();
    display.setFrameHandler(std::move(handler));
    display.setFrameInterval(frameInterval);
    display.attach(RunLoop::main());
}

void UIApplicationScene::stopDisplay() {
    UIDisplay& display = UIDisplay::shared();
    display.detach();
    display.setFrameHandler(nullptr);
}

void UIApplicationScene::updateNow() {
    UIDisplay::shared().tick();
}

void UIApplicationScene::touch(TouchPhase phase, CGPoint pointInScreen) {
    UITouchPhase uiPhase = UITouchPhaseBegan;
    switch (phase) {
    case TouchPhase::Began:
        uiPhase = UITouchPhaseBegan;
        break;
    case TouchPhase::Moved:
        uiPhase = UITouchPhaseMoved;
        break;
    case TouchPhase::Ended:
        uiPhase = UITouchPhaseEnded;
        break;
    case TouchPhase::Cancelled:
        uiPhase = UITouchPhaseCancelled;
        break;
    }
    UIApplication::sharedApplication()->sendTouch(uiPhase, pointInScreen);
}

void UIApplicationScene::keyDown(const std::string& key) {
    // Escape types nothing: it is the way out of whatever is up, even while a field is edited.
    auto responder = key == "escape" ? nullptr : UIApplication::sharedApplication()->firstResponder();
    if (responder) {
        if (key == "backspace")
            responder->deleteBackward();
        else if (key == "return")
            responder->insertText("\n");
        return;
    }
    if (keyHandler_) {
        auto handler = keyHandler_;
        handler(key);
    }
}

void UIApplicationScene::insertText(const std::string& text) {
    if (auto responder = UIApplication::sharedApplication()->firstResponder())
        responder->insertText(text);
}

void UIApplicationScene::setOpenURLHandler(OpenURLHandler handler) {
    if (!handler) {
        UIApplication::sharedApplication()->setOpenURLHandler(nullptr);
        return;
    }
    UIApplication::sharedApplication()->setOpenURLHandler(
        [handler = std::move(handler)](const std::shared_ptr<NSURL>& url) {
            return url && handler(url->absoluteString());
        });
}

bool UIApplicationScene::confirmCall(const std::string& url, std::function<void()> call) {
    return CallConfirmationAlert::confirm(url, std::move(call)) != nullptr;
}
