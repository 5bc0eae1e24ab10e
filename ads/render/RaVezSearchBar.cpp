/*
 * Builds the live search field: with a tile image, the inner UISearchBar starts where the tile
 * ends, over a strip made by tileImageViewWithFrame. That strip comes from rendering the bar,
 * repeating its leftmost pixel column across the frame and drawing the tile on top. The static
 * strip maker is shared with the search ad's banner. Text, placeholder, delegate, Cancel button
 * and keyboard calls all forward to the inner bar, which the constructor always creates.
 */
#include "RaVezSearchBar.h"

#include "ads/render/RaVezOldSchoolSingleAdView.h"
#include "ads/render/RaVezRenderedImage.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISearchBar.h"
#include "platform/uikit/UISearchBarDelegate.h"

RaVezSearchBar::RaVezSearchBar(CGRect frame, std::shared_ptr<UIImage> tileImage, int barStyle,
                               std::shared_ptr<UIColor> tintColor)
    : UIView(frame) {
    // Converted once and applied twice: before the strip is cut, and again after, to whichever bar
    // was made.
    const UIBarStyle style = UIBarStyleFromInteger(barStyle);
    // The parts fill this view, wherever the view itself is placed.
    const CGRect area = CGRectMake(0, 0, frame.size.width, frame.size.height);
    if (tileImage) {
        const CGRect tile = RaVezOldSchoolSingleAdView::rectForTileImage(tileImage, area);
        // A tile ending at 44 in a 320-wide frame gives a bar from x 44, 276 wide.
        const CGFloat barLeft = tile.origin.x + tile.size.width;
        searchBar_ = std::make_shared<UISearchBar>(
            CGRectMake(barLeft, 0, area.size.width - barLeft, area.size.height));
        // Styled before the strip is cut from it, so the strip continues the bar as it will look.
        searchBar_->setBarStyle(style);
        searchBar_->setTintColor(tintColor);
        tileImageView_ = tileImageViewWithFrame(area, tileImage, *searchBar_);
        // Added before the bar, which is added next, so the bar is drawn above the strip.
        addSubview(tileImageView_);
    } else {
        // Without a tile the bar covers the whole area and no strip is made.
        searchBar_ = std::make_shared<UISearchBar>(area);
    }
    addSubview(searchBar_);
    // The bar follows changes to this view's width.
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchBar_->setBarStyle(style);
    // Moved only at this last use; the tiled branch passed a copy before this.
    searchBar_->setTintColor(std::move(tintColor));
    // Autocorrection and capitalisation are off, so the query reaches the search as it was typed.
    searchBar_->setAutocorrectionType(UITextAutocorrectionTypeNo);
    searchBar_->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    searchBar_->setShowsCancelButton(true);
}

RaVezSearchBar::~RaVezSearchBar() = default;

std::shared_ptr<UIImageView> RaVezSearchBar::tileImageViewWithFrame(CGRect frame,
                                                                    const std::shared_ptr<UIImage>& image,
                                                                    UISearchBar& searchBar) {
    // The bar's leftmost column of pixels, its background without the field.
    std::shared_ptr<UIImage> column;
    CGFloat columnHeight = 0;
    // A capture without a bitmap or with no rows leaves no column, and only the tile is drawn on
    // an empty strip.
    if (const auto bar = RaVezRenderedImageOfView(searchBar)) {
        const CGImageRef pixels = bar->CGImage();
        if (pixels && pixels->height() > 0) {
            columnHeight = static_cast<CGFloat>(pixels->height());
            // Cropping the one-pixel-wide rectangle at x 0 takes the bar's edge, left of its text
            // field.
            column = UIImage::imageWithCGImage(
                CGImageCreateWithImageInRect(pixels, CGRectMake(0, 0, 1, columnHeight)));
        }
    }

    UIGraphicsBeginImageContext(frame.size);
    // Without a context (a frame too small or too large for a bitmap) there is nothing to fill,
    // however wide the frame claims to be.
    if (UIGraphicsGetCurrentContext()) {
        if (column)
            for (CGFloat i = 0; i < frame.size.width; i += 1)
                column->drawInRect(CGRectMake(i, 0, 1, columnHeight));
        // The tile goes last, over the column, at the rectangle the constructor also uses, so it
        // lines up with where the bar begins.
        RaVezOldSchoolSingleAdView::drawTileImage(image,
                                                  RaVezOldSchoolSingleAdView::rectForTileImage(image, frame));
    }
    auto strip = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    auto view = std::make_shared<UIImageView>(std::move(strip));
    // The view takes the whole frame, origin included, so callers pass the area in the coordinates
    // of the view that will hold it.
    view->setFrame(frame);
    return view;
}

std::weak_ptr<UISearchBarDelegate> RaVezSearchBar::delegate() const {
    // searchBar_ is set by every path of the constructor, so these forwarders always have a bar.
    return searchBar_->delegate();
}

void RaVezSearchBar::setDelegate(std::weak_ptr<UISearchBarDelegate> delegate) {
    searchBar_->setDelegate(std::move(delegate));
}

const std::string& RaVezSearchBar::text() const {
    return searchBar_->text();
}

void RaVezSearchBar::setText(std::string text) {
    searchBar_->setText(std::move(text));
}

const std::optional<std::string>& RaVezSearchBar::placeholder() const {
    return searchBar_->placeholder();
}

void RaVezSearchBar::setPlaceholder(std::optional<std::string> placeholder) {
    searchBar_->setPlaceholder(std::move(placeholder));
}

void RaVezSearchBar::setShowsCancelButton(bool shows) {
    searchBar_->setShowsCancelButton(shows);
}

bool RaVezSearchBar::becomeFirstResponder() {
    return searchBar_->becomeFirstResponder();
}

bool RaVezSearchBar::resignFirstResponder() {
    return searchBar_->resignFirstResponder();
}

void RaVezSearchBar::setUserInteractionEnabled(bool enabled) {
    UIView::setUserInteractionEnabled(enabled);
    // The outer view is switched first and the inner bar after it, with the same value.
    searchBar_->setUserInteractionEnabled(enabled);
}
