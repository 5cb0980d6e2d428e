/*
 * Paints a progress bar into an image and keeps its range, position and step. SetRange, SetPos,
 * SetStep and StepIt hold the numbers, and Percent turns them into a percent. FilledRect turns
 * that percent into the done rectangle. Paint tiles the fill picture over that rectangle on a dark
 * background, or hands over to PaintPlain, which fills it green, when no picture is set.
 * OnDrawText is called last on the picture path only.
 */
#include "ui/CProgressCtrlST.h"

#include "platform/render/TextRender.h"
#include "ui/SkinFonts.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Clips r to the target before writing, so a rectangle partly or wholly outside it, or with zero
// or negative size, writes nothing out of range.
void FillRect(platform::Image& target, const UiRect& r, platform::Rgba c) {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.width, target.Width()), y1 = std::min(r.y + r.height, target.Height());
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) target.SetPixel(x, y, c);
    }
}

// Each edge is a one-pixel fill, so the corners are written twice.
void FrameRect(platform::Image& target, const UiRect& r, platform::Rgba c) {
    FillRect(target, {r.x, r.y, r.width, 1}, c);
    FillRect(target, {r.x, r.y + r.height - 1, r.width, 1}, c);
    FillRect(target, {r.x, r.y, 1, r.height}, c);
    FillRect(target, {r.x + r.width - 1, r.y, 1, r.height}, c);
}

// One pixel off each side, the width of a frame; a 2-pixel rectangle becomes 0 wide.
UiRect Deflate(const UiRect& r) { return UiRect{r.x + 1, r.y + 1, r.width - 2, r.height - 2}; }

}  // namespace

// The old picture is released and the sizes zeroed first, so a failed call leaves no fill. On
// success both sizes are non-zero, which the modulo in Paint relies on.
int CProgressCtrlST::SetBitmap(platform::Image bitmap) {
    m_bitmap = platform::Image();
    m_fillWidth = m_fillHeight = 0;
    if (bitmap.Empty()) return 1;
    m_fillWidth = bitmap.Width();
    m_fillHeight = bitmap.Height();
    m_bitmap = std::move(bitmap);
    return 0;
}

void CProgressCtrlST::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // A range of 0 is raised to 1 so Percent never divides by zero; SetRange(5, 5) gives range 1.
    m_range = std::abs(upper - lower);
    if (m_range == 0) m_range = 1;
}

int CProgressCtrlST::SetPos(int p) {
    int previous = m_position;
    // Taking min and max of the bounds lets a reversed range clamp too: SetRange(100, 0) then
    // SetPos(150) stores 100.
    m_position = std::clamp(p, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    return previous;
}

int CProgressCtrlST::SetStep(int step) { return std::exchange(m_step, step); }

int CProgressCtrlST::StepIt() {
    int previous = m_position;
    // Only the upper bound limits a step, so a negative step can carry the position below lower.
    m_position = std::min(m_position + m_step, m_upper);
    return previous;
}

int CProgressCtrlST::Percent() const {
    // Example: range 0..200 at position 50 gives (0 + 50) * (100.0 / 200) = 25.
    return static_cast<int>((std::abs(m_lower) + m_position) * (100.0 / m_range));
}

UiRect CProgressCtrlST::FilledRect(const UiRect& inner, int percent, bool vertical) {
    if (!vertical) {
        // Example: inner width 200 at 50 percent gives 100 pixels. At 100 percent the width equals
        // the inner width and is kept. At 150 percent it is 300, over 200, so it becomes 199.
        int width = static_cast<int>(static_cast<float>(inner.width) / 100.0f * static_cast<float>(percent));
        if (width > inner.width) width = inner.width - 1;
        return UiRect{inner.x, inner.y, std::max(width, 0), inner.height};
    }
    int height = static_cast<int>(static_cast<float>(inner.height) / 100.0f * static_cast<float>(percent));
    if (height > inner.height) height = inner.height - 1;
    height = std::max(height, 0);
    // A vertical part grows from the bottom: inner height 80 at 25 percent gives height 20,
    // starting 60 rows down.
    return UiRect{inner.x, inner.y + inner.height - height, inner.width, height};
}

void CProgressCtrlST::Paint(platform::Image& target, const UiRect& client) {
    // With no fill picture the plain look is drawn and OnDrawText is not called.
    if (m_bitmap.Empty()) {
        PaintPlain(target, client);
        return;
    }
    FillRect(target, client, kProgressBackground);
    UiRect inner = client;
    if (m_border) {
        FrameRect(target, inner, platform::Rgba{0, 0, 0, 255});
        inner = Deflate(inner);
    }
    // One more pixel of gap inside the frame, or inside the client when there is no border. A
    // 100-wide client with a border therefore leaves 96 pixels for the done part.
    inner = Deflate(inner);
    int percent = Percent();
    UiRect filled = FilledRect(inner, percent, m_vertical);

    // The fill picture tiled from the done part's top-left corner, the last tiles cut.
    for (int y = 0; y < filled.height; ++y) {
        int ty = filled.y + y;
        if (ty < 0 || ty >= target.Height()) continue;
        // Picture rows and columns wrap by its own size. Pixels are four bytes each; three are
        // copied and alpha is forced opaque.
        const uint8_t* src = m_bitmap.Row(y % m_fillHeight);
        uint8_t* dst = target.Row(ty);
        for (int x = 0; x < filled.width; ++x) {
            int tx = filled.x + x;
            if (tx < 0 || tx >= target.Width()) continue;
            const uint8_t* s = src + static_cast<size_t>(x % m_fillWidth) * 4;
            uint8_t* d = dst + static_cast<size_t>(tx) * 4;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }

    // The text is centred in white over the whole client rectangle, frame included.
    if (!m_text.empty()) {
        platform::render::DrawTextInBox(target, {client.x, client.y, client.width, client.height}, m_text,
                                   DialogControlFont(), platform::Rgba{255, 255, 255, 255}, {true, true});
    }
    OnDrawText(target, percent, client, filled, m_vertical);
}

void CProgressCtrlST::OnDrawText(platform::Image&, int, const UiRect&, const UiRect&, bool) {}

void CProgressCtrlST::PaintPlain(platform::Image& target, const UiRect& client) const {
    // The look of a plain progress bar: a light trough in a grey frame, a green done part.
    FillRect(target, client, platform::Rgba{230, 230, 230, 255});
    FrameRect(target, client, platform::Rgba{188, 188, 188, 255});
    UiRect inner = Deflate(client);
    // Only this path clamps the percent to 0..100 before measuring the done part.
    UiRect filled = FilledRect(inner, std::clamp(Percent(), 0, 100), m_vertical);
    FillRect(target, filled, platform::Rgba{6, 176, 37, 255});
}
