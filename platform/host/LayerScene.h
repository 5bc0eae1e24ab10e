#pragma once

#include "platform/host/DisplayTicker.h"
#include "platform/host/HostScene.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A scene of bare layers: root layers given directly, input handed to callbacks. Tests, the
// benchmark and demos drive the hosts with it; the app uses the adapter over UIApplication.
class LayerScene : public HostScene {
public:
    using TouchHandler = std::function<void(TouchPhase phase, CGPoint pointInScreen)>;
    using TextHandler = std::function<void(const std::string& text)>;

    std::vector<std::shared_ptr<CALayer>> rootLayers() const override { return roots_; }
    void setRootLayers(std::vector<std::shared_ptr<CALayer>> roots) { roots_ = std::move(roots); }
    void addRootLayer(std::shared_ptr<CALayer> root) { roots_.push_back(std::move(root)); }

    void startDisplay(FrameHandler handler, double frameInterval) override;
    void stopDisplay() override;
    void updateNow() override;

    void touch(TouchPhase phase, CGPoint pointInScreen) override;
    void keyDown(const std::string& key) override;
    void insertText(const std::string& text) override;
    void setTouchHandler(TouchHandler handler) { touchHandler_ = std::move(handler); }
    void setKeyHandler(TextHandler handler) { keyHandler_ = std::move(handler); }
    void setTextHandler(TextHandler handler) { textHandler_ = std::move(handler); }

    void setOpenURLHandler(OpenURLHandler handler) override { openURLHandler_ = std::move(handler); }
    // What the application's openURL would do: ask the host's handler; false without one.
    bool openURL(const std::string& url) const { return openURLHandler_ ? openURLHandler_(url) : false; }

private:
    std::vector<std::shared_ptr<CALayer>> roots_;
    DisplayTicker ticker_;
    TouchHandler touchHandler_;
    TextHandler keyHandler_;
    TextHandler textHandler_;
    OpenURLHandler openURLHandler_;
};
