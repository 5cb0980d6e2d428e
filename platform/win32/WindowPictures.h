#pragma once
// The pictures of a window in the system's own forms: its shape as a region, its icon, and
// its RGBA picture as the rows of a device-independent bitmap. Internal to platform/win32.

#include "platform/WindowView.h"

#include <cstdint>
#include <vector>
#include <windows.h>

namespace platform {
class Image;
}

namespace platform::win32 {

// The region of the one-pixel-high runs of a view's shape (client coordinates); nullptr
// when the system cannot make it. The caller owns it (or hands it to SetWindowRgn).
HRGN RegionFromRuns(const std::vector<ViewRect>& runs);

// An icon of the picture, its transparent pixels left out; nullptr when it cannot be made.
// The caller destroys it (DestroyIcon).
HICON IconFromImage(const platform::Image& image);

// The picture as a top-down 32-bit bitmap: its header and its pixels (blue, green, red, 0).
struct DeviceBitmap {
    BITMAPINFO info{};
    std::vector<uint32_t> pixels;
};
void ToDeviceBitmap(const platform::Image& image, DeviceBitmap& out);

}  // namespace platform::win32
