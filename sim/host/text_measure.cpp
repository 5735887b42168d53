// Text measurement for the paint: Pango where available, else fixed metrics.
#include <algorithm>

#include "host/host.h"
#include "pango_text.h"

namespace korvel::veskar::sim {

TextExtent fixedTextExtent(const std::string& text, const FontDescription& font) {
    const int64_t size = std::max(font.size, 0);
    const int64_t length = static_cast<int64_t>(text.size());
    // 0.6 x size per character and 4/3 x size, both rounded to the nearest pixel.
    const int64_t width = (size * length * 6 + 5) / 10;
    const int64_t height = (size * 4 * 2 + 3) / 6;
    return TextExtent{static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)),
                      static_cast<int32_t>(height)};
}

#ifdef VESKAR_HAVE_CAIRO

namespace {

// One small surface per thread to lay texts out on.
struct MeasuringContext {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    MeasuringContext() = default;
    MeasuringContext(const MeasuringContext&) = delete;
    MeasuringContext& operator=(const MeasuringContext&) = delete;
    ~MeasuringContext() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

TextExtent pangoTextExtent(const std::string& text, const FontDescription& font) {
    thread_local MeasuringContext context;
    PangoLayout* layout = makeTextLayout(context.cr, text, font);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return TextExtent{logical.width, logical.height};
}

}  // namespace

TextMeasurer defaultTextMeasurer() {
    return pangoTextExtent;
}

#else

TextMeasurer defaultTextMeasurer() {
    return fixedTextExtent;
}

#endif

}  // namespace korvel::veskar::sim
