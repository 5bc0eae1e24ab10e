#pragma once

#include "platform/foundation/Value.h"
#include "platform/web/UIWebView.h"
#include "platform/web/UIWebViewDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class NSURL;
class RaVezModalViewController;

// The web view of a canvas landing page, and its own delegate. It loads the ad network's canvas
// page, hands it the clicked ad's address and title once it has loaded (by calling the page's
// script function cb with both as string values), and obeys the page's "ravez" URLs:
//
//     ravez://launch?url=<escaped address>   opens the address with the system
//     ravez://closecanvas                    closes the canvas
//
// Only what a landing page may open is launched: http, https and the click actions' schemes
// (tel, mailto, sms, itms), in any case; any other address is ignored. A launch needs the user:
// it is obeyed only shortly after they touched the page (or opened it), once for each time.
//
// A "ravez" URL never loads. It is obeyed only when it comes from the main frame of the canvas
// page this view loaded; from any other page or frame it is refused and ignored. While the first
// page has not received its data, a failed load or a page that is not the canvas page closes the
// canvas; later loads and failures change nothing.
//
//     auto canvas = RaVezCanvasWebView::create(frame);
//     canvas->setController(page);
//     canvas->setDismissSelector(&RaVezModalViewController::relinquishScreen);
//     canvas->setCanvasUrl(adURL);
//     canvas->setCanvasTitle(title);
//     canvas->startLoadingCanvas();
class RaVezCanvasWebView : public UIWebView, public UIWebViewDelegate {
    struct Passkey {};

public:
    // The operation sent to the controller to close the canvas.
    using DismissSelector = void (RaVezModalViewController::*)();

    static constexpr const char* bridgeScheme = "ravez";
    static constexpr int spinnerTag = 1;
    static constexpr double canvasTimeoutInterval = 600;

    // initWithFrame: a web view that is its own delegate, in its initial load.
    static std::shared_ptr<RaVezCanvasWebView> create(CGRect frame);
    RaVezCanvasWebView(Passkey, CGRect frame);
    std::string className() const override { return "RaVezCanvasWebView"; }

    const std::weak_ptr<RaVezModalViewController>& controller() const { return controller_; }
    void setController(std::weak_ptr<RaVezModalViewController> controller) {
        controller_ = std::move(controller);
    }
    DismissSelector dismissSelector() const { return dismissSelector_; }
    void setDismissSelector(DismissSelector selector) { dismissSelector_ = selector; }

    // The ad's address with the fragment "sdk" appended; none when there is no usable address
    // (none given, or one that already has a fragment, which cannot take a second).
    const std::shared_ptr<NSURL>& canvasUrl() const { return canvasUrl_; }
    void setCanvasUrl(const std::shared_ptr<NSURL>& url);
    const std::optional<std::string>& canvasTitle() const { return canvasTitle_; }
    void setCanvasTitle(std::optional<std::string> title) { canvasTitle_ = std::move(title); }

    // True until the canvas page has been handed its data.
    bool initialLoad() const { return initialLoad_; }

    // Loads the content host's canvas page (no cached data, 600 seconds to answer) under a gray
    // spinner.
    void startLoadingCanvas();
    // True when the page defines the script object `ravez`.
    bool webviewIsFromRaVez();

    // dictionaryWithQueryString: the query's name and value pairs as strings, percent-escapes
    // decoded as ASCII ("+" stays "+"). A piece without "=", or with "=" first or last, adds
    // nothing; neither does a pair whose escapes do not decode to ASCII. A later piece replaces an
    // earlier one of the same name.
    static Dictionary dictionaryWithQueryString(std::string_view query);

    // The script that calls the page's cb with the two texts as string literals, escaped so that
    // no text can end the literal or the script (quotes, backslashes, line breaks including
    // U+2028 and U+2029, "</script>"). Bytes that are not UTF-8 become U+FFFD.
    static std::string callbackScript(std::string_view canvasUrl, std::string_view canvasTitle);

    // ---- UIWebViewDelegate
    std::optional<bool> shouldStartLoadWithRequest(UIWebView& webView, const NSURLRequest& request,
                                                   UIWebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void didFailLoadWithError(UIWebView& webView, const NSError& error) override;

private:
    // True when the request comes from the main frame of the canvas page this view loaded.
    bool isFromCanvasPage(const NSURLRequest& request) const;
    void closeCanvas();

    std::weak_ptr<RaVezModalViewController> controller_;
    DismissSelector dismissSelector_ = nullptr;
    std::shared_ptr<NSURL> canvasUrl_;
    std::optional<std::string> canvasTitle_;
    bool initialLoad_ = true;
    // The canvas page's address as it was asked for.
    std::shared_ptr<NSURL> canvasPageURL_;
};
