/*
 * Draws an ad that is not a flex ad and turns touches on it into clicks. drawRect picks by the
 * ad's medium: a banner's user image at the origin, or a white fill under a gradient in the ad's
 * colour, with a text ad's icon, text and label on top, placed by layoutTextAd. layoutTextAd
 * measures through callbacks, so placement stays apart from font work. The first drawing of a
 * ready ad starts the clock that times the records touchesBegan and touchesEnded add to
 * storedTouches_, and clickDidHappen sends those records to the controller and clears them. setAd
 * refreshes the action icon, which also becomes the click animation view.
 */
#include "RaVezOldSchoolSingleAdView.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezController.h"
#include "ads/core/RaVezLocalizer.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITouch.h"

#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// The shine blends into the full colour over the top 43.75 % of the view.
constexpr CGFloat shineDepth = 0.4375;
constexpr CGFloat shineTopAlpha = 0.5;
constexpr CGFloat bevelLineWidth = 0.5;
constexpr CGFloat bevelDarkWhite = 0.4;
constexpr CGFloat bevelLightWhite = 0.937;

// A missing image counts as zero size, so the layout of an ad without an icon or action image
// leaves no room for it.
CGSize sizeOf(const std::shared_ptr<UIImage>& image) {
    return image ? image->size() : CGSizeZero;
}

} // namespace

RaVezOldSchoolSingleAdView::RaVezOldSchoolSingleAdView(CGRect frame) : RaVezSingleAdView(frame) {}

RaVezOldSchoolSingleAdView::~RaVezOldSchoolSingleAdView() = default;

void RaVezOldSchoolSingleAdView::setAd(std::shared_ptr<RaVezAd> ad) {
    RaVezSingleAdView::setAd(std::move(ad));
    // With no ad, the icon is rebuilt from a null image, sized zero by sizeOf.
    setActionIcon(this->ad() ? this->ad()->actionImage() : nullptr);
}

void RaVezOldSchoolSingleAdView::setActionIcon(const std::shared_ptr<UIImage>& image) {
    // The old icon is removed first so that repeated setAd calls do not stack icons.
    if (auto current = clickAnimationView())
        current->removeFromSuperview();
    auto icon = std::make_shared<UIImageView>(image);
    const CGSize size = sizeOf(image);
    const CGRect area = bounds();
    // The icon is right-aligned inside actionIconRightInset and centred vertically, e.g. bounds
    // 320x50 and a 30x30 image give x = 320 - 4 - 30 = 286 and y = 10.
    icon->setFrame(CGRectMake(area.size.width - actionIconRightInset - size.width,
                              (area.size.height - size.height) * 0.5, size.width, size.height));
    addSubview(icon);
    setClickAnimationView(icon);
}

void RaVezOldSchoolSingleAdView::markFirstRender() {
    if (!firstRenderTime_)
        firstRenderTime_ = Clock::shared().now();
}

double RaVezOldSchoolSingleAdView::timeIntervalSinceFirstRender() const {
    if (!firstRenderTime_)
        return 0.0;
    return Clock::shared().now() - *firstRenderTime_;
}

void RaVezOldSchoolSingleAdView::drawRect(CGRect /*rect*/) {
    const std::shared_ptr<RaVezAd> shown = ad();
    // Nothing is drawn and no pixel fires until the ad is ready, so the touch clock also waits for
    // that first ready drawing.
    if (!shown || !shown->readyForDisplay())
        return;
    markFirstRender();

    // A banner draws only its image; any other medium gets the shine, and only a text ad gets the
    // text layout over it.
    if (shown->medium() == RaVezAd::MediumBanner) {
        if (const auto& image = shown->userImage())
            image->drawAtPoint(CGPointZero);
    } else {
        drawShineBackgroundWithBaseColor(shown->backgroundColor());
        if (shown->medium() == RaVezAd::MediumText)
            drawTextAd();
    }
    // Every ready ad fires its pixels when drawn (the ad fires them once), text ads too:
    // impressions of text ads would otherwise never be counted.
    shown->loadAccountingPixel();
}

