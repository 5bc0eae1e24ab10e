#include "TextEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace {

struct Engine {
    PangoFontMap* fontMap;
    PangoContext* context;

    Engine() {
        fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72.0);
        context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
    }
};

// Lives as long as the process: fonts stay loaded between frames.
Engine& engine() {
    static Engine* shared = new Engine();
    return *shared;
}

} // namespace

PangoFontMap* TextEngine::fontMap() {
    return engine().fontMap;
}

PangoContext* TextEngine::context() {
    return engine().context;
}
