#include "UIKeyboard.h"

#include "CGGeometry.h"
#include "UIApplication.h"
#include "UIDrawing.h"
#include "UIScreen.h"
#include "UITouch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <cctype>
#include <cmath>

namespace {

constexpr CGFloat kKeyPitch = 32;
constexpr CGFloat kKeyWidth = 26;
constexpr CGFloat kRowPitch = 54;
constexpr CGFloat kKeyTop = 8;
constexpr CGFloat kKeyHeight = 40;

// The window holds the keyboard as its subview; the keyboard only refers back to its window, so
// the two go together when a new application replaces them or the process ends.
struct Shared {
    std::weak_ptr<UIApplication> application;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIKeyboard> keyboard;
};

Shared& shared() {
    static Shared instance;
    return instance;
}

CGPoint centerOf(CGRect r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

std::string labelFor(const std::string& key, bool shifted) {
    if (key.size() == 1)
        return std::string(
            1, static_cast<char>(shifted ? std::toupper(static_cast<unsigned char>(key[0])) : key[0]));
    if (key == "search")
        return "Search";
    if (key == "space")
        return "space";
    if (key == "123")
        return ".?123";
    return "";
}

} // namespace

std::shared_ptr<UIKeyboard> UIKeyboard::sharedKeyboard() {
    Shared& s = shared();
    auto application = UIApplication::sharedApplication();
    if (!s.keyboard || s.application.lock() != application) {
        s.window = std::make_shared<UIWindow>(CGRectOffset(frameWhenShown(), 0, keyboardHeight));
        s.window->setWindowLevel(keyboardWindowLevel);
        s.window->setHidden(true);
        s.keyboard = std::make_shared<UIKeyboard>();
        s.keyboard->window_ = s.window;
        s.window->addSubview(s.keyboard);
        s.application = application;
    }
    return s.keyboard;
}

void UIKeyboard::show() {
    sharedKeyboard()->slide(true);
}

void UIKeyboard::hide() {
    Shared& s = shared();
    // A keyboard of an application that is gone is down already.
    if (s.keyboard && s.application.lock() == UIApplication::sharedApplication())
        s.keyboard->slide(false);
}

bool UIKeyboard::isVisible() {
    Shared& s = shared();
    if (!s.keyboard || s.application.lock() != UIApplication::sharedApplication())
        return false;
    return s.keyboard->state_ == State::Showing || s.keyboard->state_ == State::Shown;
}

CGRect UIKeyboard::frameWhenShown() {
    CGRect screen = UIScreen::mainScreen()->bounds();
    return CGRectMake(screen.origin.x, screen.origin.y + screen.size.height - keyboardHeight, keyboardWidth,
                      keyboardHeight);
}

UIKeyboard::UIKeyboard() : UIView(CGRectMake(0, 0, keyboardWidth, keyboardHeight)) {
    setOpaque(true);
    setMultipleTouchEnabled(false);
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const CGFloat rowStart[] = {3, 19, 51};
    for (int row = 0; row < 3; ++row) {
        CGFloat y = row * kRowPitch + kKeyTop;
        for (int i = 0; rows[row][i]; ++i)
            keys_.push_back({std::string(1, rows[row][i]),
                             CGRectMake(rowStart[row] + i * kKeyPitch, y, kKeyWidth, kKeyHeight)});
    }
    const CGFloat third = 2 * kRowPitch + kKeyTop, fourth = 3 * kRowPitch + kKeyTop;
    keys_.push_back({"shift", CGRectMake(3, third, 40, kKeyHeight)});
    keys_.push_back({"delete", CGRectMake(277, third, 40, kKeyHeight)});
    keys_.push_back({"123", CGRectMake(3, fourth, 76, kKeyHeight)});
    keys_.push_back({"space", CGRectMake(83, fourth, 154, kKeyHeight)});
    keys_.push_back({"search", CGRectMake(241, fourth, 76, kKeyHeight)});
}

std::vector<std::string> UIKeyboard::keyNames() const {
    std::vector<std::string> names;
    for (const auto& key : keys_)
        names.push_back(key.name);
    return names;
}

std::optional<CGRect> UIKeyboard::frameForKey(const std::string& key) const {
    for (const auto& k : keys_)
        if (k.name == key)
            return k.frame;
    return std::nullopt;
}

std::optional<std::string> UIKeyboard::keyAtPoint(CGPoint point) const {
    // Fingers are wider than the gaps between keys: a point in a gap goes to the key nearest it
    // within half a gap.
    for (const auto& k : keys_)
        if (CGRectContainsPoint(CGRectInset(k.frame, -3, -7), point))
            return k.name;
    return std::nullopt;
}

void UIKeyboard::pressKey(const std::string& key) {
    auto responder = UIApplication::sharedApplication()->firstResponder();
    if (key == "shift") {
        shifted_ = !shifted_;
        setNeedsDisplay();
        return;
    }
    if (key == "123" || !frameForKey(key))
        return;
    std::string text;
    if (key == "delete") {
        if (responder)
            responder->deleteBackward();
        return;
    }
    if (key == "space")
        text = " ";
    else if (key == "search")
        text = "\n";
    else
        text = labelFor(key, shifted_);
    if (shifted_ && key.size() == 1) {
        shifted_ = false;
        setNeedsDisplay();
    }
    if (responder)
        responder->insertText(text);
}

void UIKeyboard::slide(bool up) {
    if (up ? (state_ == State::Showing || state_ == State::Shown)
           : (state_ == State::Hiding || state_ == State::Hidden))
        return;
    const CGRect shown = frameWhenShown();
    const CGRect down = CGRectOffset(shown, 0, keyboardHeight);
    const CGPoint from = centerOf(up ? down : shown), to = centerOf(up ? shown : down);
    const unsigned long generation = ++generation_;
    state_ = up ? State::Showing : State::Hiding;
    if (up) {
        shifted_ = false;
        setPressedKey(std::nullopt);
        if (auto window = window_.lock())
            window->setHidden(false);
    }
    post(up ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification, from, to);
    // An observer may have moved the keyboard the other way already.
    if (generation != generation_)
        return;
    std::weak_ptr<UIKeyboard> weakSelf = std::static_pointer_cast<UIKeyboard>(shared_from_this());
    UIView::beginAnimations("UIKeyboard");
    UIView::setAnimationBeginsFromCurrentState(true);
    UIView::setAnimationDuration(slideDuration);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
    UIView::setAnimationDidStopSelector(
        [weakSelf, generation, up, from, to](const std::optional<std::string>&, bool,
                                             const std::shared_ptr<NSObject>&) {
            auto self = weakSelf.lock();
            if (!self || self->generation_ != generation)
                return;
            self->state_ = up ? State::Shown : State::Hidden;
            if (auto window = self->window_.lock(); window && !up)
                window->setHidden(true);
            self->post(up ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, from, to);
        });
    if (auto window = window_.lock())
        window->setFrame(up ? shown : down);
    UIView::commitAnimations();
}

void UIKeyboard::post(const char* name, CGPoint beginCenter, CGPoint endCenter) const {
    Dictionary info{
        {UIKeyboardBoundsUserInfoKey, Value::geometry(CGRectMake(0, 0, keyboardWidth, keyboardHeight))},
        {UIKeyboardCenterBeginUserInfoKey, Value::geometry(beginCenter)},
        {UIKeyboardCenterEndUserInfoKey, Value::geometry(endCenter)},
        {UIKeyboardAnimationDurationUserInfoKey, Value::number(slideDuration)},
    };
    NSNotificationCenter::defaultCenter().postNotificationName(name, nullptr,
                                                               Value::dictionary(std::move(info)));
}

void UIKeyboard::setPressedKey(std::optional<std::string> key) {
    if (key == pressedKey_)
        return;
    pressedKey_ = std::move(key);
    setNeedsDisplay();
}

void UIKeyboard::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (auto touch = touches.anyObject())
        setPressedKey(
            keyAtPoint(touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()))));
}

