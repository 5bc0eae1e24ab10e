/*
 * Runs a search bar: it lays out a rounded field and an optional Cancel button inside its bounds,
 * tracks touches on them, takes typed text while first responder, and draws all of it in one
 * drawRect. Touches go through partAt, which uses the same frame helpers as drawing, so the hit
 * areas follow what is drawn. Lifting a finger on the field calls becomeFirstResponder; lifting it
 * on Cancel tells the delegate. Typing reaches changeTextByTyping, and "\n" reaches
 * searchButtonClicked. editing_, tracking_ and cancelHighlighted_ are shared by the editing, touch
 * and drawing paths, and each of those paths redraws when it changes them.
 */
#include "UISearchBar.h"

#include "CGGeometry.h"
#include "UIDrawing.h"
#include "UIKeyboard.h"
#include "UISearchBarDelegate.h"
#include "UITouch.h"
#include "UIWindow.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <algorithm>
#include <cmath>

namespace {

const char kCancelTitle[] = "Cancel";
// Space on each side of the Cancel title, so the button is the title's width plus 20.
constexpr CGFloat kCancelPadding = 10;
// The text starts after the magnifier.
constexpr CGFloat kTextInset = 26;
// Gap kept between the end of the text and the field's right edge.
constexpr CGFloat kTextRightInset = 8;

// The same font both measures the Cancel button and draws its title, so the button's width always
// fits the title it shows.
std::shared_ptr<UIFont> cancelFont() {
    return UIFont::boldSystemFontOfSize(12);
}

// Typed text without the control characters a one-line field cannot show.
std::string printable(const std::string& text) {
    std::string out;
    // Because the byte is compared as unsigned, UTF-8 bytes (0x80 and up) are kept. Only ASCII
    // control characters and DEL are dropped, so "a\tb" becomes "ab".
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F)
            out += ch;
    return out;
}

} // namespace

UISearchBar::UISearchBar(CGRect frame) : UIView(frame) {
    setOpaque(true);
    // As on the phone, a bar made without a height takes the standard one.
    if (frame.size.height <= 0 && frame.size.width > 0)
        setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, defaultHeight));
}

// The delegate is held only weakly. Locking it keeps it alive for the length of the call, and when
// it is gone the call is skipped.
template <typename Call> void UISearchBar::tellDelegate(Call&& call) {
    if (auto delegate = delegate_.lock())
        call(*delegate);
}

// Unlike typing, this drops no control characters and sends no searchBarTextDidChange. It only
// stores the text and redraws.
void UISearchBar::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

void UISearchBar::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

// A change of visibility also clears the Cancel highlight and any Cancel press in progress. A
// touch that started on a button that is now hidden can then never trigger it.
void UISearchBar::setShowsCancelButton(bool shows, bool /*animated*/) {
    if (shows == showsCancelButton_)
        return;
    showsCancelButton_ = shows;
    cancelHighlighted_ = false;
    if (tracking_ == Pressed::Cancel)
        tracking_ = Pressed::None;
    setNeedsDisplay();
}

void UISearchBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
}

void UISearchBar::setTintColor(std::shared_ptr<UIColor> color) {
    tintColor_ = std::move(color);
    setNeedsDisplay();
}

std::shared_ptr<UIFont> UISearchBar::textFont() {
    return UIFont::systemFontOfSize(14);
}

// For example, a title 40 points wide gives a button 60 points wide.
CGFloat UISearchBar::cancelButtonWidth() const {
    return sizeWithFont(kCancelTitle, cancelFont()).width + 2 * kCancelPadding;
}

std::optional<CGRect> UISearchBar::cancelButtonFrame() const {
    if (!showsCancelButton_)
        return std::nullopt;
    const CGRect b = bounds();
    // The height is 30, or less on a bar too short for two margins, and never below 0. On a
    // 44-point bar it is 30 with y = round(14 / 2) = 7. On a bar 320 wide, a 60-point button
    // starts at x = 320 - 5 - 60 = 255.
    const CGFloat height = std::max<CGFloat>(0, std::min(cancelButtonHeight, b.size.height - 2 * margin));
    const CGFloat width = cancelButtonWidth();
    return CGRectMake(b.origin.x + b.size.width - margin - width,
                      b.origin.y + std::round((b.size.height - height) / 2), width, height);
}

