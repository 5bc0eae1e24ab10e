#include "RaVezCanvasWebView.h"

#include "ads/core/RaVezAdNetwork.h"
#include "ads/landing/RaVezModalViewController.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/QueryString.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIApplication.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

bool equalsIgnoringCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b || a->size() != b->size())
        return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower((*a)[i]) != lower((*b)[i]))
            return false;
    }
    return true;
}

// The same document: scheme and host in any case, port and path as written; the fragment only
// moves within the page.
bool isSameDocument(const NSURL& a, const NSURL& b) {
    return equalsIgnoringCase(a.scheme(), b.scheme()) && equalsIgnoringCase(a.host(), b.host()) &&
           a.port() == b.port() && a.percentEncodedPath() == b.percentEncodedPath() && a.query() == b.query();
}

// The code point of the UTF-8 sequence at `at` (lone surrogates, which strings may carry in their
// three-byte form, included), advancing `at`; none for a byte that starts no valid sequence, of
// which only that byte is consumed.
std::optional<std::uint32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    std::uint32_t code = 0, minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return std::nullopt;
    }
    if (at + length > text.size()) {
        ++at;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF) {
        ++at;
        return std::nullopt;
    }
    at += length;
    return code;
}

// What a landing page may hand the system: web pages, and the schemes of the click actions
// (calls, mail, text messages, the store). Anything else (local files, script and data URLs, the
// browser's own pages) means nothing outside the page or could do harm in a handler.
bool mayLaunch(const NSURL& url) {
    static constexpr std::string_view launchableSchemes[] = {"http", "https", "tel", "mailto", "sms", "itms"};
    const auto scheme = url.scheme();
    return scheme &&
           std::any_of(std::begin(launchableSchemes), std::end(launchableSchemes),
                       [&](std::string_view allowed) { return equalsIgnoringASCIICase(*scheme, allowed); });
}

void appendUnitEscape(std::string& out, std::uint32_t unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
    out += buffer;
}

// A single-quoted script string literal holding the text. The literal is plain ASCII: every
// character that could end it, end the line or the script element around it, or be read
// differently in another encoding is written as an escape.
std::string scriptStringLiteral(std::string_view text) {
    std::string out = "'";
    std::size_t at = 0;
    while (at < text.size()) {
        const std::uint32_t code = nextCodePoint(text, at).value_or(0xFFFD);
        switch (code) {
        case '\\':
            out += "\\\\";
            continue;
        case '\'':
            out += "\\'";
            continue;
        case '"':
            out += "\\\"";
            continue;
        default:
            break;
        }
        if (code >= 0x20 && code < 0x7F && code != '<' && code != '>') {
            out += static_cast<char>(code);
        } else if (code < 0x10000) {
            appendUnitEscape(out, code);
        } else {
            const std::uint32_t offset = code - 0x10000;
            appendUnitEscape(out, 0xD800 + (offset >> 10));
            appendUnitEscape(out, 0xDC00 + (offset & 0x3FF));
        }
    }
    out += "'";
    return out;
}

} // namespace

std::shared_ptr<RaVezCanvasWebView> RaVezCanvasWebView::create(CGRect frame) {
    auto view = std::make_shared<RaVezCanvasWebView>(Passkey{}, frame);
    view->setDelegate(std::weak_ptr<UIWebViewDelegate>(view));
    return view;
}

RaVezCanvasWebView::RaVezCanvasWebView(Passkey, CGRect frame) : UIWebView(frame) {}

void RaVezCanvasWebView::setCanvasUrl(const std::shared_ptr<NSURL>& url) {
    canvasUrl_ = url ? NSURL::URLWithString(url->absoluteString() + "#sdk") : nullptr;
}

void RaVezCanvasWebView::startLoadingCanvas() {
    canvasPageURL_ = NSURL::URLWithString(RaVezAdNetwork::canvasPageURL());
    loadRequest(NSURLRequest(canvasPageURL_, NSURLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
                             canvasTimeoutInterval));

    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    const CGRect ownFrame = frame();
    spinner->setFrame(
        CGRectMake((ownFrame.size.width - 20) * 0.5f, (ownFrame.size.height - 20) * 0.5f, 20, 20));
    spinner->setTag(spinnerTag);
    spinner->startAnimating();
    addSubview(spinner);
}

bool RaVezCanvasWebView::webviewIsFromRaVez() {
    return stringByEvaluatingJavaScriptFromString("typeof(ravez)") != "undefined";
}

Dictionary RaVezCanvasWebView::dictionaryWithQueryString(std::string_view query) {
    Dictionary parameters;
    for (auto& [name, value] : queryPairs(query, PercentEscapeEncoding::ASCII))
        parameters.set(std::move(name), Value::string(std::move(value)));
    return parameters;
}

std::string RaVezCanvasWebView::callbackScript(std::string_view canvasUrl, std::string_view canvasTitle) {
    return "cb(" + scriptStringLiteral(canvasUrl) + ", " + scriptStringLiteral(canvasTitle) + ")";
}

bool RaVezCanvasWebView::isFromCanvasPage(const NSURLRequest& request) const {
    if (const auto& mainDocument = request.mainDocumentURL();
        mainDocument && mainDocument->absoluteString() != request.URL()->absoluteString())
        return false;
    auto shown = this->request();
    return canvasPageURL_ && shown && shown->URL() && isSameDocument(*shown->URL(), *canvasPageURL_);
}

void RaVezCanvasWebView::closeCanvas() {
    if (auto controller = controller_.lock(); controller && dismissSelector_)
        ((*controller).*dismissSelector_)();
}

// ---- UIWebViewDelegate

std::optional<bool>
RaVezCanvasWebView::shouldStartLoadWithRequest(UIWebView& /*webView*/, const NSURLRequest& request,
                                               UIWebViewNavigationType /*navigationType*/) {
    const auto& url = request.URL();
    if (!url || url->scheme() != bridgeScheme)
        return true;
    // Only the canvas page itself may command the application; anything else that borrows the
    // scheme (another page, a frame inside the canvas) is turned away without effect.
    if (!isFromCanvasPage(request))
        return false;

    const std::string command = url->host().value_or("");
    const Dictionary parameters = dictionaryWithQueryString(url->query().value_or(""));
    if (command == "launch") {
        const Value& target = parameters["url"];
        auto address = target.isString() ? NSURL::URLWithString(target.stringValue()) : nullptr;
        // Only on the user's say-so, as a page that launches by itself would do it again and again.
        if (address && mayLaunch(*address) && userActivation().consume())
            UIApplication::sharedApplication()->openURL(address);
    } else if (command == "closecanvas") {
        closeCanvas();
    }
    return false;
}

void RaVezCanvasWebView::webViewDidFinishLoad(UIWebView& /*webView*/) {
    if (!initialLoad_)
        return;
    if (auto spinner = viewWithTag(spinnerTag))
        spinner->removeFromSuperview();
    if (webviewIsFromRaVez()) {
        // Absent texts reach the page as empty strings rather than as a word standing for none.
        stringByEvaluatingJavaScriptFromString(callbackScript(
            canvasUrl_ ? canvasUrl_->absoluteString() : std::string(), canvasTitle_.value_or("")));
        initialLoad_ = false;
    } else {
        closeCanvas();
    }
}

void RaVezCanvasWebView::didFailLoadWithError(UIWebView& /*webView*/, const NSError& /*error*/) {
    if (initialLoad_)
        closeCanvas();
}
