// Reads a PNG back for checks of the pictures: Cairo natively, WIC on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::veskar::testing {

struct PngImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // row by row, 0x00BBGGRR as the study's colours

    uint32_t at(int32_t x, int32_t y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// False when the file cannot be read as a PNG (or this build draws no pictures).
bool readPng(const std::string& utf8Path, PngImage& image);

}  // namespace korvel::veskar::testing
