#include "AnimatedScreen.h"

#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransaction.h"
#include "platform/animation/CATransform3D.h"
#include "platform/graphics/CGContext.h"
#include "platform/host/Compositor.h"

#include <cmath>

namespace {

CGImageRef checkerImage() {
    CGContextRef context = CGContext::createBitmap({32, 32}, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool dark = (x + y) % 2 == 0;
            CGContextSetRGBFillColor(context, dark ? 0.2 : 0.9, dark ? 0.3 : 0.8, dark ? 0.6 : 0.3, 1);
            CGContextFillRect(context, CGRectMake(x * 8, y * 8, 8, 8));
        }
    return CGBitmapContextCreateImage(context);
}

std::shared_ptr<CABasicAnimation> repeating(const char* keyPath, Value from, Value to, double duration,
                                            double beginTime) {
    auto animation = CABasicAnimation::animationWithKeyPath(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(duration);
    animation->setBeginTime(beginTime);
    animation->setRepeatCount(HUGE_VALF);
    animation->setAutoreverses(true);
    return animation;
}

} // namespace

AnimatedScreen::AnimatedScreen(std::size_t layerCount, double beginTime) {
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    auto window = CALayer::layer();
    window->setFrame(CGRectMake(0, 0, Compositor::kScreenSize.width, Compositor::kScreenSize.height));
    window->setBackgroundColor(std::make_shared<CGColor>(0.95, 0.95, 0.97, 1));
    CGImageRef image = checkerImage();
    for (std::size_t i = 0; i < layerCount; ++i) {
        double f = layerCount > 1 ? static_cast<double>(i) / static_cast<double>(layerCount - 1) : 0;
        auto layer = CALayer::layer();
        double x = 30 + std::fmod(static_cast<double>(i) * 67.0, 260.0);
        double y = 40 + std::fmod(static_cast<double>(i) * 43.0, 400.0);
        layer->setBounds(CGRectMake(0, 0, 48 + 16 * static_cast<double>(i % 3), 48));
        layer->setPosition({x, y});
        layer->setBackgroundColor(std::make_shared<CGColor>(f, 0.4, 1 - f, 1));
        double period = 0.8 + 0.1 * static_cast<double>(i % 7);
        layer->addAnimation(repeating("position", Value::geometry(CGPoint{x, y}),
                                      Value::geometry(CGPoint{x + 20, y + 30}), period, beginTime),
                            "move");
        switch (i % 3) {
        case 0:
            // Images move and grow, as banners and icons do.
            layer->setContents(image);
            layer->addAnimation(
                repeating("transform.scale", Value::number(1), Value::number(1.3), period, beginTime),
                "grow");
            break;
        case 1:
            layer->setCornerRadius(10);
            layer->addAnimation(
                repeating("transform.rotation", Value::number(0), Value::number(M_PI), period * 2, beginTime),
                "turn");
            break;
        default: {
            // A translucent layer with a sublayer fades as one group.
            auto badge = CALayer::layer();
            badge->setFrame(CGRectMake(24, 24, 24, 24));
            badge->setBackgroundColor(std::make_shared<CGColor>(1, 1, 1, 1));
            layer->addSublayer(badge);
            layer->addAnimation(
                repeating("opacity", Value::number(1), Value::number(0.4), period * 1.5, beginTime), "fade");
            break;
        }
        }
        window->addSublayer(layer);
    }
    CATransaction::commit();
    roots_.push_back(window);
}

bool AnimatedScreen::renderFrame(Compositor& compositor, double hostTime) const {
    return compositor.renderIfChanged(roots_, hostTime);
}
