#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/UIFont.h"

#include <memory>
#include <string_view>

// Measuring and drawing UTF-8 strings in a font, into the current context
// (UIGraphicsGetCurrentContext) in its fill colour. Lines are `font->lineHeight()` apart, the
// first baseline `font->ascender()` below the top; sizes are rounded up to whole points. Text
// that is not valid UTF-8 shows U+FFFD where it is broken; text beyond 64 KiB is left out (no
// view shows that much). With no font, sizes are zero and nothing is drawn.

enum UILineBreakMode {
    UILineBreakModeWordWrap = 0,  // wrap at word boundaries (a word wider than a line breaks anywhere)
    UILineBreakModeCharacterWrap, // wrap at any character
    UILineBreakModeClip,          // wrap at words; lines that do not fit are left out
    UILineBreakModeHeadTruncation,
    UILineBreakModeTailTruncation, // the last line that fits ends in an ellipsis
    UILineBreakModeMiddleTruncation
};

enum UITextAlignment { UITextAlignmentLeft = 0, UITextAlignmentCenter, UITextAlignmentRight };

// One line, unwrapped (line breaks in the text count as spaces).
CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font);
// One line, at most `width` wide.
CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font, CGFloat width,
                    UILineBreakMode lineBreakMode);
// Wrapped into `size.width`, as many whole lines as fit into `size.height` (at least one).
CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font, CGSize size,
                    UILineBreakMode lineBreakMode = UILineBreakModeWordWrap);
// One line at most `width` wide, the font shrunk as needed but not below `minFontSize`; the
// size chosen goes to `actualFontSize` when given.
CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font, CGFloat minFontSize,
                    CGFloat* actualFontSize, CGFloat width, UILineBreakMode lineBreakMode);

// One line, its top-left corner at `point`; answers its size.
CGSize drawAtPoint(std::string_view text, CGPoint point, const std::shared_ptr<UIFont>& font);
// One line at most `width` wide.
CGSize drawAtPoint(std::string_view text, CGPoint point, CGFloat width, const std::shared_ptr<UIFont>& font,
                   UILineBreakMode lineBreakMode);
// Wrapped into the rectangle from its top, the lines that fit; answers the size drawn.
CGSize drawInRect(std::string_view text, CGRect rect, const std::shared_ptr<UIFont>& font,
                  UILineBreakMode lineBreakMode = UILineBreakModeWordWrap,
                  UITextAlignment alignment = UITextAlignmentLeft);
