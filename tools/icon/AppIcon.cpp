#include "tools/icon/AppIcon.h"

#include <cairo.h>
#include <cmath>

namespace {

// The drawing is laid out on a 256-unit square and scaled to the size asked for.
constexpr double kUnits = 256;

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The soundboard's own background colour, lightened at the top as the buttons are.
void drawBackground(cairo_t* cr) {
    roundedRectangle(cr, 8, 8, 240, 240, 48);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 8, 0, 248);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.22, 0.24, 0.30);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.12, 0.13, 0.16);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

// Three rows of buttons, the middle one lit: the one being played.
void drawButtons(cairo_t* cr) {
    const double origin = 40, step = 60, side = 52;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const bool lit = row == 1 && column == 1;
            roundedRectangle(cr, origin + column * step, origin + row * step, side, side, 12);
            if (lit)
                cairo_set_source_rgb(cr, 1.0, 0.62, 0.16);
            else
                cairo_set_source_rgb(cr, 0.86, 0.88, 0.92);
            cairo_fill(cr);
        }
}

// A loudspeaker with two waves on the lit button, so the icon reads as "sound" even at 48 px.
void drawSpeaker(cairo_t* cr) {
    const double centreX = 128, centreY = 128;
    cairo_save(cr);
    // Drawn large within its button, so it stays legible at the smallest size.
    cairo_translate(cr, centreX, centreY);
    cairo_scale(cr, 1.3, 1.3);
    cairo_translate(cr, -centreX, -centreY);
    cairo_set_source_rgb(cr, 0.12, 0.13, 0.16);
    cairo_move_to(cr, centreX - 16, centreY - 6);
    cairo_line_to(cr, centreX - 9, centreY - 6);
    cairo_line_to(cr, centreX + 1, centreY - 15);
    cairo_line_to(cr, centreX + 1, centreY + 15);
    cairo_line_to(cr, centreX - 9, centreY + 6);
    cairo_line_to(cr, centreX - 16, centreY + 6);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (double radius : {9.0, 16.0}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, centreX + 1, centreY, radius, -M_PI / 4, M_PI / 4);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace

bool AppIcon::writePNG(int size, const std::string& path) {
    if (size <= 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, size / kUnits, size / kUnits);
    drawBackground(cr);
    drawButtons(cr);
    drawSpeaker(cr);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}
