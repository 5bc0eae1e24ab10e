/*
 * The search landing page builds its content inside the modal page: a search bar on top, a hidden
 * suggestion list below it and, when webpageURL_ is set, a help web page over the list. As the
 * user types, a download fetches suggestions from the ad's suggestion address, with the escaped
 * text and the demographic pairs appended, and only the reply whose text still matches the bar is
 * shown. Submitting, either by the search button or by a list row, clicks the ad once with the
 * query added to the demographic data, then locks the bar and shows a spinner. From then on,
 * submitted_ shuts off suggestions and further submits. Keyboard notifications resize the list
 * between viewWillAppear and viewWillDisappear, and every way out goes through relinquishScreen.
 */
#include "RaVezSearchViewController.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezURLDownload.h"
#include "ads/render/RaVezSearchBar.h"
#include "platform/foundation/NSNotification.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UIView.h"
#include "platform/web/UIWebView.h"
#include "json/CJSONDeserializer.h"

#include <algorithm>
#include <variant>

namespace {

// Escapes as UTF-8. An empty result means the text could not be escaped, and callers then drop the
// whole query or just that pair.
std::optional<std::string> escaped(const std::string& text) {
    return stringByAddingPercentEscapes(text, PercentEscapeEncoding::UTF8);
}

} // namespace

// Cancels every download still listed, whose callbacks hold a raw pointer to this page, leaves the
// notification center if still registered and stops the spinner.
RaVezSearchViewController::~RaVezSearchViewController() {
    for (const auto& download : activeSuggestionDownloads_)
        download->cancel();
    activeSuggestionDownloads_.clear();
    if (observingKeyboard_)
        stopObservingKeyboard();
    if (spinner_)
        spinner_->stopAnimating();
}

// Null when the page is not owned by a std::shared_ptr or its last owner is already gone, because
// weak_from_this then fails to lock.
std::shared_ptr<RaVezSearchViewController> RaVezSearchViewController::searchSelf() {
    return std::static_pointer_cast<RaVezSearchViewController>(
        std::static_pointer_cast<UIViewController>(weak_from_this().lock()));
}

// ---- Presenting

void RaVezSearchViewController::presentFromView(std::shared_ptr<UIView> adView, std::shared_ptr<RaVezAd> ad,
                                                std::weak_ptr<RaVezDelegate> delegate) {
    // presented_ makes this one-shot. A page that cannot produce a shared pointer to itself never
    // presents, since the base also needs one.
    if (presented_ || !searchSelf())
        return;
    presented_ = true;
    originalAd_ = std::move(ad);
    // Kept apart from the base's adView_, which the base resets at its final clean-up.
    originalAdView_ = adView;
    // Move-to-top is always requested; the base falls back to a plain fade when the key window has
    // more than one subview, the ad has no window, or another page is about.
    commandeerScreenFromAdView(std::move(adView), TransitionAdMoveToTop, std::move(delegate));
}

bool RaVezSearchViewController::isOnScreenForAd(const std::shared_ptr<RaVezAd>& ad) const {
    // The ad is compared by pointer identity, and the page must be the on-screen page, so this is
    // false while it is still fading in or after another page took over.
    return ad && originalAd_ == ad && onScreenLandingPage().get() == this;
}

bool RaVezSearchViewController::relinquishScreenAfterClickForAd(const std::shared_ptr<RaVezAd>& ad) {
    if (!isOnScreenForAd(ad))
        return false;
    relinquishScreen();
    return true;
}

