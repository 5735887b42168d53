// Text measurement for the paint: the fonts pictures are drawn with, else fixed metrics.
#include <algorithm>

#include "host/host.h"
#include "picture.h"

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

namespace {

// Measured on a small picture of its own per thread, so the panel's layout matches the text
// the picture draws.
TextExtent pictureTextExtent(const std::string& text, const FontDescription& font) {
    thread_local const std::unique_ptr<Picture> picture = Picture::create(1, 1, 0);
    return picture ? picture->measureText(text, font) : fixedTextExtent(text, font);
}

}  // namespace

TextMeasurer defaultTextMeasurer() {
    static const bool canDraw = Picture::create(1, 1, 0) != nullptr;
    if (!canDraw) {
        return fixedTextExtent;
    }
    return pictureTextExtent;
}

}  // namespace korvel::veskar::sim
