#pragma once

#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIView.h"
#include "platform/web/UIWebViewDelegate.h"
#include "platform/web/UserActivation.h"
#include "platform/web/WebPage.h"

#include <memory>
#include <string>

class CGImage;
class WebEngine;

// A view showing a web page. The page lives in a WebEngine (the process's shared one unless
// another is given); the view forwards navigation, scripts and input to it, shows its pictures
// as the layer's contents, and tells its delegate (held weakly) what the page does, always from
// the main run loop and never from inside one of the calls below.
class UIWebView : public UIView {
public:
    explicit UIWebView(CGRect frame = CGRectZero);
    UIWebView(CGRect frame, const std::shared_ptr<WebEngine>& engine);
    ~UIWebView() override;
    std::string className() const override { return "UIWebView"; }

    const std::weak_ptr<UIWebViewDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Asks the delegate about the request on the next pass of the run loop, then loads it. A
    // request without a URL fails with NSURLErrorBadURL and starts nothing.
    void loadRequest(const NSURLRequest& request);
    // The request of the page shown (after redirects); before a page was shown, the one being
    // loaded; null when there is neither.
    std::shared_ptr<const NSURLRequest> request() const;

    bool isLoading() const;
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void reload();
    void stopLoading();

    // stringByEvaluatingJavaScriptFromString: the script's result as text, "" when none. It
    // waits for the page only briefly: a page that does not answer at once answers "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // The shown page's title, known without running anything in the page; "" when none.
    std::string pageTitle() const;

    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales);

    // Granted by the user's touches and typing forwarded to the page, and by loadRequest (the
    // user's tap that led to the load); the delegate consumes it before it hands what the page
    // asks for to the system.
    UserActivation& userActivation() { return userActivation_; }

    // The engine's page behind this view (for the engine's own tools and tests).
    const std::shared_ptr<WebPage>& page() const { return page_; }

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void layoutSubviews() override;
    void boundsSizeDidChange() override;

protected:
    bool displayLayer(CALayer& layer) override;

private:
    class PageAgent;
    friend class PageAgent;

    void forwardTouches(const UITouchSet& touches, WebTouchPhase phase);
    void showContents(const std::shared_ptr<CGImage>& contents);

    std::shared_ptr<PageAgent> agent_;
    std::shared_ptr<WebPage> page_;
    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::shared_ptr<CGImage> contents_;
    bool scalesPageToFit_ = false;
    UserActivation userActivation_;
};
