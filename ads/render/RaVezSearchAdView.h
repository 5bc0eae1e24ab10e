#pragma once

#include "ads/render/RaVezOldSchoolSingleAdView.h"

#include <memory>
#include <string>

class UIImage;
class UIImageView;

// Shows a search ad: one picture, composed when the ad is set, of the ad's icon on the search
// bar's background, a search bar with the ad's text as placeholder, and the "Ads by RaVez" label
// wrapped at the right edge. The bar is only a picture here; a tap on the ad opens the search page
// through the ad's controller, which reports the click once a search has been submitted there.
class RaVezSearchAdView : public RaVezOldSchoolSingleAdView {
public:
    // The label wraps within this width and sits this far from the right edge; the bar ends where
    // the label begins.
    static constexpr CGFloat labelMeasuringWidth = 40.0;
    static constexpr CGFloat labelRightInset = 4.0;
    // The label's rectangle is this many times its measured height, so a wrapped label has room.
    static constexpr double labelHeightFactor = 2.2;

    // Where the parts of the banner picture go, in the view's coordinates.
    struct SearchAdLayout {
        CGRect tile;
        CGRect bar;
        CGRect label;
    };

    explicit RaVezSearchAdView(CGRect frame);
    ~RaVezSearchAdView() override;
    std::string className() const override { return "RaVezSearchAdView"; }

    // Keeps the ad and composes the banner picture from it.
    void setAd(std::shared_ptr<RaVezAd> ad) override;
    // A search ad has no action icon, and so no click animation.
    void setActionIcon(const std::shared_ptr<UIImage>& image) override;
    // Draws the picture whether or not the ad counts as ready, and fires the ad's pixels.
    void drawRect(CGRect rect) override;
    // Asks the ad's controller to open the search page; no click is reported here and the touch
    // records stay.
    void clickDidHappen() override;

    // The composed banner picture; none until an ad has been set.
    const std::shared_ptr<UIImageView>& searchAdImage() const { return searchAdImage_; }

    // The banner's layout in a view of `boundsSize`, for the ad's `icon` and a label measuring
    // `labelSize` (within labelMeasuringWidth and the view's height).
    static SearchAdLayout layoutSearchAd(CGSize boundsSize, const std::shared_ptr<UIImage>& icon,
                                         CGSize labelSize);

private:
    void composeSearchAdImage();

    std::shared_ptr<UIImageView> searchAdImage_;
};