CGRect UISearchBar::searchFieldFrame() const {
    const CGRect b = bounds();
    // The field is 31 high, or the bar's height less 8. On a 44-point bar, y = round(6.5) = 7.
    // With Cancel at 255 the field runs from 5 to 250 (width 245). Without Cancel it runs from 5
    // to 315.
    const CGFloat height = std::max<CGFloat>(0, std::min(fieldHeight, b.size.height - 2 * 4));
    CGFloat right = b.origin.x + b.size.width - margin;
    if (auto cancel = cancelButtonFrame())
        right = cancel->origin.x - margin;
    const CGFloat left = b.origin.x + margin;
    return CGRectMake(left, b.origin.y + std::round((b.size.height - height) / 2),
                      std::max<CGFloat>(0, right - left), height);
}

// Keeps the width it was offered and always asks for the standard 44-point height.
CGSize UISearchBar::sizeThatFits(CGSize size) const {
    return {size.width, defaultHeight};
}

// ---- Editing

bool UISearchBar::becomeFirstResponder() {
    // While the bar is already editing it answers yes without asking the delegate a second time.
    if (editing_)
        return true;
    // A bar outside any window is refused before the delegate is asked.
    if (!window())
        return false;
    // No answer (no delegate, or a question it does not implement) counts as yes. Only an explicit
    // false refuses, and the base class can still refuse after that.
    std::optional<bool> allowed;
    tellDelegate([&](UISearchBarDelegate& d) { allowed = d.searchBarShouldBeginEditing(*this); });
    if (allowed == false || !UIView::becomeFirstResponder())
        return false;
    // editing_ is set only after the base class has accepted. Then the keyboard is raised and the
    // redraw shows the caret, all before the delegate hears of it.
    editing_ = true;
    UIKeyboard::show();
    setNeedsDisplay();
    tellDelegate([&](UISearchBarDelegate& d) { d.searchBarTextDidBeginEditing(*this); });
    return true;
}

bool UISearchBar::resignFirstResponder() {
    // A bar that is not editing skips the delegate and leaves the decision to the base class.
    if (!editing_)
        return UIView::resignFirstResponder();
    std::optional<bool> allowed;
    tellDelegate([&](UISearchBarDelegate& d) { allowed = d.searchBarShouldEndEditing(*this); });
    if (allowed == false)
        return false;
    // The delegate may have ended editing itself.
    if (!editing_)
        return true;
    // endEditing.
    endEditing();
    return true;
}

// editing_ is cleared first. Calls that the delegate makes back into the bar from
// searchBarTextDidEndEditing then take the not-editing paths and do not end editing twice.
void UISearchBar::endEditing() {
    editing_ = false;
    UIView::resignFirstResponder();
    UIKeyboard::hide();
    setNeedsDisplay();
    tellDelegate([&](UISearchBarDelegate& d) { d.searchBarTextDidEndEditing(*this); });
}

// A move within the same window keeps editing going. Removal from the window (a different or empty
// window) lowers the keyboard and tells the delegate.
void UISearchBar::willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    // The window forgets a first responder that leaves it; the keyboard must go down with it.
    if (editing_ && newWindow != window())
        endEditing();
}

// Typed text is always added at the end. Each run between newlines is filtered, then appended as
// one change. For example, "ab\ncd" appends "ab", presses search, then appends "cd" if the bar is
// still editing. A lone "\n" only presses search, and an empty string does nothing.
void UISearchBar::insertText(const std::string& text) {
    if (!editing_ || !isUserInteractionEnabled())
        return;
    auto self = shared_from_this(); // a delegate may let go of the bar
    std::size_t start = 0;
    // Using <= lets a final empty run after a trailing newline reach the npos check and end the
    // loop.
    while (start <= text.size()) {
        std::size_t newline = text.find('\n', start);
        std::string piece =
            printable(text.substr(start, newline == std::string::npos ? std::string::npos : newline - start));
        if (!piece.empty())
            changeTextByTyping(text_ + piece);
        if (newline == std::string::npos)
            break;
        // The search button may end editing or switch the bar off; what follows is then dropped.
        searchButtonClicked();
        if (!editing_ || !isUserInteractionEnabled())
            break;
        start = newline + 1;
    }
}

