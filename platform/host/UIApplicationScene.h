#pragma once

#include "platform/host/HostScene.h"

#include <functional>
#include <string>

// The app as the hosts see it: the process's UIApplication (whichever is shared at the moment),
// its visible windows' layers back to front, its display tick (UIDisplay), its touches.
//
// Keyboard: while the key window has a first responder (a text field being edited), typed text
// goes to its insertText, backspace to its deleteBackward and return to insertText("\n"), and no
// key but escape reaches the key handler; otherwise every key press goes to the key handler, where
// the app maps keys to its buttons (and escape leaves an alert or a landing page).
class UIApplicationScene : public HostScene {
public:
    using KeyHandler = std::function<void(const std::string& key)>;

    std::vector<std::shared_ptr<CALayer>> rootLayers() const override;

    void startDisplay(FrameHandler handler, double frameInterval) override;
    void stopDisplay() override;
    void updateNow() override;

    void touch(TouchPhase phase, CGPoint pointInScreen) override;
    void keyDown(const std::string& key) override;
    void insertText(const std::string& text) override;
    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }

    void setOpenURLHandler(OpenURLHandler handler) override;
    // With the application's own alert: "Call <number>?", Cancel and Call; one at a time.
    bool confirmCall(const std::string& url, std::function<void()> call) override;

private:
    KeyHandler keyHandler_;
};
