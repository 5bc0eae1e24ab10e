#pragma once

#include "platform/foundation/NSError.h"
#include "platform/net/NSURLRequest.h"
#include "platform/web/UIWebViewDelegate.h"

#include <memory>

class CGImage;
class WebPage;

// What an engine's page tells the web view that shows it. Navigation reports come from the main
// run loop, never from inside a call the view made into the page; a new picture may come at any
// time, setViewportSize included. The page holds its client weakly; a client that is gone is not
// called.
class WebPageClient {
public:
    virtual ~WebPageClient() = default;

    // Asked before every navigation, redirect targets and other schemes included. False
    // refuses it.
    virtual bool pageShouldStartNavigation(WebPage& page, const NSURLRequest& request,
                                           UIWebViewNavigationType navigationType) = 0;
    virtual void pageDidStartLoad(WebPage& page) = 0;
    virtual void pageDidFinishLoad(WebPage& page) = 0;
    virtual void pageDidFailLoad(WebPage& page, const NSError& error) = 0;
    // A new picture of the page, at the page's viewport size (the pixels may be at a higher
    // scale); null when there is nothing to show.
    virtual void pageDidChangeContents(WebPage& page, const std::shared_ptr<CGImage>& contents) = 0;
};
