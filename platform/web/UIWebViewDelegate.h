#pragma once

#include "platform/foundation/NSError.h"
#include "platform/net/NSURLRequest.h"

#include <optional>

class UIWebView;

// Why a navigation is happening, as the page's delegate is told it.
enum UIWebViewNavigationType {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5
};

// What a web view tells the object that watches it, on the main run loop. Every operation is
// optional: the defaults do nothing.
//
// Every load that starts (webViewDidStartLoad) ends with exactly one of webViewDidFinishLoad or
// didFailLoadWithError; a load cut short by stopLoading or by a newer navigation fails with
// NSURLErrorCancelled. Errors are in NSURLErrorDomain (platform/net/NSURLConnection.h).
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;

    // webView:shouldStartLoadWithRequest:navigationType:, asked before every navigation: loads,
    // links, form submissions, history moves, reloads, each redirect target and navigations to
    // schemes other than http(s). False refuses it: the page stays where it was (a refused
    // redirect ends the load with NSURLErrorCancelled). None (not implemented) allows it. An
    // allowed navigation to a scheme other than http(s) or about loads nothing and reports
    // nothing: whoever allowed it has handed it to the system.
    virtual std::optional<bool> shouldStartLoadWithRequest(UIWebView& /*webView*/,
                                                           const NSURLRequest& /*request*/,
                                                           UIWebViewNavigationType /*navigationType*/) {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(UIWebView& /*webView*/) {}
    virtual void webViewDidFinishLoad(UIWebView& /*webView*/) {}
    // webView:didFailLoadWithError:
    virtual void didFailLoadWithError(UIWebView& /*webView*/, const NSError& /*error*/) {}
};
