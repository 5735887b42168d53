// The renderer's only way to draw; keeps the layout away from the host.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel::veskar {

struct TextStyle {
    bool bold = false;
    bool small = false;
};

struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // exclusive
    int32_t bottom = 0;  // exclusive
};

class Canvas {
  public:
    virtual ~Canvas() = default;
    virtual void fillRect(const PixelRect& rect, uint32_t colour) = 0;
    virtual void fillCircle(int32_t centreX, int32_t centreY, int32_t radius, uint32_t colour) = 0;
    virtual void drawText(std::string_view text, int32_t x, int32_t y, TextStyle style,
                          uint32_t colour) = 0;
    virtual void measureText(std::string_view text, TextStyle style, int32_t& width,
                             int32_t& height) = 0;
};

}  // namespace korvel::veskar
