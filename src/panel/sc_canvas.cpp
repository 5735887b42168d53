#include <cstddef>
#include <cstring>
#include <string_view>

#include "interface/study_interface.h"
#include "panel/canvas.h"
#include "panel/render_panel.h"
#include "platform/env.h"
#include "settings/host_door.h"

namespace korvel::veskar {

namespace {

constexpr std::string_view kFontFace = "Segoe UI";

// A NUL-terminated copy on the process heap, released when it goes out of scope.
class HeapText {
  public:
    explicit HeapText(std::string_view text)
        : text_(copyTextToHeap(text.data(), text.size())), capacity_(text.size()) {}
    ~HeapText() { release(); }
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    const char* get() const { return text_; }

    // Holds the text instead, in the same block when it fits.
    void assign(std::string_view text) {
        // The capacity excludes the terminator, since the block has one byte more. With capacity
        // 12, a text of 5 fills bytes 0 to 4, puts the NUL at 5 and leaves the capacity at 12 for
        // later texts. After a failed allocation the pointer is null, so the stale capacity is not
        // used and a new block is tried.
        if (text_ != nullptr && text.size() <= capacity_) {
            std::memcpy(text_, text.data(), text.size());
            text_[text.size()] = '\0';
            return;
        }
        release();
        text_ = copyTextToHeap(text.data(), text.size());
        capacity_ = text.size();
    }

  private:
    void release() {
        if (text_ != nullptr) {
            releaseHeapText(text_);
            text_ = nullptr;
        }
    }
    char* text_;
    size_t capacity_;
};

// The Canvas over the host's drawing operations; lives for one paint. The font face and the
// copy a measurement hands over are heap texts kept for the whole paint; a drawn text gets a
// heap copy of its own, released after the drawing.
class ScCanvas final : public Canvas {
  public:
    ScCanvas(HostDoor host, int32_t textSize)
        : host_(host), textSize_(textSize), face_(kFontFace), measured_(std::string_view()) {}

    void fillRect(const PixelRect& rect, uint32_t colour) override {
        host_.fillRectangle(rect.left, rect.top, rect.right, rect.bottom, colour);
    }

    void fillCircle(int32_t centreX, int32_t centreY, int32_t radius, uint32_t colour) override {
        const PenDescription pen{5, 0, 1};
        const FillDescription fill{1, colour, 0};
        host_.selectPen(pen);
        host_.drawEllipse(centreX - radius, centreY - radius, centreX + radius + 1,
                          centreY + radius + 1, fill);
        host_.restorePenAndBrush();
    }

    void drawText(std::string_view text, int32_t x, int32_t y, TextStyle style,
                  uint32_t colour) override {
        const HeapText copy(text);
        if (face_.get() == nullptr || copy.get() == nullptr) {
            return;
        }
        const FontDescription font = fontFor(style, face_.get());
        host_.selectFont(font);
        host_.setTextColour(colour);
        host_.setBackgroundMode(1);
        host_.setTextAlignment(0);
        host_.drawTextAt(copy.get(), x, y);
    }

    void measureText(std::string_view text, TextStyle style, int32_t& width,
                     int32_t& height) override {
        width = 0;
        height = 0;
        measured_.assign(text);
        if (face_.get() == nullptr || measured_.get() == nullptr) {
            return;
        }
        const FontDescription font = fontFor(style, face_.get());
        const TextExtent extent = host_.measureTextExtent(measured_.get(), font);
        width = extent.width;
        height = extent.height;
    }

  private:
    FontDescription fontFor(TextStyle style, const char* face) const {
        FontDescription font = veskarDefaultFontDescription();
        // Only the pointer is stored, so the face text must outlive the description.
        font.face = face;
        font.size = fontSizeFor(textSize_, style.small);
        font.weight = style.bold ? 600 : 400;
        return font;
    }

    HostDoor host_;
    int32_t textSize_;
    HeapText face_;
    HeapText measured_;
};

}  // namespace

void renderPanelOnHost(HostDoor host, const PanelModel& panel, const PanelStyle& style,
                       const PixelRect& area, PanelCorner corner) {
    ScCanvas canvas(host, style.textSize);
    renderPanel(canvas, panel, style, area, corner);
}

}  // namespace korvel::veskar
