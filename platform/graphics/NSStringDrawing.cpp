#include "NSStringDrawing.h"

#include "TextLayout.h"
#include "UIGraphics.h"

#include <algorithm>
#include <cmath>

namespace {

// A shrinking font gets there in a few steps: widths grow almost in proportion to the size.
constexpr int kMaxShrinkSteps = 8;

CGSize draw(std::string_view text, const std::shared_ptr<UIFont>& font, CGPoint origin,
            const TextLayout::Options& options) {
    if (!font)
        return CGSizeZero;
    TextLayout layout(text, *font, options);
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        layout.draw(*context, origin);
    return layout.size();
}

CGSize measure(std::string_view text, const std::shared_ptr<UIFont>& font,
               const TextLayout::Options& options) {
    if (!font)
        return CGSizeZero;
    return TextLayout(text, *font, options).size();
}

TextLayout::Options oneLine() {
    TextLayout::Options options;
    options.singleLine = true;
    return options;
}

TextLayout::Options oneLine(CGFloat width, UILineBreakMode lineBreakMode) {
    TextLayout::Options options = oneLine();
    options.width = width;
    options.lineBreakMode = lineBreakMode;
    return options;
}

} // namespace

CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font) {
    return measure(text, font, oneLine());
}

CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font, CGFloat width,
                    UILineBreakMode lineBreakMode) {
    return measure(text, font, oneLine(width, lineBreakMode));
}

CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font, CGSize size,
                    UILineBreakMode lineBreakMode) {
    TextLayout::Options options;
    options.width = size.width;
    options.height = size.height;
    options.lineBreakMode = lineBreakMode;
    return measure(text, font, options);
}

CGSize sizeWithFont(std::string_view text, const std::shared_ptr<UIFont>& font, CGFloat minFontSize,
                    CGFloat* actualFontSize, CGFloat width, UILineBreakMode lineBreakMode) {
    if (!font) {
        if (actualFontSize)
            *actualFontSize = 0;
        return CGSizeZero;
    }
    CGFloat chosen = font->pointSize();
    CGFloat natural = sizeWithFont(text, font).width;
    minFontSize = std::isnan(minFontSize) ? chosen : std::min(minFontSize, chosen);
    if (natural > width && chosen > minFontSize && natural > 0) {
        chosen = std::max(minFontSize, std::floor(chosen * width / natural));
        for (int step = 0; step < kMaxShrinkSteps && chosen > minFontSize; ++step) {
            if (sizeWithFont(text, font->fontWithSize(chosen)).width <= width)
                break;
            chosen = std::max(minFontSize, chosen - 1);
        }
        if (sizeWithFont(text, font->fontWithSize(chosen)).width > width)
            chosen = minFontSize;
    }
    if (actualFontSize)
        *actualFontSize = chosen;
    return sizeWithFont(text, font->fontWithSize(chosen), width, lineBreakMode);
}

CGSize drawAtPoint(std::string_view text, CGPoint point, const std::shared_ptr<UIFont>& font) {
    return draw(text, font, point, oneLine());
}

CGSize drawAtPoint(std::string_view text, CGPoint point, CGFloat width, const std::shared_ptr<UIFont>& font,
                   UILineBreakMode lineBreakMode) {
    return draw(text, font, point, oneLine(width, lineBreakMode));
}

CGSize drawInRect(std::string_view text, CGRect rect, const std::shared_ptr<UIFont>& font,
                  UILineBreakMode lineBreakMode, UITextAlignment alignment) {
    TextLayout::Options options;
    options.width = rect.size.width;
    options.height = rect.size.height;
    options.lineBreakMode = lineBreakMode;
    options.alignment = alignment;
    return draw(text, font, rect.origin, options);
}
