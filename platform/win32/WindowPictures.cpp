/*
 * Turns the renderer's RGBA images and shape runs into the system's own objects: a region built
 * from a whole rectangle list in one call, an icon made from a 32-bit section with per-pixel alpha
 * plus a placeholder mask, and a top-down bitmap copied into a buffer the caller keeps. Bgr packs
 * each pixel into the 32-bit word layout both bitmap headers expect, blue in the low byte. The
 * region and icon functions return nullptr on failure and release whatever they had created by
 * then.
 */
#include "platform/win32/WindowPictures.h"

#include "platform/render/Image.h"

#include <algorithm>
#include <cstring>

namespace platform::win32 {
namespace {

BITMAPINFOHEADER TopDownHeader(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A negative height makes the rows top-down, so image row 0 is the first row in memory and
    // rows copy across without flipping.
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    return header;
}

// Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7, with the top byte left zero;
// bytes 0x10, 0x20, 0x30 give 0x00102030.
uint32_t Bgr(const uint8_t* rgba) {
    return static_cast<uint32_t>(rgba[2]) | static_cast<uint32_t>(rgba[1]) << 8 | static_cast<uint32_t>(rgba[0]) << 16;
}

}  // namespace

HRGN RegionFromRuns(const std::vector<ViewRect>& runs) {
    // One region from every rectangle at once: removing the cut-outs one by one from a
    // full rectangle would take a system call per run.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    // With no runs the count is zero and the bounds stay all zero.
    header->nCount = static_cast<DWORD>(runs.size());
    header->nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    RECT bounds{0, 0, 0, 0};
    auto* rects = reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER));
    for (size_t i = 0; i < runs.size(); ++i) {
        const ViewRect& r = runs[i];
        // Width and height become exclusive right and bottom edges: a run at x 5 with width 3 gets
        // right 8.
        RECT rect{r.x, r.y, r.x + r.width, r.y + r.height};
        std::memcpy(&rects[i], &rect, sizeof rect);
        // The first rectangle seeds the bounds, so the all-zero start cannot stretch the bounding
        // box out to the origin.
        if (i == 0) {
            bounds = rect;
        } else {
            bounds.left = std::min(bounds.left, rect.left);
            bounds.top = std::min(bounds.top, rect.top);
            bounds.right = std::max(bounds.right, rect.right);
            bounds.bottom = std::max(bounds.bottom, rect.bottom);
        }
    }
    header->rcBound = bounds;
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

HICON IconFromImage(const platform::Image& image) {
    if (image.Empty()) return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.Width();
    // Top-down again, so index y times width plus x below matches the image's own rows.
    header.bV5Height = -image.Height();
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    // Only the section can exist here, so it alone is deleted.
    if (!colour || !bits) {
        if (colour) DeleteObject(colour);
        return nullptr;
    }
    auto* out = static_cast<uint32_t*>(bits);
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.Row(y);
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * 4;
            // Alpha goes in the top byte, where the alpha mask above expects it.
            out[static_cast<size_t>(y) * image.Width() + x] = Bgr(p) | static_cast<uint32_t>(p[3]) << 24;
        }
    }
    // The alpha of the colour bitmap decides; the mask only has to exist.
    HBITMAP mask = CreateBitmap(image.Width(), image.Height(), 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    // The system copies both bitmaps into the icon, so they are deleted whether or not the icon
    // was made.
    DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return icon;
}

void ToDeviceBitmap(const platform::Image& image, DeviceBitmap& out) {
    out.info = BITMAPINFO{};
    out.info.bmiHeader = TopDownHeader(image.Width(), image.Height());
    // The buffer is resized rather than rebuilt, so a caller reusing one DeviceBitmap keeps its
    // allocation.
    out.pixels.resize(static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()));
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.Row(y);
        uint32_t* dst = out.pixels.data() + static_cast<size_t>(y) * image.Width();
        for (int x = 0; x < image.Width(); ++x) dst[x] = Bgr(row + static_cast<size_t>(x) * 4);
    }
}

}  // namespace platform::win32
