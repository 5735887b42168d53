// Pictures drawn with GDI on a DIB section and written as PNG with WIC (Windows).
#include "windows_headers.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "picture.h"

namespace korvel::veskar::sim {

namespace {

// Strict UTF-8 to UTF-16; false when the bytes are not UTF-8.
bool utf8ToUtf16(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) {
        return true;
    }
    // The system call takes the length as an int, so a longer text is refused before the cast.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    const int size = static_cast<int>(text.size());
    // The first call only counts the UTF-16 units, the second fills them in. The explicit size
    // means that no terminator is counted and that null bytes inside the text are kept.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.resize(static_cast<size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                               length) == length;
}

// A text to draw: UTF-8, or else Latin-1 byte by byte, as the Cairo pictures read it.
std::wstring textToUtf16(const std::string& text) {
    std::wstring wide;
    // One invalid byte sends the whole text to the Latin-1 reading, so the two encodings are never
    // mixed within a text. A lone byte 0xE9 becomes U+00E9; the cast through unsigned char keeps a
    // signed char from turning it into 0xFFE9.
    if (!utf8ToUtf16(text, wide)) {
        wide.clear();
        for (const char c : text) {
            wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
        }
    }
    return wide;
}

std::string utf16ToUtf8(const std::wstring& wide) {
    if (wide.empty()) {
        return std::string();
    }
    // Sized without a terminator, as in utf8ToUtf16, so the result holds exactly the converted
    // bytes.
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

// The system's text for an error code, without the line end it comes with.
std::string systemMessage(HRESULT code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast. The buffer must go back through LocalFree.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = utf16ToUtf8(std::wstring(buffer, length));
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    // A code without a system text is shown as a number, such as "error 0x80004005", so callers
    // always get a reason that is not empty.
    if (text.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        text = std::string("error ") + hex;
    }
    return text;
}

// Rounds a coordinate to a whole pixel; in the default rounding mode halves go to the even number,
// 2.5 to 2 and 3.5 to 4. The clamp keeps huge values within int, where the cast would otherwise be
// undefined.
int pixel(double coordinate) {
    const double rounded = std::nearbyint(coordinate);
    return static_cast<int>(std::clamp(rounded, -1.0e8, 1.0e8));
}

// Releases a COM interface at the end of a scope.
template <typename T>
struct ComPointer {
    T* p = nullptr;
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (p != nullptr) {
            p->Release();
        }
    }
    // For calls that store a new interface. What the pointer held before is not released, so pass
    // it only while it is still null.
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// COM for this thread for one write; left as it was found.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        // S_FALSE, for a thread where COM was already running in this mode, also counts as success
        // and needs its own CoUninitialize. RPC_E_CHANGED_MODE is a failure that added nothing, so
        // nothing is undone for it.
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // Already set up by someone else in another mode is fine too.
    bool ready() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

// What decides whether the selected font can be used again. The comparison covers every field, so
// a field added here takes part by itself.
struct FontKey {
    std::wstring face;
    int32_t size = 0;
    int32_t weight = 0;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontKey&) const = default;
};

// The encoded bytes, from the start of the memory stream to its end.
bool streamBytes(IStream* stream, std::string& png, std::string& error) {
    STATSTG size{};
    HGLOBAL memory = nullptr;
    // The stream's own size is needed because the memory block behind it can be larger than what
    // was written.
    HRESULT result = stream->Stat(&size, STATFLAG_NONAME);
    if (SUCCEEDED(result)) {
        result = GetHGlobalFromStream(stream, &memory);
    }
    if (FAILED(result)) {
        error = systemMessage(result);
        return false;
    }
    const void* bytes = GlobalLock(memory);
    if (bytes == nullptr) {
        error = systemMessage(HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    // Copied while the block is locked; the handle still belongs to the stream and is not freed
    // here.
    png.assign(static_cast<const char*>(bytes), static_cast<size_t>(size.cbSize.QuadPart));
    GlobalUnlock(memory);
    return true;
}

// Owns a device context, the bitmap selected into it and at most one font. Drawing goes through
// the context, while encoding reads the bitmap's memory directly through bits_. Construction can
// fail part way, so usable has to be checked before anything is drawn.
class GdiPicture final : public Picture {
  public:
    GdiPicture(int32_t width, int32_t height) : Picture(width, height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint8_t*>(bits);
        if (dc_ != nullptr && bitmap_ != nullptr) {
            // The context's first bitmap is kept for the destructor to put back. The text settings
            // made here hold for the picture's life: glyphs leave the background showing, and
            // positions mean the top-left corner.
            oldBitmap_ = SelectObject(dc_, bitmap_);
            SetBkMode(dc_, TRANSPARENT);
            SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
        }
    }

    ~GdiPicture() override {
        // An object must not be deleted while a context has it selected, so the original font and
        // bitmap go back in first. Only then are the context, the font and the bitmap deleted.
        if (dc_ != nullptr) {
            if (oldFont_ != nullptr) {
                SelectObject(dc_, oldFont_);
            }
            if (oldBitmap_ != nullptr) {
                SelectObject(dc_, oldBitmap_);
            }
            DeleteDC(dc_);
        }
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
        if (bitmap_ != nullptr) {
            DeleteObject(bitmap_);
        }
    }

    bool usable() const { return dc_ != nullptr && bitmap_ != nullptr && bits_ != nullptr; }

    void fillRectangle(double left, double top, double right, double bottom,
                       uint32_t colour) override {
        // The edges are rounded before the test, so a box that is thinner than a pixel may vanish:
        // 10.1 to 10.4 becomes 10 to 10 and draws nothing.
        const RECT box{pixel(left), pixel(top), pixel(right), pixel(bottom)};
        if (box.right <= box.left || box.bottom <= box.top) {
            return;
        }
        // The mask clears the top byte, which in a GDI colour would select another way of reading
        // the value. The order of blue, green and red is already GDI's.
        HBRUSH brush = CreateSolidBrush(colour & 0xFFFFFF);
        FillRect(dc_, &box, brush);
        DeleteObject(brush);
        // GDI may hold drawing calls back in a batch. Flushing makes the pixels in bits_ current
        // for code that reads them directly.
        GdiFlush();
    }

    void fillEllipse(double left, double top, double right, double bottom,
                     uint32_t colour) override {
        const int l = pixel(left), t = pixel(top), r = pixel(right), b = pixel(bottom);
        if (r <= l || b <= t) {
            return;
        }
        // Outline and fill in one colour: the dot covers its box, right and bottom exclusive.
        HPEN pen = CreatePen(PS_SOLID, 1, colour & 0xFFFFFF);
        HBRUSH brush = CreateSolidBrush(colour & 0xFFFFFF);
        HGDIOBJ oldPen = SelectObject(dc_, pen);
        HGDIOBJ oldBrush = SelectObject(dc_, brush);
        Ellipse(dc_, l, t, r, b);
        // The old brush and pen return to the context before the new ones are deleted, since a
        // selected object must not be deleted.
        SelectObject(dc_, oldBrush);
        SelectObject(dc_, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
        GdiFlush();
    }

    void line(double x1, double y1, double x2, double y2, uint32_t colour,
              double widthPixels) override {
        polyline({{x1, y1}, {x2, y2}}, colour, widthPixels);
    }

    void polyline(const std::vector<std::pair<double, double>>& points, uint32_t colour,
                  double widthPixels) override {
        // Written as a negated comparison so that a NaN width is refused along with zero and
        // negative ones. The last test keeps the point count within the int that Polyline takes.
        if (points.size() < 2 || !(widthPixels > 0) || points.size() > INT32_MAX) {
            return;
        }
        std::vector<POINT> corners;
        corners.reserve(points.size());
        for (const auto& [x, y] : points) {
            corners.push_back(POINT{pixel(x), pixel(y)});
        }
        LOGBRUSH fill{BS_SOLID, colour & 0xFFFFFF, 0};
        // A thin line still shows: a width of 0.3 rounds to 0 and is raised to 1.
        const auto width = static_cast<DWORD>(std::max(1, pixel(widthPixels)));
        // A geometric pen gives control over ends and corners: flat ends stop at the first and
        // last point instead of running half a width past them, and corners are rounded.
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_ROUND, width,
                                &fill, 0, nullptr);
        HGDIOBJ oldPen = SelectObject(dc_, pen);
        Polyline(dc_, corners.data(), static_cast<int>(corners.size()));
        SelectObject(dc_, oldPen);
        DeleteObject(pen);
        GdiFlush();
    }

    TextExtent measureText(const std::string& utf8, const FontDescription& font) override {
        // Must come before both branches, as each measures with whatever font the context holds.
        selectFont(font);
        const std::wstring wide = textToUtf16(utf8);
        SIZE size{};
        if (wide.empty()) {
            // The line height of the font, as a layout of no text has.
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc_, &metrics);
            return TextExtent{0, static_cast<int32_t>(metrics.tmHeight)};
        }
        GetTextExtentPoint32W(dc_, wide.data(), static_cast<int>(wide.size()), &size);
        return TextExtent{static_cast<int32_t>(size.cx), static_cast<int32_t>(size.cy)};
    }

    void drawText(double x, double y, const std::string& utf8, const FontDescription& font,
                  uint32_t colour) override {
        const std::wstring wide = textToUtf16(utf8);
        if (wide.empty()) {
            return;
        }
        // Uses the same font choice and text conversion as measureText, so a measured extent fits
        // what is drawn here.
        selectFont(font);
        SetTextColor(dc_, colour & 0xFFFFFF);
        ExtTextOutW(dc_, pixel(x), pixel(y), 0, nullptr, wide.data(),
                    static_cast<UINT>(wide.size()), nullptr);
        GdiFlush();
    }

    // The DIB's rows are blue, green, red and an unused byte; the PNG gets the first three, in
    // rows of rowBytes.
    std::vector<BYTE> pixelRows(size_t rowBytes) const {
        // The vector starts zeroed, so the padding at the end of each row stays zero.
        std::vector<BYTE> rows(rowBytes * static_cast<size_t>(height()));
        for (int32_t y = 0; y < height(); ++y) {
            // Rows are stored top-down because of the negative height, so y counts from the top
            // here as in the PNG. The size_t cast makes the offset arithmetic wide enough for
            // large pictures.
            const uint8_t* from = bits_ + static_cast<size_t>(y) * width() * 4;
            BYTE* to = rows.data() + static_cast<size_t>(y) * rowBytes;
            for (int32_t x = 0; x < width(); ++x) {
                std::memcpy(to + x * 3, from + x * 4, 3);
            }
        }
        return rows;
    }

    // Encodes into a memory stream and then copies the stream's bytes out. The picture itself is
    // not changed, so it can be drawn on further and encoded again.
    bool encodePng(std::string& png, std::string& error) override {
        // Declared before the interface pointers so that it is destroyed after them: they must be
        // released while COM is still running on this thread.
        const ComScope com;
        if (!com.ready()) {
            error = systemMessage(com.result());
            return false;
        }
        HRESULT result = S_OK;
        // Keeps the code of the latest call. The chains below stop at the first failure, so result
        // then holds the code that explains it.
        const auto failed = [&](HRESULT r) {
            result = r;
            return FAILED(r);
        };
        ComPointer<IWICImagingFactory> factory;
        ComPointer<IStream> stream;
        ComPointer<IWICBitmapEncoder> encoder;
        ComPointer<IWICBitmapFrameEncode> frame;
        ComPointer<IPropertyBag2> options;
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        // Each step needs the one before it. The stream is created to free its memory on its last
        // release, which is why the bytes are copied out before this method returns.
        if (failed(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.out()))) ||
            failed(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
            failed(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
            failed(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
            failed(encoder->CreateNewFrame(frame.out(), options.out())) ||
            failed(frame->Initialize(options.p)) ||
            failed(frame->SetSize(static_cast<UINT>(width()), static_cast<UINT>(height()))) ||
            failed(frame->SetPixelFormat(&format))) {
            error = systemMessage(result);
            return false;
        }
        // SetPixelFormat may replace the requested format with one the encoder supports. The rows
        // are laid out as 24-bit blue, green, red, so any other format would misread them.
        if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
            error = "the PNG encoder does not take 24-bit pixels";
            return false;
        }
        GdiFlush();
        // Rounds the row up to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, a
        // width of 4 needs 12 and keeps 12.
        const size_t rowBytes = (static_cast<size_t>(width()) * 3 + 3) & ~size_t{3};
        std::vector<BYTE> rows = pixelRows(rowBytes);
        // The frame is committed before the encoder; until both are done the stream does not hold
        // a finished PNG.
        if (failed(frame->WritePixels(static_cast<UINT>(height()), static_cast<UINT>(rowBytes),
                                      static_cast<UINT>(rows.size()), rows.data())) ||
            failed(frame->Commit()) || failed(encoder->Commit())) {
            error = systemMessage(result);
            return false;
        }
        return streamBytes(stream.p, png, error);
    }

  private:
    // Makes the font current in the context, creating it only when it differs from the last one.
    // Runs of text in one font therefore cost a comparison each.
    void selectFont(const FontDescription& font) {
        FontKey key;
        const std::string face = font.face != nullptr ? font.face : "";
        key.face = textToUtf16(face);
        key.size = font.size;
        key.weight = font.weight;
        key.italic = font.italic != 0;
        key.underline = font.underline != 0;
        if (font_ != nullptr && key == fontKey_) {
            return;
        }
        LOGFONTW description{};
        // Points at 96 dpi as the character height, as the Cairo pictures lay text out.
        description.lfHeight = -MulDiv(std::max(font.size, 1), 96, 72);
        description.lfWeight = std::clamp(font.weight, 1, 1000);
        description.lfItalic = key.italic ? TRUE : FALSE;
        description.lfUnderline = key.underline ? TRUE : FALSE;
        description.lfCharSet = DEFAULT_CHARSET;
        description.lfOutPrecision = OUT_TT_PRECIS;
        description.lfQuality = ANTIALIASED_QUALITY;
        description.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
        // Cut to one unit less than the array, whose zeroed end then serves as the terminator.
        const std::wstring faceName = key.face.substr(0, LF_FACESIZE - 1);
        std::copy(faceName.begin(), faceName.end(), description.lfFaceName);
        HFONT created = CreateFontIndirectW(&description);
        // The font selected before stays in use, and fontKey_ still describes it, so the next call
        // with this description tries again.
        if (created == nullptr) {
            return;
        }
        // The new font is selected first, which frees the earlier one to be deleted. Only the
        // first swap yields the context's original font, and that is the one kept for the
        // destructor.
        HGDIOBJ previous = SelectObject(dc_, created);
        if (oldFont_ == nullptr) {
            oldFont_ = previous;
        }
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
        font_ = created;
        fontKey_ = std::move(key);
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    // Points into bitmap_'s memory: four bytes per pixel, valid only as long as the bitmap exists,
    // and not freed separately.
    uint8_t* bits_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    // Describes font_, and means something only while font_ is not null.
    FontKey fontKey_;
};

}  // namespace

std::unique_ptr<Picture> Picture::create(int32_t width, int32_t height, uint32_t background) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    // A constructor cannot return a failure, so the picture is built first and then asked whether
    // it has its context, bitmap and pixels. One that falls short is destroyed here, which frees
    // whatever part was made.
    auto picture = std::make_unique<GdiPicture>(width, height);
    if (!picture->usable()) {
        return nullptr;  // too large for a DIB section, or no GDI
    }
    picture->fillRectangle(0, 0, width, height, background);
    return picture;
}

}  // namespace korvel::veskar::sim
