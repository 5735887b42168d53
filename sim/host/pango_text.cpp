// Pango layouts at 96 dpi with fixed font options, so measurements stay stable across runs.
#include "pango_text.h"

#ifdef VESKAR_HAVE_CAIRO

#include <algorithm>

namespace korvel::veskar::sim {

namespace {

// The texts are 8-bit; anything that is not UTF-8 is read as Latin-1.
std::string toUtf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text;
    }
    std::string out;
    for (const char c : text) {
        // char may be signed, so the byte is made unsigned before it is compared and shifted.
        // Latin-1 values equal Unicode code points, and those from 0x80 need two bytes: 0xE9
        // becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The panel's face is not installed here; pin its stand-in so layouts do not drift.
std::string familyOf(const char* face) {
    const std::string name = face != nullptr ? face : "";
    if (name.empty() || name == "Segoe UI") {
        return "DejaVu Sans";
    }
    return name;
}

}  // namespace

PangoLayout* makeTextLayout(cairo_t* cr, const std::string& text, const FontDescription& font) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    // Fixes how points become pixels: 12 points give 12 * 96 / 72 = 16 pixels.
    pango_cairo_context_set_resolution(context, 96.0);
    cairo_font_options_t* options = cairo_font_options_create();
    // With hinting off, glyph shapes and advances are not rounded to the pixel grid.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // The context was changed after the layout was made from it, so the layout must be told to
    // drop anything computed from the old settings.
    pango_layout_context_changed(layout);

    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, familyOf(font.face).c_str());
    // Pango counts in 1/1024 of a point, so size 9 becomes 9216. Zero and negative sizes are
    // raised to 1.
    pango_font_description_set_size(description, std::max(font.size, 1) * PANGO_SCALE);
    // A weight of 0 is raised to 100, the lowest passed on.
    pango_font_description_set_weight(description,
                                      static_cast<PangoWeight>(std::clamp(font.weight, 100, 1000)));
    pango_font_description_set_style(description,
                                     font.italic != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    // Underlining is a text attribute, not part of a font description. The list owns the
    // attribute, and the layout keeps its own reference to the list, so ours is dropped.
    if (font.underline != 0) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    const std::string utf8 = toUtf8(text);
    // The layout copies the text, so the local string may go.
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

}  // namespace korvel::veskar::sim

#endif