void RaVezSearchViewController::loadViewWithBounds(CGRect bounds) {
    const CGFloat width = bounds.size.width;
    const CGFloat height = bounds.size.height;
    const CGFloat barHeight = searchBarHeight_;
    auto container = view();
    auto self = searchSelf();
    container->setBackgroundColor(UIColor::darkGrayColor());

    // Style 0 and no tint when there is no publisher or it gives no style.
    int barStyle = 0;
    std::shared_ptr<UIColor> tint;
    if (auto publisher = delegate().lock()) {
        barStyle = publisher->embeddedWebViewBarStyle().value_or(0);
        tint = publisher->embeddedWebViewTintColor();
    }

    // An earlier bar, list or web view is removed first, so building again does not stack views.
    if (searchBar_)
        searchBar_->removeFromSuperview();
    searchBar_ =
        std::make_shared<RaVezSearchBar>(CGRectMake(0, 0, width, barHeight), tileImage_, barStyle, tint);
    // The page acts as the bar's delegate and as the list's data source and delegate, each held
    // weakly.
    searchBar_->setDelegate(std::weak_ptr<UISearchBarDelegate>(self));
    searchBar_->setPlaceholder(placeholderText_);
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    container->addSubview(searchBar_);

    if (suggestionTable_)
        suggestionTable_->removeFromSuperview();
    // The list fills the space under the bar and stays hidden until a reply brings suggestions.
    suggestionTable_ = std::make_shared<UITableView>(CGRectMake(0, barHeight, width, height - barHeight));
    suggestionTable_->setDataSource(std::weak_ptr<UITableViewDataSource>(self));
    suggestionTable_->setDelegate(std::weak_ptr<UITableViewDelegate>(self));
    suggestionTable_->setScrollEnabled(true);
    suggestionTable_->setHidden(true);
    suggestionTable_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    container->addSubview(suggestionTable_);

    // Replies to downloads from an earlier build would fill a list that has been replaced, so
    // those downloads are cancelled.
    for (const auto& download : activeSuggestionDownloads_)
        download->cancel();
    activeSuggestionDownloads_.clear();

    if (webView_)
        webView_->removeFromSuperview();
    webView_.reset();
    // The help page has the same frame as the list and stays on top of it until the user types.
    if (webpageURL_) {
        webView_ = std::make_shared<UIWebView>(CGRectMake(0, barHeight, width, height - barHeight));
        webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // An address that is no URL leaves the page blank.
        webView_->loadRequest(NSURLRequest(NSURL::URLWithString(*webpageURL_)));
        // Last, so that it covers the list until the user types.
        container->addSubview(webView_);
    }
}

void RaVezSearchViewController::landingPageDidAppear() {
    // The keyboard comes up only once the page has faded in, and never after a submit.
    if (searchBar_ && !submitted_)
        searchBar_->becomeFirstResponder();
}

// ---- Keyboard

void RaVezSearchViewController::viewWillAppear(bool animated) {
    RaVezModalViewController::viewWillAppear(animated);
    auto self = searchSelf();
    // observingKeyboard_ prevents registering twice when the view appears again.
    if (!self || observingKeyboard_)
        return;
    observingKeyboard_ = true;
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(self, &RaVezSearchViewController::keyboardDidShow, UIKeyboardDidShowNotification);
    center.addObserver(self, &RaVezSearchViewController::keyboardWillHide, UIKeyboardWillHideNotification);
}

void RaVezSearchViewController::viewWillDisappear(bool animated) {
    RaVezModalViewController::viewWillDisappear(animated);
    stopObservingKeyboard();
}

void RaVezSearchViewController::stopObservingKeyboard() {
    observingKeyboard_ = false;
    auto& center = NSNotificationCenter::defaultCenter();
    // Registered as this type: removed by the same address.
    center.removeObserver(static_cast<const RaVezSearchViewController*>(this), UIKeyboardDidShowNotification);
    center.removeObserver(static_cast<const RaVezSearchViewController*>(this),
                          UIKeyboardWillHideNotification);
}

// A rect is returned only when userInfo is a dictionary whose bounds entry holds the CGRect
// alternative. Any other shape yields nullopt.
std::optional<CGRect> RaVezSearchViewController::keyboardBounds(const NSNotification& notification) {
    const Dictionary* info = notification.userInfo().asDictionary();
    if (!info)
        return std::nullopt;
    const Value::GeometryBox* box = (*info)[UIKeyboardBoundsUserInfoKey].asGeometry();
    if (!box)
        return std::nullopt;
    if (const CGRect* rect = std::get_if<CGRect>(box))
        return *rect;
    return std::nullopt;
}

void RaVezSearchViewController::keyboardDidShow(const NSNotification& notification) {
    // Without the keyboard's size there is nothing to make room for.
    auto keyboard = keyboardBounds(notification);
    if (!keyboard || !suggestionTable_ || !searchBar_)
        return;
    const CGRect viewBounds = view()->bounds();
    const CGFloat barHeight = searchBar_->bounds().size.height;
    // For example, a view 480 tall, a bar 44 tall and a keyboard 216 tall leave the list 480 − 44
    // − 216 = 220 points.
    suggestionTable_->setFrame(CGRectMake(0, barHeight, viewBounds.size.width,
                                          viewBounds.size.height - barHeight - keyboard->size.height));
}

void RaVezSearchViewController::keyboardWillHide(const NSNotification& /*notification*/) {
    if (!suggestionTable_ || !searchBar_)
        return;
    const CGRect viewBounds = view()->bounds();
    const CGFloat barHeight = searchBar_->bounds().size.height;
    // Back to the full height below the bar: 480 − 44 = 436 in the same example.
    suggestionTable_->setFrame(
        CGRectMake(0, barHeight, viewBounds.size.width, viewBounds.size.height - barHeight));
}

void RaVezSearchViewController::didReceiveMemoryWarning() {
    // The help page is not rebuilt. Typing then skips the reordering, because webView_ is null.
    webView_.reset();
    RaVezModalViewController::didReceiveMemoryWarning();
}

