/*
 * Decodes a PNG into rows of 0x00BBGGRR values, so tests can compare pixels directly with the
 * study's colours. One of three readPng bodies is built: WIC on Windows, Cairo where it is
 * available, otherwise a stub that reports failure. Both decoders deliver 0x00RRGGBB once the top
 * byte is masked off, so both swap red and blue before storing. The image is filled in only after
 * decoding has succeeded.
 */
#include "png_image.h"

#if defined(_WIN32)
#include "interface/windows_headers.h"

#include <wincodec.h>
#elif defined(VESKAR_HAVE_CAIRO)
#include <cairo.h>

#include <cstddef>
#include <cstring>
#endif

namespace korvel::veskar::testing {

#if defined(_WIN32)

namespace {

// Owns one COM reference and releases it at the end of the scope. The address of p is handed to
// the creating calls, and p stays null if they are never reached. Do not copy it: both copies
// would release the same reference.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p != nullptr) {
            p->Release();
        }
    }
};

// Converts in two passes, the first only measuring. As the size is passed explicitly, no
// terminator is counted; empty or failed input measures 0 and gives an empty string.
std::wstring wide(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        length);
    return text;
}

}  // namespace

bool readPng(const std::string& utf8Path, PngImage& image) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = false;
    {
        // This inner block makes the COM references go away before CoUninitialize below, which
        // must not run while they are still held.
        Released<IWICImagingFactory> factory;
        Released<IWICBitmapDecoder> decoder;
        Released<IWICBitmapFrameDecode> frame;
        Released<IWICFormatConverter> converter;
        UINT width = 0;
        UINT height = 0;
        const std::wstring path = wide(utf8Path);
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IWICImagingFactory,
                                       reinterpret_cast<void**>(&factory.p))) &&
            SUCCEEDED(factory.p->CreateDecoderFromFilename(
                path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder.p)) &&
            SUCCEEDED(decoder.p->GetFrame(0, &frame.p)) &&
            SUCCEEDED(frame.p->GetSize(&width, &height)) &&
            SUCCEEDED(factory.p->CreateFormatConverter(&converter.p)) &&
            SUCCEEDED(converter.p->Initialize(frame.p, GUID_WICPixelFormat32bppBGR,
                                              WICBitmapDitherTypeNone, nullptr, 0.0,
                                              WICBitmapPaletteTypeCustom))) {
            std::vector<uint32_t> bgrx(static_cast<size_t>(width) * height);
            if (SUCCEEDED(converter.p->CopyPixels(nullptr, width * 4,
                                                  static_cast<UINT>(bgrx.size() * 4),
                                                  reinterpret_cast<BYTE*>(bgrx.data())))) {
                image.width = static_cast<int32_t>(width);
                image.height = static_cast<int32_t>(height);
                image.pixels.resize(bgrx.size());
                for (size_t i = 0; i < bgrx.size(); ++i) {
                    const uint32_t v = bgrx[i] & 0xFFFFFF;  // 0x00RRGGBB
                    // Swaps the outer bytes and keeps green: 0x181C24 becomes 0x241C18.
                    image.pixels[i] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
                }
                ok = true;
            }
        }
    }
    // Only a successful CoInitializeEx may be balanced. It fails, for example, when the thread
    // already uses another threading model.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return ok;
}

#elif defined(VESKAR_HAVE_CAIRO)

bool readPng(const std::string& utf8Path, PngImage& image) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(utf8Path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns an error surface rather than null, and that is destroyed like any other.
        cairo_surface_destroy(surface);
        return false;
    }
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t v;  // 0xAARRGGBB
            // Rows are stride bytes apart, which may be more than width * 4, so the offset is
            // counted in bytes. memcpy reads the native-endian pixel without an aliasing cast.
            std::memcpy(&v, data + static_cast<ptrdiff_t>(y) * stride + x * 4, sizeof v);
            v &= 0xFFFFFF;
            image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                         static_cast<size_t>(x)] =
                ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

#else

bool readPng(const std::string&, PngImage&) {
    return false;
}

#endif

}  // namespace korvel::veskar::testing
