/*
 * Puts a web view in front of a page made by a WebEngine and relays between them. The constructor
 * creates a PageAgent before asking the engine for a page, so the page reports to the agent rather
 * than to the view. The agent passes navigation questions and load events on to the view's weakly
 * held delegate, and passes pictures straight to the view. User touches, typing and loadRequest
 * grant the view's user activation before the page sees them. Every public call checks page_, so a
 * view made without an engine answers false, null or "".
 */
#include "UIWebView.h"

#include "platform/animation/CALayer.h"
#include "platform/graphics/CGImage.h"
#include "platform/uikit/UITouch.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebPageClient.h"

// The page's client. A separate object, so that the page can be made in the view's constructor
// (before the view is owned) and holds no reference that keeps the view alive.
class UIWebView::PageAgent final : public WebPageClient {
public:
    // Not owning: the view owns the agent, and the destructor clears this pointer through detach
    // so that later page reports do nothing.
    explicit PageAgent(UIWebView* view) : view_(view) {}
    void detach() { view_ = nullptr; }

    bool pageShouldStartNavigation(WebPage& /*page*/, const NSURLRequest& request,
                                   UIWebViewNavigationType navigationType) override {
        auto view = lockedView();
        auto delegate = view ? view->delegate_.lock() : nullptr;
        if (!delegate)
            return true;
        // With no delegate, or one that leaves the question unanswered (nullopt), the navigation
        // is allowed.
        return delegate->shouldStartLoadWithRequest(*view, request, navigationType).value_or(true);
    }
    void pageDidStartLoad(WebPage& /*page*/) override {
        auto view = lockedView();
        if (auto delegate = view ? view->delegate_.lock() : nullptr)
            delegate->webViewDidStartLoad(*view);
    }
    void pageDidFinishLoad(WebPage& /*page*/) override {
        auto view = lockedView();
        if (auto delegate = view ? view->delegate_.lock() : nullptr)
            delegate->webViewDidFinishLoad(*view);
    }
    void pageDidFailLoad(WebPage& /*page*/, const NSError& error) override {
        auto view = lockedView();
        if (auto delegate = view ? view->delegate_.lock() : nullptr)
            delegate->didFailLoadWithError(*view, error);
    }
    void pageDidChangeContents(WebPage& /*page*/, const std::shared_ptr<CGImage>& contents) override {
        // Only the stored picture and layer change here and no delegate is called, so the view is
        // not locked first.
        if (view_)
            view_->showContents(contents);
    }

private:
    // The view, held for the length of a delegate call (the delegate may drop the last other
    // reference to it); null once the view is going.
    std::shared_ptr<UIWebView> lockedView() const {
        if (!view_)
            return nullptr;
        // Empty while no shared_ptr owns the view (as inside its constructor), so delegate calls
        // made then are skipped.
        return std::static_pointer_cast<UIWebView>(view_->weak_from_this().lock());
    }

    UIWebView* view_;
};

UIWebView::UIWebView(CGRect frame) : UIWebView(frame, WebEngine::shared()) {}

UIWebView::UIWebView(CGRect frame, const std::shared_ptr<WebEngine>& engine)
    : UIView(frame), agent_(std::make_shared<PageAgent>(this)) {
    setMultipleTouchEnabled(false);
    // A null engine leaves page_ null for the view's whole life.
    if (engine)
        page_ = engine->createPage(agent_);
    if (page_) {
        // Hands the view's starting settings to the new page: scaling off by default, and the
        // viewport at the frame's size.
        page_->setScalesPageToFit(scalesPageToFit_);
        page_->setViewportSize(frame.size);
    }
}

UIWebView::~UIWebView() {
    // Detaching before close keeps any report that closing triggers from reaching a view that is
    // being destroyed.
    agent_->detach();
    if (page_)
        page_->close();
}

void UIWebView::loadRequest(const NSURLRequest& request) {
    // Granted before the load, so the delegate can consume it when asked about this request.
    userActivation_.grant();
    if (page_)
        page_->loadRequest(request);
}

std::shared_ptr<const NSURLRequest> UIWebView::request() const {
    return page_ ? page_->currentRequest() : nullptr;
}

bool UIWebView::isLoading() const {
    return page_ && page_->isLoading();
}

bool UIWebView::canGoBack() const {
    return page_ && page_->canGoBack();
}

bool UIWebView::canGoForward() const {
    return page_ && page_->canGoForward();
}

void UIWebView::goBack() {
    if (page_)
        page_->goBack();
}

void UIWebView::goForward() {
    if (page_)
        page_->goForward();
}

void UIWebView::reload() {
    if (page_)
        page_->reload();
}

void UIWebView::stopLoading() {
    if (page_)
        page_->stopLoading();
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return page_ ? page_->evaluateScript(script) : std::string();
}

std::string UIWebView::pageTitle() const {
    return page_ ? page_->title() : std::string();
}

void UIWebView::boundsSizeDidChange() {
    // The page lays itself out and draws for its new size before the view is next shown.
    if (page_)
        page_->setViewportSize(bounds().size);
}

void UIWebView::layoutSubviews() {
    UIView::layoutSubviews();
    if (page_)
        page_->setViewportSize(bounds().size);
}

void UIWebView::setScalesPageToFit(bool scales) {
    scalesPageToFit_ = scales;
    if (page_)
        page_->setScalesPageToFit(scales);
}

void UIWebView::forwardTouches(const UITouchSet& touches, WebTouchPhase phase) {
    auto touch = touches.anyObject();
    if (!touch || !page_)
        return;
    // Only a touch that starts or ends counts as activation; moves and cancels do not.
    if (phase == WebTouchPhase::Began || phase == WebTouchPhase::Ended)
        userActivation_.grant();
    auto self = std::static_pointer_cast<UIView>(weak_from_this().lock());
    page_->dispatchTouch(phase, touch->locationInView(self));
}

void UIWebView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    forwardTouches(touches, WebTouchPhase::Began);
}

void UIWebView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    forwardTouches(touches, WebTouchPhase::Moved);
}

void UIWebView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    forwardTouches(touches, WebTouchPhase::Ended);
}

void UIWebView::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    forwardTouches(touches, WebTouchPhase::Cancelled);
}

void UIWebView::insertText(const std::string& text) {
    userActivation_.grant();
    if (page_)
        page_->insertText(text);
}

void UIWebView::deleteBackward() {
    userActivation_.grant();
    // A backward delete reaches the page as the text "\b", the same way as typed text.
    if (page_)
        page_->insertText("\b");
}

bool UIWebView::displayLayer(CALayer& layer) {
    // The page draws itself; the view only tells it how big it is shown and puts up its picture.
    if (page_)
        page_->setViewportSize(bounds().size);
    // contents_ keeps the page's last picture, so a redisplay shows it again without asking the
    // page to draw.
    layer.setContents(contents_);
    return true;
}

void UIWebView::showContents(const std::shared_ptr<CGImage>& contents) {
    contents_ = contents;
    layer()->setContents(contents);
}
