// Pictures drawn with Cairo and Pango.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pango_text.h"
#include "picture.h"

namespace korvel::veskar::sim {

namespace {

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128 / 255 (about 0.5) and blue 1.
void setColour(cairo_t* cr, uint32_t colour) {
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         ((colour >> 16) & 0xFF) / 255.0);
}

// Cairo may deliver the PNG in several pieces, so each is added to the string that closure points
// to.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Owns one image surface and the context drawing on it. Cairo reports failure through a status
// instead of a null pointer, so the constructor can paint without checks, and create asks usable()
// before handing the picture out.
class CairoPicture final : public Picture {
  public:
    CairoPicture(int32_t width, int32_t height, uint32_t background)
        : Picture(width, height),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          cr_(cairo_create(surface_)) {
        setColour(cr_, background);
        cairo_paint(cr_);
    }

    ~CairoPicture() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }

    // A context made from a failed surface carries that error, and errors stay set, so this one
    // test covers both objects and the first paint.
    bool usable() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

    void fillRectangle(double left, double top, double right, double bottom,
                       uint32_t colour) override {
        // Without this test a reversed box, say left 10 and right 4, would still be filled.
        if (right <= left || bottom <= top) {
            return;
        }
        setColour(cr_, colour);
        cairo_rectangle(cr_, left, top, right - left, bottom - top);
        cairo_fill(cr_);
    }

    void fillEllipse(double left, double top, double right, double bottom,
                     uint32_t colour) override {
        // An empty box would also mean scaling by zero, which puts the context into a lasting
        // error and stops later drawing.
        if (right <= left || bottom <= top) {
            return;
        }
        setColour(cr_, colour);
        cairo_save(cr_);
        // Draws a unit circle stretched to the box: 10 to 30 across and 0 to 10 down gives centre
        // (20, 5) and radii 10 and 5. The path keeps its shape when the scale is restored before
        // filling.
        cairo_translate(cr_, (left + right) / 2, (top + bottom) / 2);
        cairo_scale(cr_, (right - left) / 2, (bottom - top) / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * G_PI);
        cairo_restore(cr_);
        cairo_fill(cr_);
    }

    void line(double x1, double y1, double x2, double y2, uint32_t colour,
              double widthPixels) override {
        polyline({{x1, y1}, {x2, y2}}, colour, widthPixels);
    }

    void polyline(const std::vector<std::pair<double, double>>& points, uint32_t colour,
                  double widthPixels) override {
        // Written as a negation so that a width that is not a number is refused too.
        if (points.size() < 2 || !(widthPixels > 0)) {
            return;
        }
        setColour(cr_, colour);
        cairo_set_line_width(cr_, widthPixels);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr_, points.front().first, points.front().second);
        for (size_t i = 1; i < points.size(); ++i) {
            cairo_line_to(cr_, points[i].first, points[i].second);
        }
        cairo_stroke(cr_);
    }

    TextExtent measureText(const std::string& utf8, const FontDescription& font) override {
        PangoLayout* layout = makeTextLayout(cr_, utf8, font);
        PangoRectangle logical{};
        // The logical rectangle covers advances and line height, so trailing spaces count; the ink
        // rectangle would leave them out.
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        return TextExtent{logical.width, logical.height};
    }

    void drawText(double x, double y, const std::string& utf8, const FontDescription& font,
                  uint32_t colour) override {
        PangoLayout* layout = makeTextLayout(cr_, utf8, font);
        setColour(cr_, colour);
        // Pango puts the layout's top-left corner at the current point, not its baseline.
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, layout);
        g_object_unref(layout);
    }

    bool encodePng(std::string& png, std::string& error) override {
        // Pending drawing must reach the surface before its pixels are read. The string is emptied
        // because appendBytes only adds; after a failure it may hold part of a file.
        cairo_surface_flush(surface_);
        png.clear();
        const cairo_status_t status =
            cairo_surface_write_to_png_stream(surface_, appendBytes, &png);
        if (status != CAIRO_STATUS_SUCCESS) {
            error = cairo_status_to_string(status);
            return false;
        }
        return true;
    }

  private:
    // Must stay declared before cr_: members are initialised in this order, and the context is
    // created from the surface.
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace

std::unique_ptr<Picture> Picture::create(int32_t width, int32_t height, uint32_t background) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    auto picture = std::make_unique<CairoPicture>(width, height, background);
    if (!picture->usable()) {
        return nullptr;  // e.g. too large for a Cairo surface
    }
    return picture;
}

}  // namespace korvel::veskar::sim
