#include "DesktopHost.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Debug.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/ProcessEnvironment.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/WindowIcon.h"
#include "platform/host/X11ScaleFactor.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

constexpr double kEventPumpInterval = 1.0 / 60;

// The name HostScene::keyDown takes for an SDL key; none for keys it has no name for.
std::optional<std::string> keyName(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "return";
    case SDLK_ESCAPE:
        return "escape";
    case SDLK_BACKSPACE:
        return "backspace";
    case SDLK_TAB:
        return "tab";
    case SDLK_SPACE:
        return "space";
    case SDLK_DELETE:
        return "delete";
    case SDLK_LEFT:
        return "left";
    case SDLK_RIGHT:
        return "right";
    case SDLK_UP:
        return "up";
    case SDLK_DOWN:
        return "down";
    default:
        break;
    }
    // SDL gives character keys as their (unshifted) character.
    if (key > 0x20 && key < 0x7F)
        return std::string(1, static_cast<char>(key));
    return std::nullopt;
}

bool isSet(const ProcessEnvironment& environment, const char* name) {
    auto value = environment.find(name);
    return value && !value->empty();
}

std::optional<SDL_Rect> usableArea(SDL_Window* window) {
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0)
        return std::nullopt;
    return bounds;
}

// A window that is not shown yet has no decorations to measure; a usual title bar is allowed for,
// drawn as much larger as the display asks.
CGSize decorations(SDL_Window* window, double pixelsPerUnit) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
        top + left + bottom + right > 0)
        return {static_cast<double>(left + right), static_cast<double>(top + bottom)};
    return {WindowLayout::kDecorationAllowance.width * pixelsPerUnit,
            WindowLayout::kDecorationAllowance.height * pixelsPerUnit};
}

} // namespace

DesktopHost::DesktopHost(std::shared_ptr<HostScene> scene, Configuration configuration)
    // The compositor's scale is the window's, known once the window is there.
    : Host(std::move(scene), configuration.scale.value_or(1), configuration.outputDirectory),
      configuration_(std::move(configuration)) {}

std::unique_ptr<DesktopHost> DesktopHost::open(std::shared_ptr<HostScene> scene, Configuration configuration,
                                               std::string& whyNot) {
    ProcessEnvironment environment = ProcessEnvironment::current();
    // A driver named outright is the user's choice; otherwise a desktop session says where it is.
    if (!isSet(environment, "SDL_VIDEODRIVER") && !isSet(environment, "DISPLAY") &&
        !isSet(environment, "WAYLAND_DISPLAY")) {
        whyNot = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    std::unique_ptr<DesktopHost> host(new DesktopHost(std::move(scene), std::move(configuration)));
    if (!host->openWindow(whyNot))
        return nullptr;
    return host;
}

bool DesktopHost::openWindow(std::string& whyNot) {
    // The process keeps its own signal handling; SDL's would turn Ctrl-C into a window event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Unless a driver is named outright, only the session's own display will do: SDL would
    // otherwise fall back to its offscreen driver, a window nobody sees.
    ProcessEnvironment environment = ProcessEnvironment::current();
    if (!isSet(environment, "SDL_VIDEODRIVER")) {
        std::string drivers;
        if (isSet(environment, "WAYLAND_DISPLAY"))
            drivers = "wayland";
        if (isSet(environment, "DISPLAY"))
            drivers += drivers.empty() ? "x11" : ",x11";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = std::string("SDL could not start its video: ") + SDL_GetError();
        return false;
    }
    videoStarted_ = true;
    window_ = SDL_CreateWindow("Clatterbox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(Compositor::kScreenSize.width),
                               static_cast<int>(Compositor::kScreenSize.height),
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        whyNot = std::string("SDL could not open a window: ") + SDL_GetError();
        return false;
    }
    WindowIcon::apply(window_);
    sizeForDisplay();
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_)
        layOut();
    if (!texture_) {
        whyNot = std::string("SDL could not draw into a window: ") + SDL_GetError();
        return false;
    }
    FrameBuffer frame = compositor().frame();
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 30 &&
        mode.refresh_rate <= 240)
        frameInterval_ = 1.0 / mode.refresh_rate;
    Debug::log("desktop host: " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               " window on the " + SDL_GetCurrentVideoDriver() + " video driver");
    return true;
}

void DesktopHost::sizeForDisplay() {
    // Only X11 measures windows in pixels; elsewhere SDL hands out more pixels itself.
    double pixelsPerUnit = X11ScaleFactor::forWindow(window_);
    std::optional<SDL_Rect> area = usableArea(window_);
    CGSize frame = decorations(window_, pixelsPerUnit);
    std::optional<CGSize> areaSize;
    if (area)
        areaSize = CGSize{static_cast<double>(area->w), static_cast<double>(area->h)};
    double scale = configuration_.scale ? *configuration_.scale
                                        : WindowLayout::startScale(areaSize, frame, pixelsPerUnit);
    CGSize size = WindowLayout::windowSize(scale, pixelsPerUnit);
    CGSize smallest = WindowLayout::windowSize(WindowLayout::kMinScale, pixelsPerUnit);
    int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    SDL_SetWindowMinimumSize(window_, static_cast<int>(smallest.width), static_cast<int>(smallest.height));
    SDL_SetWindowSize(window_, width, height);
    if (!area)
        return;
    // Placed by hand once shown: SDL keeps a hidden window where it was centred at its first size,
    // which pushes the bottom of a larger one off the display. The title bar goes above it.
    int titleBar = static_cast<int>(frame.height);
    startPosition_ = SDL_Point{area->x + std::max(0, (area->w - width) / 2),
                               area->y + titleBar + std::max(0, (area->h - titleBar - height) / 2)};
}