// Empty text, or a bar that is not editing, ignores the key.
void UISearchBar::deleteBackward() {
    if (!editing_ || !isUserInteractionEnabled() || text_.empty())
        return;
    std::size_t end = text_.size() - 1;
    // Back over continuation bytes to the start of the last character.
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
        --end;
    auto self = shared_from_this();
    changeTextByTyping(text_.substr(0, end));
}

// Text that is unchanged sends no event, so filtered-away input or a failed delete tells the
// delegate nothing.
void UISearchBar::changeTextByTyping(std::string text) {
    if (text == text_)
        return;
    text_ = std::move(text);
    setNeedsDisplay();
    // The delegate receives this copy, which stays the same even if the delegate calls setText
    // during the callback.
    const std::string current = text_;
    tellDelegate([&](UISearchBarDelegate& d) { d.searchBarTextDidChange(*this, current); });
}

void UISearchBar::searchButtonClicked() {
    tellDelegate([&](UISearchBarDelegate& d) { d.searchBarSearchButtonClicked(*this); });
}

// ---- Touches

UISearchBar::Pressed UISearchBar::partAt(CGPoint point) const {
    // Cancel is checked first because it also lies inside the bounds. Its hit area is grown by 4
    // points at the sides and 6 at the top and bottom: a button at 255..315 × 7..37 answers from
    // 251 to 319 and from 1 to 43. Every other point in the bounds, margins included, counts as
    // the field.
    if (auto cancel = cancelButtonFrame(); cancel && CGRectContainsPoint(CGRectInset(*cancel, -4, -6), point))
        return Pressed::Cancel;
    if (CGRectContainsPoint(bounds(), point))
        return Pressed::Field;
    return Pressed::None;
}

CGPoint UISearchBar::locationOf(const UITouchSet& touches) {
    auto touch = touches.anyObject();
    // With no touch, the point (-1, -1) is used; for bounds that start at (0, 0) it lies outside
    // and gives None.
    return touch ? touch->locationInView(std::static_pointer_cast<UIView>(shared_from_this()))
                 : CGPoint{-1, -1};
}

void UISearchBar::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    // Only a press on Cancel is highlighted; a press on the field waits for the lift.
    tracking_ = partAt(locationOf(touches));
    cancelHighlighted_ = tracking_ == Pressed::Cancel;
    if (cancelHighlighted_)
        setNeedsDisplay();
}

void UISearchBar::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (tracking_ != Pressed::Cancel)
        return;
    // The highlight follows the finger in and out of the grown Cancel area, and redraws happen
    // only when that changes.
    bool inside = partAt(locationOf(touches)) == Pressed::Cancel;
    if (inside != cancelHighlighted_) {
        cancelHighlighted_ = inside;
        setNeedsDisplay();
    }
}

void UISearchBar::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    // The press state is cleared before any callback, so a delegate that starts new touches finds
    // nothing left over.
    Pressed tracked = tracking_;
    tracking_ = Pressed::None;
    if (cancelHighlighted_) {
        cancelHighlighted_ = false;
        setNeedsDisplay();
    }
    // Action happens only when the finger lifts over the same part it went down on; sliding from
    // the field onto Cancel does nothing.
    if (tracked == Pressed::None || partAt(locationOf(touches)) != tracked)
        return;
    // Keeps the bar alive while the delegate or becomeFirstResponder runs, since either may let go
    // of it.
    auto self = shared_from_this();
    if (tracked == Pressed::Cancel)
        tellDelegate([&](UISearchBarDelegate& d) { d.searchBarCancelButtonClicked(*this); });
    else
        becomeFirstResponder();
}

void UISearchBar::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
    // A cancelled touch ends the press without any action.
    tracking_ = Pressed::None;
    if (cancelHighlighted_) {
        cancelHighlighted_ = false;
        setNeedsDisplay();
    }
}

// ---- Drawing