RaVezOldSchoolSingleAdView::TextAdLayout
RaVezOldSchoolSingleAdView::layoutTextAd(CGSize boundsSize, CGSize iconImageSize, CGSize actionImageSize,
                                         const std::function<CGSize(CGSize constraint)>& measureText,
                                         const std::function<CGSize()>& measureLabel) {
    TextAdLayout layout;
    // The icon takes one extra point each way for its bevel, as
    // sizeWithBevelsAndRoundedCornersForImage does.
    const CGSize icon = CGSizeMake(iconImageSize.width + 1.0, iconImageSize.height + 1.0);
    layout.iconOrigin = CGPointMake(iconLeftInset, (boundsSize.height - icon.height) * 0.5);

    const CGFloat textLeft = icon.width + iconLeftInset + iconTextGap;
    // Example: bounds 320x50, a 38x38 icon and a 20-wide action image give textLeft = 39 + 4 + 8 =
    // 51 and textRight = 320 - 4 - 20 - 8 = 288, so the text column is 237 wide.
    const CGFloat textRight =
        boundsSize.width - actionIconRightInset - actionImageSize.width - textActionIconGap;
    const CGSize textSize = measureText(CGSizeMake(textRight - textLeft, boundsSize.height));

    CGFloat blockHeight = textSize.height;
    std::optional<CGSize> labelSize;
    // Example: text 16 high and a label 12 high make a block 16 + 4 + 12 = 32 high, so textTop = 9
    // and the label, right-aligned to x 288, starts at y 29.
    if (textSize.height <= maxTextHeightWithLabel) {
        labelSize = measureLabel();
        blockHeight = textSize.height + textLabelGap + labelSize->height;
    }
    // Without a label the block is the text alone, centred on its own height.
    const CGFloat textTop = (boundsSize.height - blockHeight) * 0.5;
    layout.text = CGRectMake(textLeft, textTop, textSize.width, textSize.height);
    if (labelSize)
        layout.label = CGRectMake(textRight - labelSize->width, textTop + textSize.height + textLabelGap,
                                  labelSize->width, labelSize->height);
    return layout;
}

void RaVezOldSchoolSingleAdView::drawTextAd() {
    const std::shared_ptr<RaVezAd> shown = ad();
    // A missing text is drawn as an empty string.
    const std::string text = shown->text().value_or("");
    const auto textFont = UIFont::fontWithName(textFontName, textFontSize);
    std::string label;
    std::shared_ptr<UIFont> labelFont;

    const TextAdLayout layout = layoutTextAd(
        bounds().size, sizeOf(shown->userImage()), sizeOf(shown->actionImage()),
        [&](CGSize constraint) { return sizeWithFont(text, textFont, constraint); },
        [&] {
            labelFont = UIFont::fontWithName(labelFontName, labelFontSize);
            label = RaVezLocalizer::sharedLocalizer()->localizedStringForKey(labelKey);
            return sizeWithFont(label, labelFont);
        });

    if (shown->userImage())
        drawImage(shown->userImage(), layout.iconOrigin, iconCornerRadius);
    // Without a text colour, the text and label are drawn in whatever fill the context already
    // has.
    if (const auto color = shown->textColor())
        color->setFill();
    drawInRect(text, layout.text, textFont);
    if (layout.label)
        drawInRect(label, *layout.label, labelFont);
}

