// Text layout shared by measurement and PNG rendering, so both agree to the pixel.
#pragma once

#ifdef VESKAR_HAVE_CAIRO

#include <pango/pangocairo.h>

#include <string>

#include "study_interface.h"

namespace korvel::veskar::sim {

// A layout for the cairo context holding the text in the font; the caller unrefs it.
PangoLayout* makeTextLayout(cairo_t* cr, const std::string& text, const FontDescription& font);

}  // namespace korvel::veskar::sim

#endif
