// Saves what an X window shows as a PNG: `tavrel-e2e-window-capture WINDOW_ID FILE.png [--colours]`;
// with --colours it prints how many distinct colours the picture holds (up to 4096), which tells a
// drawn screen from an empty one.
// The interface tests use it for their screenshots, since the web view's own snapshot
// (WebDriver "take screenshot") does not answer under Xvfb.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

int main(int argc, char** argv) {
    const bool count_colours = argc == 4 && std::strcmp(argv[3], "--colours") == 0;
    if (argc != 3 && !count_colours) {
        std::fprintf(stderr, "usage: %s WINDOW_ID FILE.png [--colours]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        std::fprintf(stderr, "no such window\n");
        XCloseDisplay(display);
        return 1;
    }
    cairo_surface_t* source =
        cairo_xlib_surface_create(display, window, attributes.visual, attributes.width, attributes.height);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    cairo_t* context = cairo_create(image);
    cairo_set_source_surface(context, source, 0, 0);
    cairo_paint(context);
    cairo_destroy(context);
    if (count_colours) {
        cairo_surface_flush(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        std::unordered_set<std::uint32_t> colours;
        for (int y = 0; y < attributes.height && colours.size() < 4096; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < attributes.width; ++x) colours.insert(row[x] & 0xFFFFFFu);
        }
        std::printf("%zu\n", colours.size());
    }
    const cairo_status_t written = cairo_surface_write_to_png(image, argv[2]);
    cairo_surface_destroy(image);
    cairo_surface_destroy(source);
    XCloseDisplay(display);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], cairo_status_to_string(written));
        return 1;
    }
    return 0;
}
