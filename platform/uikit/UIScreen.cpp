#include "UIScreen.h"

#include "UIApplication.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/CGGeometry.h"

#include <cmath>

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static const auto screen = std::make_shared<UIScreen>();
    return screen;
}

void UIScreen::setScale(CGFloat scale) {
    if (!std::isfinite(scale) || !(scale > 0) || scale > 8 || scale == scale_)
        return;
    scale_ = scale;
    NSNotificationCenter::defaultCenter().postNotificationName(UIScreenScaleDidChangeNotification,
                                                               shared_from_this());
}

CGRect UIScreen::applicationFrame() const {
    const CGRect screen = bounds();
    auto application = UIApplication::sharedApplication();
    if (application->isStatusBarHidden())
        return screen;
    const CGRect bar = CGRectIntersection(application->statusBarFrame(), screen);
    if (CGRectIsEmpty(bar))
        return screen;
    const CGFloat left = screen.origin.x, top = screen.origin.y;
    const CGFloat right = CGRectGetMaxX(screen), bottom = CGRectGetMaxY(screen);
    const bool spansWidth = bar.size.width >= screen.size.width;
    const bool spansHeight = bar.size.height >= screen.size.height;
    if (spansWidth && bar.origin.y <= top)
        return CGRectMake(left, CGRectGetMaxY(bar), screen.size.width, bottom - CGRectGetMaxY(bar));
    if (spansWidth && CGRectGetMaxY(bar) >= bottom)
        return CGRectMake(left, top, screen.size.width, bar.origin.y - top);
    if (spansHeight && bar.origin.x <= left)
        return CGRectMake(CGRectGetMaxX(bar), top, right - CGRectGetMaxX(bar), screen.size.height);
    if (spansHeight && CGRectGetMaxX(bar) >= right)
        return CGRectMake(left, top, bar.origin.x - left, screen.size.height);
    return screen;
}