// ---- Suggestions

std::optional<std::string> RaVezSearchViewController::suggestionURL(const std::string& suggestionUrl,
                                                                    const std::string& text,
                                                                    const Value& demographicInfo) {
    auto query = escaped(text);
    if (!query)
        return std::nullopt;
    // The pairs are appended with '&' straight after the ad's address and no '?' is added. For
    // example, address B and text "red shoe" give "B&query=red%20shoe", followed by one
    // "&key=value" per escapable text pair in the dictionary's order.
    std::string url = suggestionUrl + "&query=" + *query;
    if (const Dictionary* entries = demographicInfo.asDictionary()) {
        for (const auto& [key, value] : *entries) {
            // Demographic values are texts; anything else has no place in an address.
            if (!value.isString())
                continue;
            auto escapedKey = escaped(key);
            auto escapedValue = escaped(value.stringValue());
            if (!escapedKey || !escapedValue)
                continue;
            url += "&" + *escapedKey + "=" + *escapedValue;
        }
    }
    return url;
}

void RaVezSearchViewController::searchBarTextDidChange(UISearchBar& /*searchBar*/,
                                                       const std::string& searchText) {
    // After a submit the list and the help page have left the page: nothing is shown any more.
    if (submitted_)
        return;
    if (webView_) {
        // Typing sends the help page behind the list, and clearing the bar brings it back over the
        // list.
        if (!searchText.empty())
            view()->sendSubviewToBack(webView_);
        else
            view()->bringSubviewToFront(webView_);
    }
    // Without a suggestion address, or with an empty bar, the list is emptied and hidden instead.
    const bool fetches = originalAd_ && originalAd_->suggestionUrl() && !searchText.empty();
    if (fetches)
        startSuggestionDownload(searchText);
    else
        clearSuggestions();
}

void RaVezSearchViewController::startSuggestionDownload(const std::string& text) {
    auto url = suggestionURL(*originalAd_->suggestionUrl(), text, originalAd_->userDemographicInfo());
    if (!url) {
        // Text that cannot go into an address has no suggestions.
        clearSuggestions();
        return;
    }
    auto self = searchSelf();
    // Each change starts its own download, so several can be in flight at once. The identifier,
    // which is the typed text, decides which reply is shown.
    auto download = RaVezURLDownload::create();
    download->setDelegate(std::weak_ptr<const void>(std::static_pointer_cast<const void>(self)));
    // The download holds the page for the length of each call, so the raw pointer is safe there.
    download->setSuccessSelector(
        [page = this](const std::shared_ptr<RaVezURLDownload>& d) { page->suggestionDownloadDidSucceed(d); });
    download->setFailureSelector(
        [page = this](const std::shared_ptr<RaVezURLDownload>& d) { page->suggestionDownloadDidFail(d); });
    download->setIdentifier(text);
    // Listed before loading, because a failure reported synchronously runs
    // finishSuggestionDownload, which erases it from the list.
    activeSuggestionDownloads_.push_back(download);
    // A failure found at once (no connection) reports before this returns and drops the download.
    download->loadContentsOfURLAtString(std::string_view(*url));
}

void RaVezSearchViewController::clearSuggestions() {
    if (!suggestionTable_)
        return;
    suggestionTable_->setHidden(true);
    suggestionList_.reset();
    suggestionTable_->reloadData();
}

void RaVezSearchViewController::suggestionDownloadDidSucceed(
    const std::shared_ptr<RaVezURLDownload>& download) {
    if (!download)
        return;
    // The parameter may refer to the list's own element, which finishSuggestionDownload erases.
    // This copy keeps the download alive until the end.
    auto keep = download;
    // Only the reply for the text in the bar now is shown; after a submit, none is.
    if (!submitted_ && searchBar_ && suggestionTable_ && download->identifier() == searchBar_->text()) {
        suggestionList_.reset();
        // An absent body becomes empty bytes and passes through the same checks as any other
        // reply.
        const Bytes body = download->data().value_or(Bytes());
        const Value reply = CJSONDeserializer::deserializer()->deserialize(Value::data(body));
        // A reply that is no object, or whose "data" is no list, has no suggestions.
        const Dictionary* object = reply.asDictionary();
        const Array* items = object ? (*object)["data"].asArray() : nullptr;
        if (items && !items->empty()) {
            std::vector<std::string> suggestions;
            // Items that are not text are skipped. A reply with no text items leaves
            // suggestionList_ empty, so the list shows zero rows.
            for (const Value& item : *items)
                if (item.isString())
                    suggestions.push_back(item.stringValue());
            if (!suggestions.empty()) {
                suggestionTable_->setHidden(false);
                suggestionList_ = std::move(suggestions);
            }
        }
        suggestionTable_->reloadData();
    }
    finishSuggestionDownload(download);
}

