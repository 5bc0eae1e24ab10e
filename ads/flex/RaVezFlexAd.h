#pragma once

#include "ads/flex/RaVezFlexAdDelegate.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RaVezDelegate;
class RaVezFlexAdContainerView;
class RaVezURLDownload;
class UIColor;
class UIView;

inline constexpr const char* kRaVezFlexAdErrorDomain = "kRaVezFlexAdErrorDomain";

// A flex ad: the ad's markup turned into a live view tree. It downloads every asset of the markup's
// "$" table, then builds the element views of "v" into one container and tells its delegate that
// the ad is ready, or that it failed. Markup that is malformed in its details still builds: bad
// values take their defaults and elements that cannot be built are left out.
//
// Bounds, so that no markup can make assembly unbounded in time or memory: at most maxAssets
// downloadable assets, at most maxElements elements in all (every entry of every element array
// and every page of a pages element counts, whether or not it builds a view), and pages elements
// nested at most maxPagesNesting deep (a pages element on the top level is at depth 1). Markup
// beyond any bound fails the whole ad with kRaVezFlexAdErrorDomain code -1, before any asset is
// fetched for the asset bound, after the downloads for the other two.
//
// Runs on the main thread; downloads report through the main run loop.
class RaVezFlexAd : public std::enable_shared_from_this<RaVezFlexAd> {
public:
    enum ErrorCode : long {
        // The markup cannot be built: "$" is not an object, or a bound above is exceeded.
        ErrorInvalidMarkup = -1,
    };

    static constexpr std::size_t maxAssets = 64;
    static constexpr std::size_t maxElements = 512;
    static constexpr std::size_t maxPagesNesting = 16;

    // A touchable area narrower or lower than this gives way to the container's bounds.
    static constexpr CGFloat minimumTouchableExtent = 44.0;

    // Makes the container with `frame`, keeps the markup and both delegates (not owned), and
    // starts assembly. The delegate may be told of success or failure before this returns: the
    // report carries the flex ad, so the caller can keep it from there.
    static std::shared_ptr<RaVezFlexAd> create(Dictionary markup, std::weak_ptr<RaVezFlexAdDelegate> delegate,
                                               std::weak_ptr<RaVezDelegate> raVezDelegate, CGRect frame);
    ~RaVezFlexAd();
    RaVezFlexAd(const RaVezFlexAd&) = delete;
    RaVezFlexAd& operator=(const RaVezFlexAd&) = delete;

    const std::shared_ptr<RaVezFlexAdContainerView>& containerView() const { return containerView_; }
    void setContainerView(std::shared_ptr<RaVezFlexAdContainerView> view) {
        containerView_ = std::move(view);
    }

    // Asset id to bytes; none once the ad is built.
    const std::optional<Dictionary>& assets() const { return assets_; }
    // The markup as handed over; none once the ad is built.
    const std::optional<Dictionary>& decodedMarkup() const { return decodedMarkup_; }
    // The asset downloads still outstanding; none once the ad has failed or is built.
    const std::optional<std::vector<std::shared_ptr<RaVezURLDownload>>>& downloads() const {
        return downloads_;
    }

    // Shared by every flex ad of the process: the first ad to ask fixes each one, from its
    // publisher delegate when that answers, else from the fallback (white, white, and a slate blue).
    std::shared_ptr<UIColor> primaryTextColor() const;
    std::shared_ptr<UIColor> secondaryTextColor() const;
    std::shared_ptr<UIColor> adBackgroundColor() const;

private:
    RaVezFlexAd(Dictionary markup, std::weak_ptr<RaVezFlexAdDelegate> delegate,
                std::weak_ptr<RaVezDelegate> raVezDelegate, CGRect frame);

    void buildFlexAd();
    void downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download);
    void didFailWithError(const NSError& error);
    void assetsDidFinishLoading();
    void cancelDownloads();

    // Each gives none for what it cannot build. `depth` is the number of pages elements around
    // the elements being built.
    std::vector<std::shared_ptr<UIView>> viewsFromArray(const Value& elements, std::size_t depth);
    std::shared_ptr<UIView> labelFromDictionary(const Dictionary& element, CGRect frame);
    std::shared_ptr<UIView> imageViewFromDictionary(const Dictionary& element, CGRect frame);
    std::shared_ptr<UIView> gradientViewFromDictionary(const Dictionary& element, CGRect frame);
    std::shared_ptr<UIView> pagesViewFromDictionary(const Dictionary& element, CGRect frame,
                                                    std::size_t depth);
    std::shared_ptr<UIView> plainViewFromDictionary(const Dictionary& element, CGRect frame);
    // Counts `count` elements toward maxElements; false (and the build marked as beyond its bounds)
    // when that passes the bound.
    bool countElements(std::size_t count);

    std::optional<Dictionary> assets_;
    std::weak_ptr<RaVezFlexAdDelegate> delegate_;
    std::weak_ptr<RaVezDelegate> raVezDelegate_;
    std::shared_ptr<RaVezFlexAdContainerView> containerView_;
    std::optional<Dictionary> decodedMarkup_;
    std::optional<std::vector<std::shared_ptr<RaVezURLDownload>>> downloads_;
    // Set once the delegate has been told; nothing is reported after that.
    bool reported_ = false;
    // While the views are being built: elements counted so far, and whether a bound was passed.
    std::size_t elementCount_ = 0;
    bool beyondBounds_ = false;
};
