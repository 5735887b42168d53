// Replays a recorded paint into a PNG picture.
#include "host/host.h"
#include "pango_text.h"

namespace korvel::veskar::sim {

#ifdef VESKAR_HAVE_CAIRO

namespace {

void setColour(cairo_t* cr, int64_t colour) {
    const auto c = static_cast<uint32_t>(colour);
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
}

int64_t argument(const DrawOp& op, size_t i) {
    return i < op.ints.size() ? op.ints[i] : 0;
}

void fillRectangle(cairo_t* cr, const DrawOp& op) {
    const double left = static_cast<double>(argument(op, 0));
    const double top = static_cast<double>(argument(op, 1));
    const double right = static_cast<double>(argument(op, 2));
    const double bottom = static_cast<double>(argument(op, 3));
    if (right <= left || bottom <= top) {
        return;
    }
    setColour(cr, argument(op, 4));
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
}

void drawEllipse(cairo_t* cr, const DrawOp& op) {
    const double left = static_cast<double>(argument(op, 0));
    const double top = static_cast<double>(argument(op, 1));
    const double right = static_cast<double>(argument(op, 2));
    const double bottom = static_cast<double>(argument(op, 3));
    if (right <= left || bottom <= top) {
        return;
    }
    setColour(cr, argument(op, 5));
    cairo_save(cr);
    cairo_translate(cr, (left + right) / 2, (top + bottom) / 2);
    cairo_scale(cr, (right - left) / 2, (bottom - top) / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * G_PI);
    cairo_restore(cr);
    cairo_fill(cr);
}

}  // namespace

bool renderPaintToPng(const std::vector<DrawOp>& ops, int32_t width, int32_t height,
                      uint32_t backgroundColour, const std::string& path) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    setColour(cr, backgroundColour);
    cairo_paint(cr);

    std::string face = "Arial";
    FontDescription font = veskarDefaultFontDescription();
    int64_t textColour = 0;
    for (const DrawOp& op : ops) {
        if (op.name == "fillRectangle") {
            fillRectangle(cr, op);
        } else if (op.name == "drawEllipse") {
            drawEllipse(cr, op);
        } else if (op.name == "selectFont") {
            face = op.text;
            font.size = static_cast<int32_t>(argument(op, 0));
            font.weight = static_cast<int32_t>(argument(op, 1));
            font.italic = static_cast<int32_t>(argument(op, 2));
            font.underline = static_cast<int32_t>(argument(op, 3));
        } else if (op.name == "setTextColour") {
            textColour = argument(op, 0);
        } else if (op.name == "drawTextAt") {
            font.face = face.c_str();
            PangoLayout* layout = makeTextLayout(cr, op.text, font);
            setColour(cr, textColour);
            cairo_move_to(cr, static_cast<double>(argument(op, 0)),
                          static_cast<double>(argument(op, 1)));
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

#else

bool renderPaintToPng(const std::vector<DrawOp>&, int32_t, int32_t, uint32_t, const std::string&) {
    return false;
}

#endif

}  // namespace korvel::veskar::sim
