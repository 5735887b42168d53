// Text measurement for the paint: the fonts pictures are drawn with, else fixed metrics.
#include <algorithm>
#include <cstring>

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

TextMeasuring& TextMeasuring::operator=(TextMeasurer measurer) {
    measurer_ = std::move(measurer);
    extents_.clear();
    lastPaint_.clear();
    next_ = 0;
    return *this;
}

TextExtent TextMeasuring::operator()(std::string_view text, const FontDescription& font) {
    // A paint of an unchanged panel asks for the same measurements in the same order; each is
    // compared with the one at its place in the last paint before anything is looked up. Most
    // paints repeat the last one, so the comparison is kept to the face's bytes and the text's.
    constexpr size_t kMostInOnePaint = 256;
    const char* face = font.face != nullptr ? font.face : "";
    const size_t place = next_++;
    if (place < lastPaint_.size()) {
        Measured& last = lastPaint_[place];
        if (last.numbers[0] == font.size && last.numbers[1] == font.weight &&
            last.numbers[2] == font.italic && last.numbers[3] == font.underline &&
            last.text == text && std::strcmp(last.face.c_str(), face) == 0) {
            return last.extent;
        }
        last.extent = lookUp(text, font);
        remember(last, text, font);
        return last.extent;
    }
    const TextExtent extent = lookUp(text, font);
    if (place == lastPaint_.size() && place < kMostInOnePaint) {
        Measured& added = lastPaint_.emplace_back();
        remember(added, text, font);
        added.extent = extent;
    }
    return extent;
}

void TextMeasuring::remember(Measured& measured, std::string_view text,
                             const FontDescription& font) {
    measured.face.assign(font.face != nullptr ? font.face : "");
    measured.numbers[0] = font.size;
    measured.numbers[1] = font.weight;
    measured.numbers[2] = font.italic;
    measured.numbers[3] = font.underline;
    measured.text.assign(text);
}

TextExtent TextMeasuring::lookUp(std::string_view text, const FontDescription& font) {
    // Bounds the memory of a long replay whose texts keep changing.
    constexpr size_t kMostExtents = 4096;
    const int32_t numbers[] = {font.size, font.weight, font.italic, font.underline};
    key_.assign(font.face != nullptr ? font.face : "");
    key_.push_back('\0');
    key_.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key_.append(text);
    if (const auto found = extents_.find(key_); found != extents_.end()) {
        return found->second;
    }
    ++measuredCount_;
    const std::string whole(text);
    const TextExtent extent = measurer_ ? measurer_(whole, font) : fixedTextExtent(whole, font);
    if (extents_.size() >= kMostExtents) {
        extents_.clear();
    }
    extents_.emplace(key_, extent);
    return extent;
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
