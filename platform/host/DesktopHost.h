#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/host/DesktopURLLauncher.h"
#include "platform/host/Host.h"
#include "platform/host/InputScript.h"
#include "platform/host/ScriptPlayer.h"
#include "platform/host/WindowLayout.h"

#include <memory>
#include <optional>
#include <string>

#include <SDL_rect.h>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// Runs the app in an SDL2 window of 320 x 480 points. The window starts at the scale it is given or
// else at the largest up to 2 that fits the display (WindowLayout says how), named "Clatterbox"
// and with the bundle's icon. It can be resized: the screen keeps its shape, centred between black
// bars, and each frame is drawn by the compositor at the window's own pixel scale, so text and
// edges stay sharp at any size and on displays with a scale factor. Frames go to a streaming
// texture copied pixel for pixel; the mouse acts as one finger (button down on the screen, drag,
// up; a window that loses focus cancels the touch), keys go to the scene as key presses and typed
// text, closing the window (by the window manager too) quits. URLs the app asks to open go to the desktop's
// handler (DesktopURLLauncher says which). Sound plays on the audio output while the window is open
// (Host::create gives it the audio device; without one the app is silent).
//
// SDL's events cannot be waited for next to the run loop's, so a run-loop timer pumps them 60
// times a second while the window is open. Frames are drawn only when something changed and,
// while something animates, paced at the display's refresh rate (a 60th of a second when it is
// not known); an idle app draws nothing.
class DesktopHost final : public Host {
public:
    struct Configuration {
        // None: fit the display.
        std::optional<double> scale;
        std::optional<InputScript> script;
        std::string outputDirectory = ".";
    };

    // Opens the window. None when there is no display to open it on (no DISPLAY or
    // WAYLAND_DISPLAY unless SDL_VIDEODRIVER names a driver, SDL cannot start its video, the window
    // cannot be made), with the reason in `whyNot`.
    static std::unique_ptr<DesktopHost> open(std::shared_ptr<HostScene> scene, Configuration configuration,
                                             std::string& whyNot);
    ~DesktopHost() override;

    std::string name() const override { return "desktop"; }
    int run() override;
    void quit() override;

protected:
    bool handOver(const std::string& url) override;

private:
    DesktopHost(std::shared_ptr<HostScene> scene, Configuration configuration);
    bool openWindow(std::string& whyNot);
    void closeWindow();
    void pumpEvents();
    void handle(const SDL_Event& event);
    // Sizes the window for its display before it is first shown.
    void sizeForDisplay();
    // Fits the screen to the window's drawable as it is now and redraws at that scale.
    void layOut();
    void drawFrame();
    void present();
    // The screen point under a mouse position; with `onScreenOnly`, none on the bars beside it.
    std::optional<CGPoint> screenPoint(int x, int y, bool onScreenOnly = false) const;

    Configuration configuration_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool videoStarted_ = false;
    double frameInterval_ = 1.0 / 60;
    WindowLayout::Viewport viewport_;
    std::optional<SDL_Point> startPosition_;
    RunLoop::TimerHandle pumpTimer_;
    std::unique_ptr<ScriptPlayer> player_;
    DesktopURLLauncher launcher_;
    bool touching_ = false;
    CGPoint lastTouch_;
    bool running_ = false;
    bool quitRequested_ = false;
};
