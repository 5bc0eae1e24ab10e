/*
 * Builds the search ad's banner as one picture, composed each time an ad is set and only replayed
 * when drawn. layoutSearchAd splits the bounds into tile, bar and label rectangles.
 * composeSearchAdImage styles a throwaway UISearchBar, captures it and cuts the strip from it with
 * RaVezSearchBar. It then draws strip, bar picture and label into one bitmap kept in
 * searchAdImage_. A click goes to the controller the ad names as its delegate.
 */
#include "RaVezSearchAdView.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezAdDelegate.h"
#include "ads/core/RaVezLocalizer.h"
#include "ads/render/RaVezRenderedImage.h"
#include "ads/render/RaVezSearchBar.h"
#include "platform/animation/CALayer.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISearchBar.h"

#include <algorithm>

RaVezSearchAdView::RaVezSearchAdView(CGRect frame) : RaVezOldSchoolSingleAdView(frame) {}

RaVezSearchAdView::~RaVezSearchAdView() = default;

void RaVezSearchAdView::setAd(std::shared_ptr<RaVezAd> ad) {
    RaVezOldSchoolSingleAdView::setAd(std::move(ad));
    // Composition comes before setNeedsDisplay so the next draw already has the new picture; it
    // uses the bounds of this moment.
    composeSearchAdImage();
    setNeedsDisplay();
}

void RaVezSearchAdView::setActionIcon(const std::shared_ptr<UIImage>& /*image*/) {}

RaVezSearchAdView::SearchAdLayout
RaVezSearchAdView::layoutSearchAd(CGSize boundsSize, const std::shared_ptr<UIImage>& icon, CGSize labelSize) {
    SearchAdLayout layout;
    layout.tile = rectForTileImage(icon, CGRectMake(0, 0, boundsSize.width, boundsSize.height));
    // With 320 by 50 bounds and a 38 by 12 label: x = 320 - 4 - 38 = 278, y = (50 - 12) * 0.5 =
    // 19, height = 12 * 2.2 = 26.4.
    layout.label = CGRectMake(boundsSize.width - labelRightInset - labelSize.width,
                              (boundsSize.height - labelSize.height) * 0.5, labelSize.width,
                              labelSize.height * labelHeightFactor);
    const CGFloat barLeft = layout.tile.origin.x + layout.tile.size.width;
    // A view too narrow for the icon and the label leaves the bar no room rather than a negative
    // width.
    const CGFloat barWidth =
        std::max<CGFloat>(0, boundsSize.width - barLeft - labelSize.width - labelRightInset);
    layout.bar = CGRectMake(barLeft, 0, barWidth, boundsSize.height);
    return layout;
}

void RaVezSearchAdView::composeSearchAdImage() {
    // Cleared first, so an ad set to none leaves no earlier picture and drawRect draws nothing.
    searchAdImage_.reset();
    const std::shared_ptr<RaVezAd> shown = ad();
    if (!shown)
        return;
    const CGRect area = CGRectMake(0, 0, bounds().size.width, bounds().size.height);

    const auto labelFont = UIFont::fontWithName(labelFontName, labelFontSize);
    const std::string label = RaVezLocalizer::sharedLocalizer()->localizedStringForKey(labelKey);
    const CGSize labelSize =
        sizeWithFont(label, labelFont, CGSizeMake(labelMeasuringWidth, area.size.height));
    const SearchAdLayout layout = layoutSearchAd(area.size, shown->userImage(), labelSize);

    std::shared_ptr<UIImage> barPicture;
    std::shared_ptr<UIImageView> strip;
    {
        // Only a picture of the bar is kept; the bar itself is never shown.
        auto bar = std::make_shared<UISearchBar>(layout.bar);
        // Tint and placeholder are set before capture, since both the bar picture and the strip
        // take the bar as it is drawn now.
        bar->setTintColor(shown->backgroundColor());
        bar->setPlaceholder(shown->text());
        barPicture = RaVezRenderedImageOfView(*bar);
        // The strip fills the whole area; the bar goes out of scope once both pictures have been
        // taken.
        strip = RaVezSearchBar::tileImageViewWithFrame(area, shown->userImage(), *bar);
    }

    UIGraphicsBeginImageContext(area.size);
    if (const CGContextRef context = UIGraphicsGetCurrentContext()) {
        // Drawn back to front: the strip as backdrop, the bar picture over its own rectangle, then
        // the label on top.
        strip->layer()->renderInContext(context);
        if (barPicture)
            barPicture->drawInRect(layout.bar);
        // Without a text colour the label uses the context's current fill colour.
        if (const auto color = shown->textColor())
            color->setFill();
        drawInRect(label, layout.label, labelFont);
    }
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The result is wrapped in a view even when no context could be made, so an ad that is set
    // always leaves a picture view.
    searchAdImage_ = std::make_shared<UIImageView>(std::move(picture));
}

void RaVezSearchAdView::drawRect(CGRect rect) {
    // The picture is drawn whatever the ad's readiness; while an ad is set, each call also asks it
    // to load its accounting pixel.
    markFirstRender();
    if (searchAdImage_)
        searchAdImage_->drawRect(rect);
    if (const std::shared_ptr<RaVezAd> shown = ad())
        shown->loadAccountingPixel();
}

void RaVezSearchAdView::clickDidHappen() {
    // The controller may replace this view, and the ad with it, while it opens the page.
    const auto keepAlive = weak_from_this().lock();
    const std::shared_ptr<RaVezAd> shown = ad();
    if (!shown)
        return;
    const auto controller = shown->adDelegate().lock();
    // The ad holds its controller weakly; once that controller is gone a click does nothing.
    if (!controller)
        return;
    const std::optional<std::string> placeholder =
        shown->searchPlaceholder() ? shown->searchPlaceholder() : shown->text();
    controller->displaySearchWithAd(shown, placeholder, shown->searchHelpURL());
}
