#pragma once

#include <pango/pango.h>

// The one Pango context that lays out all text, shared by measuring and drawing so both agree:
// a font map at 72 dpi (one Pango unit of size is one point), metrics and glyph positions not
// rounded to whole pixels (a string measures the same at any scale), outlines not hinted and
// grey antialiasing (the same pixels on every machine with the same fonts). Main thread only.
class TextEngine {
public:
    static PangoFontMap* fontMap();
    static PangoContext* context();
};