void RaVezOldSchoolSingleAdView::drawShineBackgroundWithBaseColor(const std::shared_ptr<UIColor>& color) {
    const CGContextRef c = UIGraphicsGetCurrentContext();
    const CGSize size = bounds().size;
    CGGradientRef gradient;
    if (color)
        gradient = CGGradientCreateWithColors(
            nullptr, {color->colorWithAlphaComponent(shineTopAlpha)->CGColor(), color->CGColor()}, nullptr);
    // The white fill lies under the gradient, whose half-alpha top colour blends over it;
    // kCGGradientDrawsAfterEndLocation carries the full colour below shineDepth, e.g. from y
    // 21.875 down in a 50-high view.
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
    if (gradient)
        CGContextDrawLinearGradient(c, gradient, CGPointMake(0.5 * size.width, 0),
                                    CGPointMake(0.5 * size.width, shineDepth * size.height),
                                    kCGGradientDrawsAfterEndLocation);
}

CGSize
RaVezOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(const std::shared_ptr<UIImage>& image) {
    const CGSize size = sizeOf(image);
    // The extra point covers the bevel, whose half-point strokes run from a quarter point inside
    // the image's origin to a quarter point inside the far edges of this larger box.
    return CGSizeMake(size.width + 1.0, size.height + 1.0);
}

void RaVezOldSchoolSingleAdView::drawImage(const std::shared_ptr<UIImage>& image, CGPoint point,
                                           CGFloat radius) {
    if (!image)
        return;
    const CGContextRef c = UIGraphicsGetCurrentContext();
    const CGFloat w = image->size().width, h = image->size().height, x = point.x, y = point.y;

    // The picture, its corners rounded a little wider than the frame's so the frame covers the
    // edge.
    CGContextSaveGState(c);
    {
        const CGFloat left = x + 0.5, top = y + 0.5, right = x + 0.5 + w, bottom = y + 0.5 + h;
        // The clip's corner radius is half a point larger than the bevel's r, so the bevel stroke
        // covers the clipped edge.
        const CGFloat q = radius + 0.5;
        CGContextMoveToPoint(c, left, top + q);
        CGContextAddArcToPoint(c, left, bottom, left + q, bottom, q);
        CGContextAddArcToPoint(c, right, bottom, right, bottom - q, q);
        CGContextAddArcToPoint(c, right, top, right - q, top, q);
        CGContextAddArcToPoint(c, left, top, left, top + q, q);
        CGContextClip(c);
        image->drawAtPoint(point);
    }
    CGContextRestoreGState(c);

    // The bevel: half-point lines, the colours meeting at the 45-degree points of the top-right
    // and bottom-left corners.
    const CGFloat r = radius;
    const CGFloat left = x + 0.25, top = y + 0.25;
    // The frame's edges sit a quarter point inside the box from x to x + w + 1, so each half-point
    // line stays within that box.
    const CGFloat right = (x + w) + 1.0 - 0.25, bottom = (y + h) + 1.0 - 0.25;
    const auto dark = UIColor::colorWithWhite(bevelDarkWhite, 1.0);
    const auto light = UIColor::colorWithWhite(bevelLightWhite, 1.0);
    CGContextSetLineWidth(c, bevelLineWidth);

    CGContextSetStrokeColorWithColor(c, dark->CGColor());
    // First dark stroke: up the left edge, round the top-left corner, along the top and through
    // the top-right arc from 3π/2 to its 45-degree point at 7π/4.
    CGContextMoveToPoint(c, left, bottom - r);
    CGContextAddArcToPoint(c, left, top, left + r, top, r);
    CGContextAddArc(c, right - r, top + r, r, 3 * pi / 2, 7 * pi / 4, 0);
    CGContextStrokePath(c);

    CGContextSetStrokeColorWithColor(c, light->CGColor());
    // Light stroke: the rest of the top-right arc, the right edge, the bottom-right corner, the
    // bottom, and the bottom-left arc up to 3π/4.
    CGContextAddArc(c, right - r, top + r, r, 7 * pi / 4, 2 * pi, 0);
    CGContextAddArcToPoint(c, right, bottom, right - r, bottom, r);
    CGContextAddArc(c, left + r, bottom - r, r, pi / 2, 3 * pi / 4, 0);
    CGContextStrokePath(c);

    CGContextSetStrokeColorWithColor(c, dark->CGColor());
    // The last dark piece finishes the bottom-left arc from 3π/4 to π, where it meets the first
    // dark stroke.
    CGContextAddArc(c, left + r, bottom - r, r, 3 * pi / 4, pi, 0);
    CGContextStrokePath(c);
}

