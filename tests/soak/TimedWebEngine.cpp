#include "TimedWebEngine.h"

#include "platform/web/WebPage.h"

#include <chrono>
#include <utility>

class TimedWebEngine::TimedPage final : public WebPage {
public:
    TimedPage(std::shared_ptr<WebPage> page, std::shared_ptr<Call> longest)
        : page_(std::move(page)), longest_(std::move(longest)) {}

    void loadRequest(const NSURLRequest& request) override {
        timed("loadRequest", [&] { page_->loadRequest(request); });
    }
    void goBack() override {
        timed("goBack", [&] { page_->goBack(); });
    }
    void goForward() override {
        timed("goForward", [&] { page_->goForward(); });
    }
    void reload() override {
        timed("reload", [&] { page_->reload(); });
    }
    void stopLoading() override {
        timed("stopLoading", [&] { page_->stopLoading(); });
    }

    bool isLoading() const override { return page_->isLoading(); }
    bool canGoBack() const override { return page_->canGoBack(); }
    bool canGoForward() const override { return page_->canGoForward(); }
    std::shared_ptr<const NSURLRequest> currentRequest() const override { return page_->currentRequest(); }

    std::string evaluateScript(const std::string& script) override {
        std::string result;
        timed("evaluateScript(" + script.substr(0, 40) + ")",
              [&] { result = page_->evaluateScript(script); });
        return result;
    }
    std::string title() const override {
        std::string result;
        timed("title", [&] { result = page_->title(); });
        return result;
    }

    void setViewportSize(CGSize size) override {
        timed("setViewportSize", [&] { page_->setViewportSize(size); });
    }
    void setScalesPageToFit(bool scales) override {
        timed("setScalesPageToFit", [&] { page_->setScalesPageToFit(scales); });
    }
    void dispatchTouch(WebTouchPhase phase, CGPoint point) override {
        timed("dispatchTouch", [&] { page_->dispatchTouch(phase, point); });
    }
    void insertText(const std::string& text) override {
        timed("insertText", [&] { page_->insertText(text); });
    }
    void close() override {
        timed("close", [&] { page_->close(); });
    }

private:
    template <typename Action> void timed(const std::string& what, Action&& action) const {
        const auto start = std::chrono::steady_clock::now();
        action();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > longest_->seconds)
            *longest_ = {seconds, what};
    }

    std::shared_ptr<WebPage> page_;
    std::shared_ptr<Call> longest_;
};

TimedWebEngine::TimedWebEngine(std::shared_ptr<WebEngine> engine) : engine_(std::move(engine)) {}

std::shared_ptr<WebPage> TimedWebEngine::createPage(std::weak_ptr<WebPageClient> client) {
    std::shared_ptr<WebPage> page;
    const auto start = std::chrono::steady_clock::now();
    page = engine_->createPage(std::move(client));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > longest_->seconds)
        *longest_ = {seconds, "createPage"};
    return std::make_shared<TimedPage>(std::move(page), longest_);
}
