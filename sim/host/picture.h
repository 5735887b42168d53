// A picture the simulator draws itself (the replayed panel, day charts) and writes as PNG.
// One implementation is chosen at build time: Cairo and Pango, or GDI and WIC on Windows; a
// build with neither cannot draw and create returns null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "study_interface.h"

namespace korvel::veskar::sim {

class Picture {
  public:
    // A width x height picture filled with the background colour; null when this build cannot
    // draw or the size is not positive. Colours are 0x00BBGGRR, as the study's.
    static std::unique_ptr<Picture> create(int32_t width, int32_t height, uint32_t background);

    virtual ~Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Right and bottom are exclusive, as in the host's fillRectangle; an empty box draws nothing.
    virtual void fillRectangle(double left, double top, double right, double bottom,
                               uint32_t colour) = 0;
    // The ellipse inscribed in the box, filled.
    virtual void fillEllipse(double left, double top, double right, double bottom,
                             uint32_t colour) = 0;
    virtual void line(double x1, double y1, double x2, double y2, uint32_t colour,
                      double widthPixels) = 0;
    virtual void polyline(const std::vector<std::pair<double, double>>& points, uint32_t colour,
                          double widthPixels) = 0;

    // Texts are UTF-8; bytes that are not UTF-8 are read as Latin-1, as the host's texts may be.
    virtual TextExtent measureText(const std::string& utf8, const FontDescription& font) = 0;
    // (x, y) is the text's top-left corner.
    virtual void drawText(double x, double y, const std::string& utf8, const FontDescription& font,
                          uint32_t colour) = 0;

    // The picture as the bytes of a PNG file; false with the reason when it cannot be encoded.
    virtual bool encodePng(std::string& png, std::string& error) = 0;
    // Writes the picture to a PNG file; false with the system's reason when it cannot.
    bool writePng(const std::string& utf8Path, std::string& error);

  protected:
    Picture(int32_t width, int32_t height) : width_(width), height_(height) {}

  private:
    int32_t width_;
    int32_t height_;
};

}  // namespace korvel::veskar::sim