void RaVezOldSchoolSingleAdView::drawTileImage(const std::shared_ptr<UIImage>& image, CGRect rect) {
    drawImage(image, rect.origin, iconCornerRadius);
}

CGRect RaVezOldSchoolSingleAdView::rectForTileImage(const std::shared_ptr<UIImage>& image,
                                                    CGRect parentContainer) {
    const CGSize size = sizeOf(image);
    // The tile uses the same one-point bevel margin, e.g. a 36-high image in a 50-high container
    // gives y = (50 - 37) / 2 = 6.5.
    return CGRectMake(tileImageLeftInset, (parentContainer.size.height - (size.height + 1.0)) * 0.5,
                      size.width + 1.0, size.height + 1.0);
}

bool RaVezOldSchoolSingleAdView::touchIsInSelf(const UITouch& touch) const {
    auto owned =
        std::const_pointer_cast<UIView>(std::static_pointer_cast<const UIView>(weak_from_this().lock()));
    const CGPoint location =
        owned ? touch.locationInView(owned) : convertPointFromView(touch.locationInView(nullptr), nullptr);
    const CGSize size = bounds().size;
    // The test uses the view's local bounds starting at zero, not its frame.
    return CGRectContainsPoint(CGRectMake(0, 0, size.width, size.height), location);
}

void RaVezOldSchoolSingleAdView::touchesBegan(const UITouchSet& touches,
                                              const std::shared_ptr<UIEvent>& /*event*/) {
    // The highlight comes on wherever the touch starts; recordTouch is called with the flag false
    // here and true in touchesEnded.
    setTouched(true);
    if (const auto touch = touches.anyObject())
        recordTouch(*touch, false, *this, timeIntervalSinceFirstRender(), storedTouches_);
}

void RaVezOldSchoolSingleAdView::touchesMoved(const UITouchSet& touches,
                                              const std::shared_ptr<UIEvent>& /*event*/) {
    // The highlight follows the finger in and out of the ad.
    if (const auto touch = touches.anyObject())
        setTouched(touchIsInSelf(*touch));
}

void RaVezOldSchoolSingleAdView::touchesEnded(const UITouchSet& touches,
                                              const std::shared_ptr<UIEvent>& /*event*/) {
    // The highlight is cleared before any click handling.
    setTouched(false);
    const auto touch = touches.anyObject();
    if (!touch)
        return;
    recordTouch(*touch, true, *this, timeIntervalSinceFirstRender(), storedTouches_);
    // A touch that ends elsewhere is no click; its records go with the next one.
    if (touchIsInSelf(*touch))
        clickDidHappen();
}

void RaVezOldSchoolSingleAdView::touchesCancelled(const UITouchSet& /*touches*/,
                                                  const std::shared_ptr<UIEvent>& /*event*/) {
    // A cancelled touch makes no record and no click; the records stored so far stay for the next
    // click.
    setTouched(false);
}

void RaVezOldSchoolSingleAdView::clickDidHappen() {
    // The controller may drop this view while it handles the click.
    const auto keepAlive = weak_from_this().lock();
    Array interactions;
    if (storedTouches_)
        for (const std::string& record : *storedTouches_)
            interactions.push_back(Value::string(record));
    // The data has a single key; with no stored touches, "interactions" is an empty array.
    const Value data = Value::dictionary(Dictionary{{"interactions", Value::array(std::move(interactions))}});
    if (const auto owner = controller())
        owner->clickWithData(*this, data);
    // The records are dropped even when there is no controller to receive them.
    storedTouches_.reset();
}
