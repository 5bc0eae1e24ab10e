#pragma once

#include "platform/foundation/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CALayer;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// What a host shows and drives: the application seen from outside. The hosts know nothing of
// views; an adapter over UIApplication implements this for the app, and LayerScene implements it
// over bare layers for tests and the benchmark.
//
// Everything is called on the main thread.
class HostScene {
public:
    using FrameHandler = std::function<void()>;
    // Answers whether the URL was handed on.
    using OpenURLHandler = std::function<bool(const std::string& url)>;

    virtual ~HostScene() = default;

    // The layers to show, back-most first (the windows' layers), in screen points. Hidden ones may
    // be included: the compositor skips them.
    virtual std::vector<std::shared_ptr<CALayer>> rootLayers() const = 0;

    // Starts the display tick: from now on `handler` runs on the main run loop, before it waits,
    // whenever the screen may have changed, and every `frameInterval` seconds while something
    // animates; never while the scene is idle. The handler draws. Starting again replaces the
    // handler.
    virtual void startDisplay(FrameHandler handler, double frameInterval) = 0;
    virtual void stopDisplay() = 0;
    // Brings the scene to the clock's time (animation ticks, layout) at once, for a frame drawn on
    // demand; may run the frame handler.
    virtual void updateNow() = 0;

    // One finger, in screen points.
    virtual void touch(TouchPhase phase, CGPoint pointInScreen) = 0;
    // A key pressed, by name: the character it types for character keys ("a", "7", "/"), or one of
    // "return", "escape", "backspace", "tab", "space", "delete", "left", "right", "up", "down".
    virtual void keyDown(const std::string& key) = 0;
    // Text typed, for the first responder (UTF-8).
    virtual void insertText(const std::string& text) = 0;

    // Who answers the application's openURL (the host installs its own).
    virtual void setOpenURLHandler(OpenURLHandler handler) = 0;
    // Asks the user before a tel: URL is dialled, as the phone does; `call` runs only if they
    // agree. False when the question is not asked (one is up already): the call is dropped. A
    // scene with nobody to ask (bare layers) calls at once.
    virtual bool confirmCall(const std::string& /*url*/, std::function<void()> call) {
        call();
        return true;
    }
};
