#include "TextLayout.h"

#include "TextEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

// Pango keeps widths as integers of 1/1024 point; anything this wide is "unbounded" anyway.
constexpr CGFloat kMaxExtent = 1e6;

std::string cleaned(std::string_view text, bool singleLine) {
    std::size_t length = std::min(text.size(), TextLayout::kMaxTextBytes);
    // Cut before a character that the limit would split.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    if (length == 0)
        return {};
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(length));
    std::string result(valid);
    g_free(valid);
    if (!singleLine)
        return result;
    std::string joined;
    joined.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (result[i] == '\n' || result[i] == '\r') {
            joined += ' ';
        } else if (result.compare(i, 3, "\u2028") == 0 || result.compare(i, 3, "\u2029") == 0) {
            joined += ' ';
            i += 2;
        } else {
            joined += result[i];
        }
    }
    return joined;
}

CGFloat roundedUp(CGFloat points) {
    return std::max(0.0, std::ceil(points - 1e-6));
}

bool truncates(UILineBreakMode mode) {
    return mode == UILineBreakModeHeadTruncation || mode == UILineBreakModeTailTruncation ||
           mode == UILineBreakModeMiddleTruncation;
}

PangoEllipsizeMode ellipsizeMode(UILineBreakMode mode) {
    switch (mode) {
    case UILineBreakModeHeadTruncation:
        return PANGO_ELLIPSIZE_START;
    case UILineBreakModeMiddleTruncation:
        return PANGO_ELLIPSIZE_MIDDLE;
    case UILineBreakModeTailTruncation:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment pangoAlignment(UITextAlignment alignment) {
    switch (alignment) {
    case UITextAlignmentCenter:
        return PANGO_ALIGN_CENTER;
    case UITextAlignmentRight:
        return PANGO_ALIGN_RIGHT;
    default:
        return PANGO_ALIGN_LEFT;
    }
}

} // namespace

TextLayout::TextLayout(std::string_view text, const UIFont& font, const Options& options) {
    if (font.pointSize() <= 0)
        return;
    std::string clean = cleaned(text, options.singleLine);
    if (clean.empty())
        return;
    layout_ = pango_layout_new(TextEngine::context());
    pango_layout_set_font_description(layout_, font.pangoDescription());
    // Baselines one font line height apart, as the phone spaces lines.
    pango_layout_set_line_spacing(layout_, 1.0f);
    pango_layout_set_text(layout_, clean.data(), static_cast<int>(clean.size()));

    if (options.width) {
        CGFloat width = std::isnan(*options.width) ? 0 : std::clamp(*options.width, 0.0, kMaxExtent);
        if (width < kMaxExtent) {
            pango_layout_set_width(layout_, static_cast<int>(std::floor(width * PANGO_SCALE)));
            pango_layout_set_wrap(layout_, options.lineBreakMode == UILineBreakModeCharacterWrap
                                               ? PANGO_WRAP_CHAR
                                               : PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(layout_, pangoAlignment(options.alignment));
        }
    }

    int maxLines = INT_MAX;
    CGFloat lineHeight = font.lineHeight();
    if (options.singleLine) {
        maxLines = 1;
    } else if (options.height && lineHeight > 0) {
        CGFloat height = std::isnan(*options.height) ? 0 : std::clamp(*options.height, 0.0, kMaxExtent);
        maxLines = std::max(1, static_cast<int>(std::floor((height + 1e-6) / lineHeight)));
    }
    // Pango limits a paragraph's lines (and ellipsizes the last) only when asked to ellipsize.
    if (truncates(options.lineBreakMode) && maxLines != INT_MAX) {
        pango_layout_set_ellipsize(layout_, ellipsizeMode(options.lineBreakMode));
        pango_layout_set_height(layout_, -maxLines);
    }

    visibleLines_ = std::min(pango_layout_get_line_count(layout_), maxLines);
    int widest = 0;
    int lastTop = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    for (int line = 0; line < visibleLines_; ++line) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        widest = std::max(widest, logical.width);
        lastTop = logical.y;
        if (!pango_layout_iter_next_line(iter))
            break;
    }
    pango_layout_iter_free(iter);
    size_ = {roundedUp(static_cast<CGFloat>(widest) / PANGO_SCALE),
             roundedUp(static_cast<CGFloat>(lastTop) / PANGO_SCALE + lineHeight)};
}

TextLayout::~TextLayout() {
    if (layout_)
        g_object_unref(layout_);
}

int TextLayout::missingGlyphCount() const {
    if (!layout_)
        return 0;
    int missing = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    for (int line = 0; line < visibleLines_; ++line) {
        for (GSList* run = pango_layout_iter_get_line_readonly(iter)->runs; run; run = run->next) {
            const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(run->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                missing += (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
        }
        if (!pango_layout_iter_next_line(iter))
            break;
    }
    pango_layout_iter_free(iter);
    return missing;
}

void TextLayout::draw(CGContext& context, CGPoint origin) const {
    context.recoverIfBroken();
    if (!layout_ || visibleLines_ == 0 || context.state().degenerate || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y))
        return;
    cairo_t* cr = context.cairo();
    // Showing a line moves the current point; the caller's path survives the drawing.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    context.setSourceToFill();
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    for (int line = 0; line < visibleLines_; ++line) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int baseline = pango_layout_iter_get_baseline(iter);
        cairo_move_to(cr, origin.x + static_cast<CGFloat>(logical.x) / PANGO_SCALE,
                      origin.y + static_cast<CGFloat>(baseline) / PANGO_SCALE);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
        if (!pango_layout_iter_next_line(iter))
            break;
    }
    pango_layout_iter_free(iter);
    cairo_new_path(cr);
    if (path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path);
    cairo_path_destroy(path);
}