void DesktopHost::layOut() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0)
        SDL_GetWindowSize(window_, &width, &height);
    viewport_ = WindowLayout::fit({static_cast<double>(width), static_cast<double>(height)},
                                  CairoCompositor::kMaxScale);
    setScreenScale(viewport_.scale);
    FrameBuffer frame = compositor().frame();
    int textureWidth = 0, textureHeight = 0;
    if (texture_ && SDL_QueryTexture(texture_, nullptr, nullptr, &textureWidth, &textureHeight) == 0 &&
        textureWidth == frame.width && textureHeight == frame.height)
        return;
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 frame.width, frame.height);
    // Frames are opaque; copying them needs no blending.
    if (texture_)
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
}

DesktopHost::~DesktopHost() {
    player_.reset();
    scene()->stopDisplay();
    closeWindow();
    if (videoStarted_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopHost::closeWindow() {
    pumpTimer_.invalidate();
    if (touching_)
        scene()->touch(TouchPhase::Cancelled, lastTouch_);
    touching_ = false;
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

int DesktopHost::run() {
    if (running_ || !window_)
        return 1;
    running_ = true;
    quitRequested_ = false;
    SDL_ShowWindow(window_);
    if (startPosition_)
        SDL_SetWindowPosition(window_, startPosition_->x, startPosition_->y);
    SDL_StartTextInput();
    startAudio();
    scene()->startDisplay([this] { drawFrame(); }, frameInterval_);
    scene()->updateNow();
    drawFrame();
    present();
    pumpEvents();
    pumpTimer_ = RunLoop::main().scheduleRepeating(kEventPumpInterval, [this] { pumpEvents(); });
    if (configuration_.script) {
        player_ = std::make_unique<ScriptPlayer>(
            *configuration_.script, scene(),
            ScriptPlayer::Handlers{[this](const std::string& name) { writeScreenshot(name); },
                                   [this] { quit(); }});
        player_->start(Clock::shared().now());
    }
    // Events waiting from before may already have asked to quit; the loop would not see that.
    if (!quitRequested_)
        RunLoop::main().run();
    player_.reset();
    scene()->stopDisplay();
    SDL_StopTextInput();
    stopAudio();
    closeWindow();
    running_ = false;
    return failed() ? 1 : 0;
}

void DesktopHost::quit() {
    quitRequested_ = true;
    pumpTimer_.invalidate();
    RunLoop::main().stop();
}

void DesktopHost::pumpEvents() {
    SDL_Event event;
    while (window_ && SDL_PollEvent(&event))
        handle(event);
}

std::optional<CGPoint> DesktopHost::screenPoint(int x, int y, bool onScreenOnly) const {
    int windowWidth = 0, windowHeight = 0, pixelWidth = 0, pixelHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &pixelWidth, &pixelHeight) != 0)
        return std::nullopt;
    CGPoint position{static_cast<double>(x), static_cast<double>(y)};
    CGSize windowSize{static_cast<double>(windowWidth), static_cast<double>(windowHeight)};
    CGSize drawableSize{static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)};
    if (onScreenOnly && !viewport_.showsScreenAt(position, windowSize, drawableSize))
        return std::nullopt;
    return viewport_.screenPoint(position, windowSize, drawableSize);
}

void DesktopHost::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        quit();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            quit();
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
            layOut();
            scene()->updateNow();
            drawFrameIfChanged();
            present();
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            present();
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && touching_) {
            touching_ = false;
            scene()->touch(TouchPhase::Cancelled, lastTouch_);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && !touching_) {
            // A press on the bars beside the screen touches nothing.
            if (auto point = screenPoint(event.button.x, event.button.y, true)) {
                touching_ = true;
                lastTouch_ = *point;
                scene()->touch(TouchPhase::Began, *point);
            }
        }
        break;
    case SDL_MOUSEMOTION:
        if (touching_) {
            if (auto point = screenPoint(event.motion.x, event.motion.y)) {
                lastTouch_ = *point;
                scene()->touch(TouchPhase::Moved, *point);
            }
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && touching_) {
            touching_ = false;
            if (auto point = screenPoint(event.button.x, event.button.y))
                lastTouch_ = *point;
            scene()->touch(TouchPhase::Ended, lastTouch_);
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.repeat == 0)
            if (auto name = keyName(event.key.keysym.sym))
                scene()->keyDown(*name);
        break;
    case SDL_TEXTINPUT:
        scene()->insertText(event.text.text);
        break;
    default:
        break;
    }
}

void DesktopHost::drawFrame() {
    if (window_ && drawFrameIfChanged())
        present();
}

void DesktopHost::present() {
    if (!texture_)
        return;
    FrameBuffer frame = compositor().frame();
    SDL_UpdateTexture(texture_, nullptr, frame.pixels, frame.stride);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    // Pixel for pixel: the frame was drawn at the window's scale, never stretched.
    SDL_Rect destination{static_cast<int>(viewport_.origin.x), static_cast<int>(viewport_.origin.y),
                         frame.width, frame.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
    SDL_RenderPresent(renderer_);
}

bool DesktopHost::handOver(const std::string& url) {
    return launcher_.open(url);
}
