#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/net/NSURLRequest.h"
#include "platform/web/UIWebViewDelegate.h"

#include <memory>
#include <string>

enum class WebTouchPhase { Began, Moved, Ended, Cancelled };

// One web view's page inside an engine: its navigation, history, scripts, pixels and input. A
// page belongs to the main thread and reports to its WebPageClient asynchronously, through the
// main run loop. After close() it reports nothing more and stops whatever it was doing.
class WebPage {
public:
    virtual ~WebPage() = default;

    // Starts a navigation the host asked for (loadRequest). Like every navigation, it asks the
    // client first; loading starts only when it is allowed.
    virtual void loadRequest(const NSURLRequest& request) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    // Cuts the load in progress short (reported as NSURLErrorCancelled) and drops navigations
    // not yet started.
    virtual void stopLoading() = 0;

    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // The request of the page shown (after redirects); before any page was shown, the one being
    // loaded. Null when there is neither.
    virtual std::shared_ptr<const NSURLRequest> currentRequest() const = 0;

    // Runs a script in the page and answers its result as text ("" when it has none or fails).
    // Synchronous: an engine in another process waits for the answer with a short bound, and
    // answers "" when the page does not answer within it.
    virtual std::string evaluateScript(const std::string& script) = 0;
    // The shown page's title as the engine already knows it, without asking the page's script
    // (which could keep the caller waiting); "" when the page has none.
    virtual std::string title() const = 0;

    // The size of the area the page is shown in, in points; the page draws for it.
    virtual void setViewportSize(CGSize size) = 0;
    virtual void setScalesPageToFit(bool scales) = 0;

    // Input from the host, in viewport coordinates. Typed text "\n" is the return key and "\b"
    // the delete key.
    virtual void dispatchTouch(WebTouchPhase phase, CGPoint point) = 0;
    virtual void insertText(const std::string& text) = 0;

    virtual void close() = 0;
};
