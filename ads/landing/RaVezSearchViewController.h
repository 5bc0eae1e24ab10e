#pragma once

#include "ads/landing/RaVezModalViewController.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UISearchBarDelegate.h"
#include "platform/uikit/UITableViewDataSource.h"
#include "platform/uikit/UITableViewDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSNotification;
class RaVezAd;
class RaVezSearchBar;
class RaVezURLDownload;
class UIActivityIndicatorView;
class UIImage;
class UITableView;
class UIView;
class UIWebView;

// The landing page of a search ad: the ad's search bar at the top of the screen with the keyboard
// up, live suggestions from the ad network below it while the user types, and the ad's help page
// (when it names one) until the user starts typing. Submitting a query (the search key or a
// suggestion) reports it as the ad's click, with the user's demographic entries and "query"; the
// click's landing page then replaces this one, or the controller gives the screen back when the
// click fails or leads to no page inside the app.
//
//     auto page = std::make_shared<RaVezSearchViewController>();
//     page->setSearchBarHeight(adView->bounds().size.height);
//     page->setTileImage(ad->userImage());
//     page->setPlaceholderText(ad->searchPlaceholder() ? ad->searchPlaceholder() : ad->text());
//     page->setWebpageURL(ad->searchHelpURL());
//     page->presentFromView(adView, ad, publisher); // it keeps itself while shown
//     ...
//     // the ad's click failed, or was handed on to the system or an alert:
//     page->relinquishScreenAfterClickForAd(ad);
//
// Every change of the text starts a suggestion download of its own; only the reply for the text
// in the bar when it arrives is shown. A page submits at most one query: from then on the bar,
// the suggestions and the list are done with. Main thread only; always owned through
// std::shared_ptr.
class RaVezSearchViewController : public RaVezModalViewController,
                                  public UISearchBarDelegate,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate {
public:
    static constexpr const char* suggestionFontName = "Helvetica";
    static constexpr CGFloat suggestionFontSize = 15;
    static constexpr CGFloat spinnerSize = 25;
    // The click data's key for the submitted text.
    static constexpr const char* queryKey = "query";

    RaVezSearchViewController() = default;
    ~RaVezSearchViewController() override;
    std::string className() const override { return "RaVezSearchViewController"; }

    // Keeps the ad and the ad view, then takes the screen from the ad view, the ad's picture
    // moving to the top. A page is presented once; a later call does nothing.
    void presentFromView(std::shared_ptr<UIView> adView, std::shared_ptr<RaVezAd> ad,
                         std::weak_ptr<RaVezDelegate> delegate);

    // The check the end of a click needs: true when this page is the landing page on screen and
    // was opened for `ad`. A page opened for another ad, or no longer (or not yet) on screen, has
    // nothing to do with that click.
    bool isOnScreenForAd(const std::shared_ptr<RaVezAd>& ad) const;
    // Gives the screen back when isOnScreenForAd(ad); otherwise does nothing. True when it did.
    bool relinquishScreenAfterClickForAd(const std::shared_ptr<RaVezAd>& ad);

    CGFloat searchBarHeight() const { return searchBarHeight_; }
    void setSearchBarHeight(CGFloat height) { searchBarHeight_ = height; }
    const std::shared_ptr<UIImage>& tileImage() const { return tileImage_; }
    void setTileImage(std::shared_ptr<UIImage> image) { tileImage_ = std::move(image); }
    const std::optional<std::string>& placeholderText() const { return placeholderText_; }
    void setPlaceholderText(std::optional<std::string> text) { placeholderText_ = std::move(text); }
    const std::optional<std::string>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<std::string> url) { webpageURL_ = std::move(url); }

    const std::shared_ptr<RaVezSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<UITableView>& suggestionTable() const { return suggestionTable_; }
    // None when there are none.
    const std::optional<std::vector<std::string>>& suggestionList() const { return suggestionList_; }
    const std::vector<std::shared_ptr<RaVezURLDownload>>& activeSuggestionDownloads() const {
        return activeSuggestionDownloads_;
    }
    // None without a help page, and after a memory warning.
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    const std::shared_ptr<RaVezAd>& originalAd() const { return originalAd_; }
    const std::shared_ptr<UIView>& originalAdView() const { return originalAdView_; }
    // None until a query has been submitted.
    const std::shared_ptr<UIActivityIndicatorView>& spinner() const { return spinner_; }
    bool hasSubmittedQuery() const { return submitted_; }

    // The address asked for the suggestions of `text`: the suggestion URL as the ad gives it,
    // "&query=" and the text, then "&key=value" for each demographic entry in order; text, keys
    // and values percent-escaped in UTF-8 as URLs are (reserved characters such as "&" and "="
    // stay). None when the text cannot be escaped.
    static std::optional<std::string> suggestionURL(const std::string& suggestionUrl, const std::string& text,
                                                    const Value& demographicInfo);

    // Reports `query` as the ad's click and waits for its answer under a spinner. Nothing happens
    // for none, or once a query has been submitted.
    void performSearch(const std::optional<std::string>& query);

    void suggestionDownloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download);
    void suggestionDownloadDidFail(const std::shared_ptr<RaVezURLDownload>& download);

    void keyboardDidShow(const NSNotification& notification);
    void keyboardWillHide(const NSNotification& notification);

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Lets go of the help page (it stays where it is, but typing no longer moves it).
    void didReceiveMemoryWarning() override;

    // UISearchBarDelegate; the bar given is not used: the page has only its own.
    void searchBarTextDidChange(UISearchBar& searchBar, const std::string& searchText) override;
    void searchBarSearchButtonClicked(UISearchBar& searchBar) override;
    void searchBarCancelButtonClicked(UISearchBar& searchBar) override;

    // UITableViewDataSource
    std::optional<int> numberOfSectionsInTableView(UITableView& tableView) override;
    int tableViewNumberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                    NSIndexPath indexPath) override;
    // UITableViewDelegate
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

protected:
    void loadViewWithBounds(CGRect bounds) override;
    void landingPageDidAppear() override;
    // Escape is the cancel button, even once a query has been submitted and waits for its click.
    void leaveAtUsersRequest() override;

private:
    std::shared_ptr<RaVezSearchViewController> searchSelf();
    void startSuggestionDownload(const std::string& text);
    void clearSuggestions();
    // Cancels the download and drops it from the set.
    void finishSuggestionDownload(const std::shared_ptr<RaVezURLDownload>& download);
    void stopObservingKeyboard();
    // The keyboard's bounds from a notification's user info.
    static std::optional<CGRect> keyboardBounds(const NSNotification& notification);

    std::shared_ptr<RaVezSearchBar> searchBar_;
    CGFloat searchBarHeight_ = 0;
    std::shared_ptr<UIImage> tileImage_;
    std::optional<std::string> placeholderText_;
    std::shared_ptr<UITableView> suggestionTable_;
    std::optional<std::vector<std::string>> suggestionList_;
    std::vector<std::shared_ptr<RaVezURLDownload>> activeSuggestionDownloads_;
    std::shared_ptr<UIWebView> webView_;
    std::optional<std::string> webpageURL_;
    std::shared_ptr<RaVezAd> originalAd_;
    std::shared_ptr<UIView> originalAdView_;
    std::shared_ptr<UIActivityIndicatorView> spinner_;

    bool presented_ = false;
    bool submitted_ = false;
    bool observingKeyboard_ = false;
};
