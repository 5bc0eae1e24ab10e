#pragma once

#include "ads/core/RaVezAdDelegate.h"
#include "ads/core/RaVezDelegate.h"
#include "ads/flex/RaVezFlexAdDelegate.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RaVezFlexAd;
class RaVezURLDownload;
class UIColor;
class UIImage;

// One ad, from the controller's request until it is replaced: it fetches the browser icons and
// the translations if they are missing, asks the ad server for an ad, decodes the reply on a
// background thread, fetches a classic ad's images, fires the pixels once, and reports clicks.
//
// Ads are always owned through std::shared_ptr (RaVezAd::create). Both delegates are weak: an ad
// whose controller is gone goes on quietly and reports to no one.
class RaVezAd : public NSObject, public RaVezFlexAdDelegate {
public:
    // Where the ad is in its life.
    enum State : std::int32_t {
        StateCreated = 0,
        StateFetchingBrowserIcons = 1,
        StateIconsReady = 2,
        StateRequesting = 3,
        StateFetchingImages = 4,
        StateAssemblingFlexAd = 5,
        StateLoaded = 6,
        StateFailed = 7,
        StateClicking = 8,
    };
    // What the ad shows.
    enum Medium : std::int32_t { MediumText = 0, MediumBanner = 1, MediumSearch = 2 };

    static constexpr const char* requestVersion = "20090617-iSDK-5096df531ccfaf53";

    // A new ad in state 0; format 0 is a banner.
    static std::shared_ptr<RaVezAd> create(std::int32_t format = 0);
    ~RaVezAd() override;
    std::string className() const override { return "RaVezAd"; }

    std::weak_ptr<RaVezDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<RaVezDelegate> delegate) { delegate_ = std::move(delegate); }
    std::weak_ptr<RaVezAdDelegate> adDelegate() const { return adDelegate_; }
    void setAdDelegate(std::weak_ptr<RaVezAdDelegate> adDelegate) { adDelegate_ = std::move(adDelegate); }

    State state() const { return state_; }
    std::int32_t format() const { return format_; }
    std::int32_t medium() const { return medium_; }
    const std::optional<std::string>& text() const { return text_; }
    const std::optional<std::string>& action() const { return action_; }
    const std::optional<std::string>& actionImageName() const { return actionImageName_; }
    const std::optional<std::string>& jsonpUrl() const { return jsonpUrl_; }
    const std::optional<std::string>& suggestionUrl() const { return suggestionUrl_; }
    const std::optional<std::string>& searchPlaceholder() const { return searchPlaceholder_; }
    const std::optional<std::string>& searchHelpURL() const { return searchHelpURL_; }
    const std::optional<std::string>& userString() const { return userString_; }
    const std::optional<std::string>& accountingPixelUrl() const { return accountingPixelUrl_; }
    const std::optional<std::string>& trackingPixelUrl() const { return trackingPixelUrl_; }
    bool accountingPixelLoaded() const { return accountingPixelLoaded_; }
    const std::shared_ptr<UIImage>& userImage() const { return userImage_; }
    const std::shared_ptr<UIImage>& actionImage() const { return actionImage_; }
    // The flex ad, when the reply carried markup.
    const std::shared_ptr<RaVezFlexAd>& flexAd() const { return flexAd_; }
    // The downloads the ad is waiting for (icons, request, images, click).
    std::size_t activeDownloadCount() const { return activeDownloads_.size(); }

    // Starts the ad's life; does nothing unless the ad is in state 0.
    void request();
    // Loaded (6) or reporting a click (8).
    bool readyForDisplay() const;
    void click();
    // Posts the click data (a dictionary) as JSON to the click URL; with no data, a GET.
    void clickWithData(const std::optional<Value>& data);
    // Fires the accounting and tracking pixels, once per ad.
    void loadAccountingPixel();

    std::shared_ptr<UIColor> backgroundColor() const;
    std::shared_ptr<UIColor> textColor() const;
    // 2 (gray) when the publisher asks for it, else 1 (white).
    int spinnerStyle() const;
    // A new dictionary of the demographic parameters, in their order.
    Value userDemographicInfo() const;
    // The request parameters, in their order.
    Value buildParams() const;
    // "k1=v1&k2=v2" with keys and values percent-escaped (ASCII, RFC 2396); reserved characters
    // inside values stay as they are.
    static std::string queryStringFromDictionary(const Value& dictionary);

    // "<RaVezAd 0x...: 'text', 'action', image, image, downloads>"
    std::string description() const;

    // RaVezFlexAdDelegate: the flex ad's assembly has ended. Either report may come while the flex
    // ad is still being made, so each keeps the reporting flex ad when there is none yet.
    void flexAdDidLoad(const std::shared_ptr<RaVezFlexAd>& flexAd) override;
    void flexAdDidFailLoadWithError(const std::shared_ptr<RaVezFlexAd>& flexAd,
                                    const NSError& error) override;

private:
    explicit RaVezAd(std::int32_t format);
    std::shared_ptr<RaVezAd> self();
    void
    reportToAdDelegate(const std::function<void(RaVezAdDelegate&, const std::shared_ptr<RaVezAd>&)>& report);

    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    void addDownload(std::optional<std::string> url, std::optional<std::string> identifier,
                     std::optional<Bytes> body);
    bool removeDownload(const std::shared_ptr<RaVezURLDownload>& download);
    void downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download);
    void browserIconDidArrive(const std::shared_ptr<RaVezURLDownload>& download);
    void imageDidArrive(const std::shared_ptr<RaVezURLDownload>& download);
    void loadAdWithData(Bytes body);
    void didFinishParsingAdData(const Value& dictionary);
    void performClickWithData(const Bytes& body);
    void clickDidSucceedWithResponse(const Value& response);
    void clickDidFail();
    void requestDidSucceed();
    void requestDidFail();
    void assembleFlexAd(const Dictionary& markup);
    void firePixel(const std::string& url, const char* identifier);
    void pixelDownloadDidFinish(const std::shared_ptr<RaVezURLDownload>& download);

    std::weak_ptr<RaVezDelegate> delegate_;
    std::weak_ptr<RaVezAdDelegate> adDelegate_;
    State state_ = StateCreated;
    std::vector<std::shared_ptr<RaVezURLDownload>> activeDownloads_;
    std::int32_t format_ = 0;
    std::int32_t medium_ = MediumText;
    std::optional<std::string> text_;
    std::optional<std::string> action_;
    std::optional<std::string> actionImageName_;
    std::optional<std::string> jsonpUrl_;
    std::optional<std::string> suggestionUrl_;
    std::optional<std::string> searchPlaceholder_;
    std::optional<std::string> searchHelpURL_;
    bool accountingPixelLoaded_ = false;
    std::optional<std::string> accountingPixelUrl_;
    std::optional<std::string> trackingPixelUrl_;
    std::optional<std::string> userString_;
    std::shared_ptr<UIImage> userImage_;
    std::shared_ptr<UIImage> actionImage_;
    std::shared_ptr<RaVezFlexAd> flexAd_;
    // Set once a failure has released the download set: later downloads are not started.
    bool downloadsReleased_ = false;
    // Accounting and tracking pixels in flight; each holds the ad through its callbacks until it ends.
    std::vector<std::shared_ptr<RaVezURLDownload>> pixelDownloads_;
    // The ad itself while its reply is decoded on a background thread: the hand-back on the main
    // run loop takes it, so that thread never holds (and never releases) the ad.
    std::shared_ptr<RaVezAd> pendingHandBack_;
};