void UISearchBar::drawRect(CGRect) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    const CGRect b = bounds();
    // Painting goes back to front: bar background, Cancel button, field, magnifier, then the text
    // and caret clipped to the text area.
    UIBarDrawing::drawBackground(c, b, barStyle_, tintColor_);

    // A Cancel button squeezed to 2 points high or less is left undrawn, but it still takes room
    // from the field.
    if (auto cancel = cancelButtonFrame(); cancel && cancel->size.height > 2) {
        UIBarDrawing::drawButtonBody(c, *cancel, false, cancelHighlighted_, barStyle_, tintColor_);
        auto font = cancelFont();
        CGSize size = sizeWithFont(kCancelTitle, font);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        drawAtPoint(kCancelTitle,
                    {cancel->origin.x + std::round((cancel->size.width - size.width) / 2),
                     cancel->origin.y + std::round((cancel->size.height - size.height) / 2)},
                    font);
    }

    const CGRect field = searchFieldFrame();
    // A field smaller than 2 points is skipped along with its text.
    if (field.size.width < 2 || field.size.height < 2)
        return;
    // The 0.5 inset keeps the 1-point stroke, which is centred on the path, inside the field's
    // frame.
    const CGRect edge = CGRectInset(field, 0.5, 0.5);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    // A radius of half the height gives round ends.
    UIDrawing::addRoundedRect(c, edge, edge.size.height / 2);
    CGContextFillPath(c);
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 0.45);
    CGContextSetLineWidth(c, 1);
    UIDrawing::addRoundedRect(c, edge, edge.size.height / 2);
    CGContextStrokePath(c);

    // The magnifier: a ring with a handle down to the right.
    const CGFloat midY = field.origin.y + field.size.height / 2;
    // The ring is 9 points across, centred 13 points in from the field's left and 1.5 above its
    // middle. The handle runs from (+3.5, +3.5) to (+7, +7) from that centre.
    const CGPoint lens = {field.origin.x + 13, midY - 1.5};
    CGContextSetRGBStrokeColor(c, 0.45, 0.45, 0.45, 1);
    CGContextSetLineWidth(c, 1.5);
    CGContextAddEllipseInRect(c, CGRectMake(lens.x - 4.5, lens.y - 4.5, 9, 9));
    CGContextStrokePath(c);
    CGContextSetLineWidth(c, 2);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextMoveToPoint(c, lens.x + 3.5, lens.y + 3.5);
    CGContextAddLineToPoint(c, lens.x + 7, lens.y + 7);
    CGContextStrokePath(c);
    // Puts back the default cap for later strokes in this context.
    CGContextSetLineCap(c, kCGLineCapButt);

    auto font = textFont();
    const CGFloat textLeft = field.origin.x + kTextInset;
    // For the 5..250 field: textLeft = 31 and available = 250 - 8 - 31 = 211.
    const CGFloat available = field.origin.x + field.size.width - kTextRightInset - textLeft;
    if (available <= 0)
        return;
    // Centres one line of the font on the field's middle.
    const CGFloat top = std::round(midY - font->lineHeight() / 2);
    CGContextSaveGState(c);
    // The clip keeps long text and the placeholder off the magnifier and the field's right end;
    // the restore at the end undoes it.
    CGContextClipToRect(c, CGRectMake(textLeft, field.origin.y, available, field.size.height));
    CGFloat caretX = textLeft;
    if (text_.empty()) {
        if (placeholder_ && !placeholder_->empty()) {
            CGContextSetRGBFillColor(c, 0.7, 0.7, 0.7, 1);
            // The placeholder shows only while the text is empty and is cut at the tail to the
            // available width.
            drawAtPoint(*placeholder_, {textLeft, top}, available, font, UILineBreakModeTailTruncation);
        }
    } else {
        // A text longer than the field shows its end, where typing happens.
        const CGFloat width = sizeWithFont(text_, font).width;
        // With available = 211 and text 250 wide (more than 209), x = 31 + 209 - 250 = -10. The
        // text's end then sits 2 points inside the right edge of the text area, and its start is
        // clipped away.
        const CGFloat x = width > available - 2 ? textLeft + available - 2 - width : textLeft;
        CGContextSetRGBFillColor(c, 0, 0, 0, 1);
        drawAtPoint(text_, {x, top}, font);
        caretX = x + width;
    }
    if (editing_) {
        CGContextSetRGBFillColor(c, 0.26, 0.42, 0.95, 1);
        // The caret is 2 points wide, one point past the end of the text (or past textLeft when
        // the text is empty), and shows only while editing.
        CGContextFillRect(c, CGRectMake(std::round(caretX) + 1, top, 2, font->lineHeight()));
    }
    CGContextRestoreGState(c);
}
