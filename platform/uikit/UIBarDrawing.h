#pragma once

#include "platform/graphics/CGContext.h"
#include "platform/uikit/UIBarButtonItem.h"

#include <memory>

class UIColor;

enum UIBarStyle {
    UIBarStyleDefault = 0,
    UIBarStyleBlack = 1,
    UIBarStyleBlackOpaque = 1,
    UIBarStyleBlackTranslucent = 2
};

// A bar style given as a number from outside (a publisher's answer): a value the bars do not know
// is the default style.
UIBarStyle UIBarStyleFromInteger(int value);

// How the bars look, shared by the toolbar, the navigation bar and their items: a gradient in
// the bar's colour (its tint colour, or the blue-grey or black of its style), lighter at the top,
// and the system items' glyphs drawn as paths.
namespace UIBarDrawing {

// The bar's base colour: the tint colour, else that of the style (a style out of range counts as
// the default). Black translucent is see-through.
std::shared_ptr<UIColor> baseColor(UIBarStyle style, const std::shared_ptr<UIColor>& tintColor);
// Fills `rect` with the bar's gradient and draws its edge lines.
void drawBackground(const CGContextRef& context, CGRect rect, UIBarStyle style,
                    const std::shared_ptr<UIColor>& tintColor);
// A bordered or Done button's rounded body in `rect`.
void drawButtonBody(const CGContextRef& context, CGRect rect, bool done, bool highlighted, UIBarStyle style,
                    const std::shared_ptr<UIColor>& tintColor);

// Whether the system item is drawn as a glyph (the word items and the spaces are not).
bool hasGlyph(UIBarButtonSystemItem item);
static constexpr CGFloat glyphSize = 20;
// The glyph, centred on `center`, in the current fill and stroke colours (set by the caller).
void drawGlyph(const CGContextRef& context, UIBarButtonSystemItem item, CGPoint center);

} // namespace UIBarDrawing
