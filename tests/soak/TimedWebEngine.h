#pragma once

#include "platform/web/WebEngine.h"

#include <memory>
#include <string>

// An engine as the app's web views get it, with every call a web view makes into its page timed.
// Each such call runs on the main thread and, with a browser in another process, may wait for
// it: the longest one is how long the browser held the app's main loop at once.
class TimedWebEngine final : public WebEngine {
public:
    explicit TimedWebEngine(std::shared_ptr<WebEngine> engine);

    std::string name() const override { return engine_->name(); }
    std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client) override;

    const std::shared_ptr<WebEngine>& engine() const { return engine_; }

    struct Call {
        double seconds = 0;
        std::string what; // the page's operation
    };
    // The longest single call since the last reset, in real time.
    const Call& longestCall() const { return *longest_; }
    void resetLongestCall() { *longest_ = Call(); }

private:
    class TimedPage;

    std::shared_ptr<WebEngine> engine_;
    // Shared with the pages, which may outlive the engine's user.
    std::shared_ptr<Call> longest_ = std::make_shared<Call>();
};