void UIKeyboard::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (auto touch = touches.anyObject())
        setPressedKey(
            keyAtPoint(touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()))));
}

void UIKeyboard::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    auto touch = touches.anyObject();
    setPressedKey(std::nullopt);
    if (!touch)
        return;
    // The key under the finger when it lifts is the one typed, as on the phone.
    if (auto key = keyAtPoint(touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()))))
        pressKey(*key);
}

void UIKeyboard::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
    setPressedKey(std::nullopt);
}

void UIKeyboard::drawRect(CGRect) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    const CGRect b = bounds();
    // The key area: a blue-grey plate, lighter at the top.
    const int bands = 16;
    for (int i = 0; i < bands; ++i) {
        double f = static_cast<double>(i) / (bands - 1);
        CGContextSetRGBFillColor(c, 0.62 - 0.1 * f, 0.65 - 0.1 * f, 0.71 - 0.1 * f, 1);
        CGFloat y0 = std::floor(b.size.height * i / bands), y1 = std::floor(b.size.height * (i + 1) / bands);
        CGContextFillRect(c, CGRectMake(0, y0, b.size.width, y1 - y0));
    }
    CGContextSetRGBFillColor(c, 0.3, 0.32, 0.36, 1);
    CGContextFillRect(c, CGRectMake(0, 0, b.size.width, 1));

    auto letterFont = UIFont::systemFontOfSize(22);
    auto wordFont = UIFont::boldSystemFontOfSize(14);
    for (const auto& key : keys_) {
        const bool letter = key.name.size() == 1;
        const bool pressed = pressedKey_ == key.name;
        const bool lit = key.name == "shift" && shifted_;
        // Shadow under the key, then its face.
        CGContextSetRGBFillColor(c, 0.2, 0.22, 0.26, 0.8);
        UIDrawing::addRoundedRect(c, CGRectOffset(key.frame, 0, 1), 5);
        CGContextFillPath(c);
        if (pressed)
            CGContextSetRGBFillColor(c, 0.55, 0.6, 0.7, 1);
        else if (key.name == "search")
            CGContextSetRGBFillColor(c, 0.2, 0.42, 0.9, 1);
        else if (letter || key.name == "space" || lit)
            CGContextSetRGBFillColor(c, 0.98, 0.98, 0.98, 1);
        else
            CGContextSetRGBFillColor(c, 0.5, 0.53, 0.6, 1);
        UIDrawing::addRoundedRect(c, key.frame, 5);
        CGContextFillPath(c);

        const bool lightText = key.name == "search" || (!letter && key.name != "space" && !lit);
        if (lightText)
            CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        else
            CGContextSetRGBFillColor(c, 0.05, 0.05, 0.05, 1);
        CGContextSetRGBStrokeColor(c, lightText ? 1 : 0.05, lightText ? 1 : 0.05, lightText ? 1 : 0.05, 1);
        const CGPoint mid = centerOf(key.frame);
        if (key.name == "shift") {
            // An upward arrow.
            CGContextMoveToPoint(c, mid.x, mid.y - 9);
            CGContextAddLineToPoint(c, mid.x + 9, mid.y + 1);
            CGContextAddLineToPoint(c, mid.x + 4, mid.y + 1);
            CGContextAddLineToPoint(c, mid.x + 4, mid.y + 8);
            CGContextAddLineToPoint(c, mid.x - 4, mid.y + 8);
            CGContextAddLineToPoint(c, mid.x - 4, mid.y + 1);
            CGContextAddLineToPoint(c, mid.x - 9, mid.y + 1);
            CGContextClosePath(c);
            CGContextSetLineWidth(c, 1.5);
            CGContextStrokePath(c);
            continue;
        }
        if (key.name == "delete") {
            // A leftward tag with a cross.
            CGContextMoveToPoint(c, mid.x - 12, mid.y);
            CGContextAddLineToPoint(c, mid.x - 5, mid.y - 7);
            CGContextAddLineToPoint(c, mid.x + 11, mid.y - 7);
            CGContextAddLineToPoint(c, mid.x + 11, mid.y + 7);
            CGContextAddLineToPoint(c, mid.x - 5, mid.y + 7);
            CGContextClosePath(c);
            CGContextFillPath(c);
            CGContextSetRGBStrokeColor(c, 0.5, 0.53, 0.6, 1);
            CGContextSetLineWidth(c, 2);
            CGContextMoveToPoint(c, mid.x - 2, mid.y - 4);
            CGContextAddLineToPoint(c, mid.x + 6, mid.y + 4);
            CGContextMoveToPoint(c, mid.x + 6, mid.y - 4);
            CGContextAddLineToPoint(c, mid.x - 2, mid.y + 4);
            CGContextStrokePath(c);
            continue;
        }
        const std::string label = labelFor(key.name, shifted_);
        const auto& font = letter ? letterFont : wordFont;
        CGSize size = sizeWithFont(label, font);
        drawAtPoint(label, {std::round(mid.x - size.width / 2), std::round(mid.y - size.height / 2)}, font);
    }
}