void RaVezSearchViewController::suggestionDownloadDidFail(const std::shared_ptr<RaVezURLDownload>& download) {
    // A page that has submitted its query stays switched off: one page, one click.
    if (!submitted_ && searchBar_)
        searchBar_->setUserInteractionEnabled(true);
    if (download)
        finishSuggestionDownload(download);
}

void RaVezSearchViewController::finishSuggestionDownload(const std::shared_ptr<RaVezURLDownload>& download) {
    auto keep = download;
    // Cancelling is also done after a success. erase removes the download by pointer equality.
    download->cancel();
    std::erase(activeSuggestionDownloads_, download);
}

// ---- The list

std::optional<int> RaVezSearchViewController::numberOfSectionsInTableView(UITableView& /*tableView*/) {
    return 1;
}

int RaVezSearchViewController::tableViewNumberOfRowsInSection(UITableView& /*tableView*/, int /*section*/) {
    return suggestionList_ ? static_cast<int>(suggestionList_->size()) : 0;
}

std::shared_ptr<UITableViewCell>
RaVezSearchViewController::tableViewCellForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
    // Rows outside the current list, including any row when the list is empty, get no cell.
    if (!suggestionList_ || indexPath.row < 0 || indexPath.row >= static_cast<int>(suggestionList_->size()))
        return nullptr;
    const std::string& suggestion = (*suggestionList_)[static_cast<std::size_t>(indexPath.row)];
    // The suggestion is its own reuse identifier: a cell that comes back already shows it.
    if (auto cell = tableView.dequeueReusableCellWithIdentifier(suggestion))
        return cell;
    // The suggestion text doubles as the reuse identifier, so a dequeued cell already shows the
    // right text.
    auto cell = std::make_shared<UITableViewCell>(CGRectZero, suggestion);
    cell->setText(suggestion);
    cell->setFont(UIFont::fontWithName(suggestionFontName, suggestionFontSize));
    return cell;
}

void RaVezSearchViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                                 NSIndexPath indexPath) {
    auto cell = tableView.cellForRowAtIndexPath(indexPath);
    if (!cell)
        return;
    // A chosen row submits its text through the same path as the search button.
    performSearch(cell->text());
}

// ---- Submitting

void RaVezSearchViewController::searchBarSearchButtonClicked(UISearchBar& /*searchBar*/) {
    if (searchBar_)
        performSearch(searchBar_->text());
}

void RaVezSearchViewController::searchBarCancelButtonClicked(UISearchBar& /*searchBar*/) {
    // Cancel behaves like Escape: the keyboard goes away, then the page relinquishes the screen.
    leaveAtUsersRequest();
}

void RaVezSearchViewController::leaveAtUsersRequest() {
    // Holds the page through relinquishScreen, whose dismissal notification may release the page's
    // last owner.
    auto keep = searchSelf();
    if (searchBar_)
        searchBar_->resignFirstResponder();
    relinquishScreen();
}

void RaVezSearchViewController::performSearch(const std::optional<std::string>& query) {
    // One submit per page: a missing query, an earlier submit or a missing bar ends the call here.
    if (!query || submitted_ || !searchBar_)
        return;
    // clickWithData may give the screen back at once and drop other references, so the page is
    // kept alive until this call ends.
    auto keep = searchSelf();
    submitted_ = true;
    searchBar_->setUserInteractionEnabled(false);
    searchBar_->setShowsCancelButton(false);

    if (originalAd_) {
        Value info = originalAd_->userDemographicInfo();
        // A copy of the demographic dictionary, or an empty one when there is none, carries the
        // query under queryKey.
        Dictionary data = info.asDictionary() ? *info.asDictionary() : Dictionary();
        data.set(queryKey, Value::string(*query));
        originalAd_->clickWithData(Value::dictionary(std::move(data)));
    }

    // The click may have failed at once and given the screen back; the page still winds down.
    CGRect tableFrame = CGRectZero;
    if (suggestionTable_) {
        tableFrame = suggestionTable_->frame();
        suggestionTable_->removeFromSuperview();
    }
    if (webView_)
        webView_->removeFromSuperview();
    searchBar_->setText(*query);

    // The spinner is centred on where the list was. For example, spinnerSize 20 and a list frame
    // of (0, 44, 320, 436) give a spinner frame of (150, 252, 20, 20). With no list the frame is
    // zero, so the spinner is centred on the view's origin.
    spinner_ = std::make_shared<UIActivityIndicatorView>(
        CGRectMake(CGRectGetMidX(tableFrame) - spinnerSize / 2, CGRectGetMidY(tableFrame) - spinnerSize / 2,
                   spinnerSize, spinnerSize));
    spinner_->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyleWhite);
    spinner_->startAnimating();
    view()->addSubview(spinner_);
}
