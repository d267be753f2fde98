/*
 * Creates, inspects, reads back and deletes 16-bit-per-pixel GDI DIB sections behind the opaque
 * BitmapHandle. CreateDibSection16 copies caller rows, whose stride is counted in 16-bit samples,
 * into a new section whose rows are padded to a 4-byte pitch. ReadBitmap16 copies a section's bits
 * back out at that same pitch, so its output has the layout of the section's own memory.
 * QueryBitmap reports size and depth for a bitmap handle, and DeleteBitmap releases one.
 */
#include "platform/Bitmap16.h"

#include <cstring>
#include <windows.h>

namespace platform {

namespace {

BITMAPINFOHEADER Header16(std::int32_t width, std::int32_t height, std::int32_t xPpm,
                          std::int32_t yPpm) {
    // A positive height gives a bottom-up DIB, and 16 bits with BI_RGB and no colour masks means
    // 5-5-5 samples.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = xPpm;
    header.biYPelsPerMeter = yPpm;
    return header;
}

// DIB rows are padded to a multiple of 4 bytes: width 3 gives 6 bytes, which round up to 8.
std::size_t Pitch(std::uint32_t width) {
    return (2 * std::size_t{width} + 3) / 4 * 4;
}

} // namespace

BitmapHandle CreateDibSection16(std::uint32_t width, std::uint32_t height, std::int32_t xPpm,
                                std::int32_t yPpm, const std::uint16_t* pixels,
                                std::size_t stride) {
    if (width == 0 || height == 0 || pixels == nullptr)
        return nullptr;
    // The memory DC is needed only to create the section, which stays valid after the DC is
    // deleted below.
    HDC dc = ::CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = Header16(static_cast<LONG>(width), static_cast<LONG>(height), xPpm, yPpm);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::GdiFlush();
    if (dc != nullptr)
        ::DeleteDC(dc);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr)
            ::DeleteObject(bitmap);
        return nullptr;
    }
    // Source row 0 lands in the first stored row, which a bottom-up DIB shows at the bottom; only
    // 2*width bytes are copied per row, so padding bytes keep whatever the section was created
    // with.
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(static_cast<std::uint8_t*>(bits) + row * Pitch(width), pixels + row * stride,
                    2 * std::size_t{width});
    return bitmap;
}

// GetObject fills a BITMAP for any bitmap handle and returns 0 when the handle is not one.
bool QueryBitmap(BitmapHandle bitmap, BitmapFormat& format) {
    BITMAP object{};
    if (bitmap == nullptr ||
        ::GetObjectA(static_cast<HBITMAP>(bitmap), sizeof object, &object) == 0)
        return false;
    format = {object.bmWidth, object.bmHeight, object.bmBitsPixel};
    return true;
}

// The DIB section's own bits, whatever device context the library left it
// selected into; GetDIBits would fail then, and would read the samples as
// 5-5-5 colours, losing bit 15.
bool ReadBitmap16(BitmapHandle bitmap, std::uint32_t width, std::uint32_t height,
                  std::uint16_t* samples) {
    // GetObject returns the full DIBSECTION size only for a DIB section, so device-dependent
    // bitmaps are refused here; width, height and depth must also match what the caller sized
    // samples for.
    DIBSECTION section{};
    if (bitmap == nullptr ||
        ::GetObjectA(static_cast<HBITMAP>(bitmap), sizeof section, &section) != sizeof section ||
        section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 16 ||
        static_cast<std::uint32_t>(section.dsBm.bmWidth) != width ||
        static_cast<std::uint32_t>(section.dsBm.bmHeight) != height ||
        static_cast<std::size_t>(section.dsBm.bmWidthBytes) < 2 * std::size_t{width})
        return false;
    ::GdiFlush();
    const auto* bits = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
    const std::size_t pitch = static_cast<std::size_t>(section.dsBm.bmWidthBytes);
    // Bottom-up rows as stored, unless the section was made top-down.
    const bool topDown = section.dsBmih.biHeight < 0;
    // The caller's buffer must hold height rows of Pitch(width) bytes each, padding included.
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t stored = topDown ? height - 1 - row : row;
        std::memcpy(reinterpret_cast<std::uint8_t*>(samples) + row * Pitch(width),
                    bits + stored * pitch, 2 * std::size_t{width});
    }
    return true;
}

void DeleteBitmap(BitmapHandle bitmap) {
    if (bitmap != nullptr)
        ::DeleteObject(static_cast<HBITMAP>(bitmap));
}

} // namespace platform
