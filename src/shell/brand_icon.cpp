/*
 * Draws the window icon with cairo on a 32 × 32 ARGB surface and converts it to a pixbuf. All
 * shapes are laid out in a 256-unit square that is scaled down by 32/256 = 0.125. The blue rounded
 * square is filled first, then the three heads and bodies are built as one path and filled white
 * over it.
 */
#include "shell/brand_icon.hpp"

#include <cairo.h>
#include <gdk/gdk.h>

#include <cmath>

namespace tavrel::shell {

namespace {

constexpr int kIconSize = 32;
constexpr double kViewBox = 256.0;
// A quarter turn in radians, used for the corner and rounding arcs.
constexpr double kQuarter = M_PI / 2;

// cairo_arc joins each arc to the previous point with a straight line, so four corner arcs traced
// clockwise from the top-right make the straight edges as well.
void rounded_square(cairo_t* cr, double x, double y, double size, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + size - radius, y + radius, radius, -kQuarter, 0);
  cairo_arc(cr, x + size - radius, y + size - radius, radius, 0, kQuarter);
  cairo_arc(cr, x + radius, y + size - radius, radius, kQuarter, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * kQuarter);
  cairo_close_path(cr);
}

// Each head and body is its own sub-path. A single cairo_fill after this call paints them all.
void figures(cairo_t* cr) {
  // Heads.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 128, 84, 26, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 64, 108, 19, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 192, 108, 19, 0, 2 * M_PI);
  // Central body.
  cairo_move_to(cr, 83, 207);
  cairo_line_to(cr, 83, 182);
  cairo_curve_to(cr, 83, 152, 102, 130, 128, 130);
  cairo_curve_to(cr, 154, 130, 173, 152, 173, 182);
  cairo_line_to(cr, 173, 207);
  // Rounds the bottom-right corner from (173,207) to (164,216). The line and the next arc mirror
  // it on the left, and close_path returns to (83,207).
  cairo_arc(cr, 164, 207, 9, 0, kQuarter);
  cairo_line_to(cr, 92, 216);
  cairo_arc(cr, 92, 207, 9, kQuarter, M_PI);
  cairo_close_path(cr);
  // Left body.
  cairo_move_to(cr, 30, 183);
  cairo_line_to(cr, 30, 166);
  cairo_curve_to(cr, 30, 144, 45, 131, 64, 131);
  cairo_curve_to(cr, 74, 131, 83, 135, 89, 142);
  cairo_curve_to(cr, 77, 155, 71, 170, 71, 190);
  cairo_line_to(cr, 37, 190);
  cairo_arc(cr, 37, 183, 7, kQuarter, M_PI);
  cairo_close_path(cr);
  // Right body.
  cairo_move_to(cr, 226, 183);
  cairo_line_to(cr, 226, 166);
  cairo_curve_to(cr, 226, 144, 211, 131, 192, 131);
  cairo_curve_to(cr, 182, 131, 173, 135, 167, 142);
  cairo_curve_to(cr, 179, 155, 185, 170, 185, 190);
  cairo_line_to(cr, 219, 190);
  // The negative arc sweeps from the bottom back to the right side, mirroring the left body's
  // bottom-left rounding.
  cairo_arc_negative(cr, 219, 183, 7, kQuarter, 0);
  cairo_close_path(cr);
}

}  // namespace

GdkPixbuf* create_brand_icon() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIconSize, kIconSize);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kIconSize / kViewBox, kIconSize / kViewBox);
  // The square spans 8..248 with corner radius 52, leaving an 8-unit transparent margin on every
  // side.
  rounded_square(cr, 8, 8, 240, 52);
  cairo_set_source_rgb(cr, 0x25 / 255.0, 0x63 / 255.0, 0xEB / 255.0);
  // cairo_fill consumes the path, so the figures start on an empty path and are not filled blue.
  cairo_fill(cr);
  figures(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The pixbuf is a new copy of the pixels, which is why the surface can be destroyed right after.
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, kIconSize, kIconSize);
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace tavrel::shell
