// Replays a recorded paint into a PNG picture.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/host.h"
#include "picture.h"

namespace korvel::veskar::sim {

namespace {

// A missing argument counts as 0, so an operation with too few numbers never reads past the end.
int64_t argument(const DrawOp& op, size_t i) {
    return i < op.ints.size() ? op.ints[i] : 0;
}

double coordinate(const DrawOp& op, size_t i) {
    return static_cast<double>(argument(op, i));
}

// Colours were widened to 64 bits when recorded; the cast takes the low 32 bits back.
uint32_t colourArgument(const DrawOp& op, size_t i) {
    return static_cast<uint32_t>(argument(op, i));
}

bool writeBytes(const std::string& utf8Path, const std::string& bytes, std::string& error) {
    // A char8_t string makes the path be read as UTF-8 on every platform, whatever the system's
    // narrow encoding.
    const std::u8string name(utf8Path.begin(), utf8Path.end());
    // Cleared so that an old error is not reported as this one. Streams need not set errno, hence
    // the general EIO below.
    errno = 0;
    std::ofstream out(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so a full disk may show only here; the stream
    // must be tested afterwards.
    out.close();
    if (!out) {
        error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace

bool picturesAvailable() {
    // Tries a one-pixel picture once and keeps the answer for the life of the process.
    static const bool available = Picture::create(1, 1, 0) != nullptr;
    return available;
}

bool Picture::writePng(const std::string& utf8Path, std::string& error) {
    std::string png;
    // Encoding comes before the file is opened, so a failure here leaves an existing file as it
    // was.
    if (!encodePng(png, error)) {
        return false;
    }
    return writeBytes(utf8Path, png, error);
}

bool encodePaintAsPng(const std::vector<DrawOp>& ops, int32_t width, int32_t height,
                      uint32_t backgroundColour, std::string& png, std::string* error) {
    // The caller may pass no error string. Returning false lets each failure be a single return
    // statement.
    const auto refuse = [error](const std::string& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    };
    if (width <= 0 || height <= 0) {
        return refuse("the picture has no area");
    }
    if (width > kLargestPictureSide || height > kLargestPictureSide) {
        const std::string largest = std::to_string(kLargestPictureSide);
        return refuse("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is too large (at most " + largest + " x " + largest + ")");
    }
    std::unique_ptr<Picture> picture = Picture::create(width, height, backgroundColour);
    if (!picture) {
        // If even a one-pixel picture fails, the build is to blame; otherwise it is this size.
        return refuse(picturesAvailable() ? "a picture of " + std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels cannot be made"
                                          : "this build cannot draw pictures");
    }
    // The drawing state that selectFont and setTextColour change and drawTextAt uses. Until they
    // appear, text is black in the default font's size and weight, with the face Arial.
    std::string face = "Arial";
    FontDescription font = veskarDefaultFontDescription();
    uint32_t textColour = 0;
    // Operations are drawn in order, later ones over earlier ones. Names not handled below, such
    // as selectPen and measureTextExtent, are skipped.
    for (const DrawOp& op : ops) {
        if (op.name == "fillRectangle") {
            picture->fillRectangle(coordinate(op, 0), coordinate(op, 1), coordinate(op, 2),
                                   coordinate(op, 3), colourArgument(op, 4));
        } else if (op.name == "drawEllipse") {
            // The fill description's colour; the pen is the host's and draws no outline here.
            picture->fillEllipse(coordinate(op, 0), coordinate(op, 1), coordinate(op, 2),
                                 coordinate(op, 3), colourArgument(op, 5));
        } else if (op.name == "selectFont") {
            face = op.text;
            font.size = static_cast<int32_t>(argument(op, 0));
            font.weight = static_cast<int32_t>(argument(op, 1));
            font.italic = static_cast<int32_t>(argument(op, 2));
            font.underline = static_cast<int32_t>(argument(op, 3));
        } else if (op.name == "setTextColour") {
            textColour = colourArgument(op, 0);
        } else if (op.name == "drawTextAt") {
            // Set right before use because assigning a new face may move the string's buffer and
            // leave an older pointer dangling.
            font.face = face.c_str();
            picture->drawText(coordinate(op, 0), coordinate(op, 1), op.text, font, textColour);
        }
    }
    std::string reason;
    if (!picture->encodePng(png, reason)) {
        return refuse(reason);
    }
    return true;
}

bool renderPaintToPng(const std::vector<DrawOp>& ops, int32_t width, int32_t height,
                      uint32_t backgroundColour, const std::string& path, std::string* error) {
    std::string png;
    if (!encodePaintAsPng(ops, width, height, backgroundColour, png, error)) {
        return false;
    }
    std::string reason;
    if (!writeBytes(path, png, reason)) {
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    }
    return true;
}

}  // namespace korvel::veskar::sim
