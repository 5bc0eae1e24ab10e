#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"

#include <optional>
#include <string_view>

typedef struct _PangoLayout PangoLayout;

// One piece of text laid out in one font: the lines it wraps into, how many of them are shown
// and the size they take. Measuring and drawing use the same layout, so they always agree.
class TextLayout {
public:
    // Text beyond this is not laid out: the screen shows far less, and the text engine keeps its
    // shaping buffers at the size of the longest text it has laid out, for the rest of the run.
    static constexpr std::size_t kMaxTextBytes = 16 * 1024;

    struct Options {
        std::optional<CGFloat> width;  // wrap (or truncate) at this width; none: one unbounded line
        std::optional<CGFloat> height; // show the whole lines that fit; none: all of them
        bool singleLine = false;       // line breaks count as spaces and one line is shown
        UILineBreakMode lineBreakMode = UILineBreakModeWordWrap;
        UITextAlignment alignment = UITextAlignmentLeft;
    };

    TextLayout(std::string_view text, const UIFont& font, const Options& options);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Rounded up to whole points.
    CGSize size() const { return size_; }
    int visibleLineCount() const { return visibleLines_; }
    // Characters of the visible lines that no installed font has a glyph for: they are drawn as
    // boxes holding the character's code, which nobody can read.
    int missingGlyphCount() const;

    // Draws the visible lines with the layout's top-left corner at `origin`, in the context's
    // fill colour.
    void draw(CGContext& context, CGPoint origin) const;

private:
    PangoLayout* layout_ = nullptr;
    int visibleLines_ = 0;
    CGSize size_{};
};
