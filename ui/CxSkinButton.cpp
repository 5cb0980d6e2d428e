/*
 * Draws a picture-skinned button and drives its pointer state. SetSkin loads pictures from the
 * cache and cuts the hit shape from the mask. The mouse handlers change the hovering, pressed and
 * capture flags and report whether the look changed, so the caller knows when to redraw.
 * CurrentBitmap picks the picture for those flags, and DrawItem maps it onto the button rectangle
 * through SourcePixel, blending with what lies beneath wherever a mask exists. The click handler
 * runs only from OnLButtonUp.
 */
#include "ui/CxSkinButton.h"

#include "ui/PictureCache.h"

namespace {

// The pixel of picture that lands on pixel x, y of a width x height area under mode.
platform::Rgba SourcePixel(const platform::Image& picture, int mode, int x, int y, int width, int height) {
    // In normal mode a button pixel reads the picture pixel at the same place.
    int sx = x, sy = y;
    if (mode == CxSkinButton::kDrawStretch) {
        // The 64-bit product keeps large sizes from overflowing. Example: x 10 on a 100-wide
        // button over a 50-wide picture reads column 5.
        sx = static_cast<int>(static_cast<int64_t>(x) * picture.Width() / width);
        sy = static_cast<int>(static_cast<int64_t>(y) * picture.Height() / height);
    } else if (mode == CxSkinButton::kDrawTile) {
        sx = x % picture.Width();
        sy = y % picture.Height();
    }
    // Clamping keeps every read inside the picture whatever the mode.
    sx = sx < 0 ? 0 : (sx >= picture.Width() ? picture.Width() - 1 : sx);
    sy = sy < 0 ? 0 : (sy >= picture.Height() ? picture.Height() - 1 : sy);
    return picture.Pixel(sx, sy);
}

void SetIfInside(platform::Image& target, int x, int y, platform::Rgba c) {
    if (target.Contains(x, y)) target.SetPixel(x, y, c);
}

}  // namespace

// Every picture comes from the cache by id. A zero hover or mask id gives an empty picture, and a
// zero disabled id reuses normal. The focus picture, draw mode, border and focus margin are reset
// on every call.
void CxSkinButton::SetSkin(int normal, int pressed, int hover, int disabled, int mask) {
    m_normal = CachedPicture(normal);
    m_pressedBitmap = CachedPicture(pressed);
    m_hover = hover != 0 ? CachedPicture(hover) : platform::Image();
    m_disabled = CachedPicture(disabled != 0 ? disabled : normal);
    m_focusBitmap = platform::Image();
    m_drawMode = kDrawStretch;
    m_border = false;
    m_focusMargin = 0;
    m_mask = mask != 0 ? CachedPicture(mask) : platform::Image();
    // Without a mask the shape stays default, and HitTest accepts the whole rectangle.
    m_shape = m_mask.Empty() ? ShapeRegion() : ShapeRegion::FromPicture(m_mask);
}

void CxSkinButton::EnableWindow(bool enabled) {
    // An unchanged state returns at once. Disabling clears capture, press and hover, so a later
    // enable does not resume a half-done press.
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    if (!enabled) {
        m_capture = false;
        m_buttonDown = false;
        m_pressed = false;
        m_hovering = false;
    }
}

bool CxSkinButton::HitTest(int x, int y) const {
    // Converts to button-local coordinates first, since the shape is in those coordinates.
    int lx = x - m_rect.x, ly = y - m_rect.y;
    if (lx < 0 || ly < 0 || lx >= m_rect.width || ly >= m_rect.height) return false;
    if (m_mask.Empty()) return true;
    // The shape is cut from the mask at its own size, as the window region is.
    return m_shape.Contains(lx, ly);
}

bool CxSkinButton::OnMouseMove(int x, int y) {
    // While a press holds the capture, moves only toggle the pressed look as the pointer leaves or
    // returns, and report true only when it flips.
    if (m_buttonDown && m_capture) {
        bool over = HitTest(x, y);
        if (over == m_pressed) return false;
        m_pressed = over;
        return true;
    }
    // Outside a press only the first move counts. It reports a change only when a hover picture
    // exists, since otherwise the look stays the same.
    if (m_hovering) return false;
    m_hovering = true;
    return !m_hover.Empty();
}

bool CxSkinButton::OnMouseLeave() {
    // Mirrors OnMouseMove: a change is reported only if there was hovering and a hover picture.
    if (!m_hovering) return false;
    m_hovering = false;
    return !m_hover.Empty();
}

bool CxSkinButton::OnLButtonDown(int, int) {
    // A disabled button ignores the press and reports no change.
    if (!m_enabled) return false;
    // The press cancels the hover tracking; the pressed look takes over.
    m_hovering = false;
    m_capture = true;
    m_focus = true;
    m_pressed = true;
    m_buttonDown = true;
    return true;
}

bool CxSkinButton::OnLButtonUp(int x, int y) {
    // Cleared before the capture test, so every release ends the down state.
    m_buttonDown = false;
    if (!m_capture) return false;
    m_capture = false;
    // A click needs the button still shown pressed, that is, the last move left the pointer over
    // it, and the release point on the shape.
    bool click = m_pressed && HitTest(x, y);
    bool changed = m_pressed;
    m_pressed = false;
    // The handler runs after every flag is cleared, so it sees the button unpressed and
    // uncaptured.
    if (click && m_onClick) m_onClick();
    return changed;
}

bool CxSkinButton::OnKillFocus() {
    // Reports the pressed state from before the loss; the focus clears even without a capture.
    bool changed = m_pressed;
    m_focus = false;
    if (m_capture) {
        m_capture = false;
        m_buttonDown = false;
        m_pressed = false;
    }
    return changed;
}

const platform::Image* CxSkinButton::CurrentBitmap() const {
    const platform::Image* chosen = nullptr;
    // Precedence: disabled, then pressed, then the hover picture, then the focus picture, then
    // normal.
    if (!m_enabled) {
        chosen = &m_disabled;
    } else if (m_pressed) {
        chosen = &m_pressedBitmap;
    } else {
        chosen = &m_normal;
        if (m_hovering && !m_hover.Empty())
            chosen = &m_hover;
        else if (m_focus && !m_focusBitmap.Empty())
            chosen = &m_focusBitmap;
    }
    // An empty chosen picture yields nullptr, and DrawItem then fills the face colour.
    return chosen->Empty() ? nullptr : chosen;
}

void CxSkinButton::DrawItem(platform::Image& target) const {
    // A hidden button, or one of zero or negative size, draws nothing.
    if (!m_visible || m_rect.width <= 0 || m_rect.height <= 0) return;
    const platform::Image* bitmap = CurrentBitmap();
    for (int y = 0; y < m_rect.height; ++y) {
        int ty = m_rect.y + y;
        if (ty < 0 || ty >= target.Height()) continue;
        for (int x = 0; x < m_rect.width; ++x) {
            int tx = m_rect.x + x;
            if (tx < 0 || tx >= target.Width()) continue;
            if (!bitmap) {
                target.SetPixel(tx, ty, kButtonFaceColour);
                continue;
            }
            // Copied at its own size, a picture smaller than the button leaves the rest as it was.
            if (m_drawMode == kDrawNormal && (x >= bitmap->Width() || y >= bitmap->Height())) continue;
            platform::Rgba src = SourcePixel(*bitmap, m_drawMode, x, y, m_rect.width, m_rect.height);
            if (m_mask.Empty()) {
                target.SetPixel(tx, ty, src);
                continue;
            }
            // Transparent drawing: (under ^ picture) & mask ^ picture keeps what lies under
            // the button where the mask is white and shows the picture where it is black.
            platform::Rgba m = SourcePixel(m_mask, m_drawMode, x, y, m_rect.width, m_rect.height);
            platform::Rgba under = target.Pixel(tx, ty);
            // Per channel, mask 255 gives ((u ^ s) & 255) ^ s = u, and mask 0 gives 0 ^ s = s.
            // Grey mask values mix bits of both.
            platform::Rgba out{static_cast<uint8_t>(((under.r ^ src.r) & m.r) ^ src.r),
                          static_cast<uint8_t>(((under.g ^ src.g) & m.g) ^ src.g),
                          static_cast<uint8_t>(((under.b ^ src.b) & m.b) ^ src.b), 255};
            target.SetPixel(tx, ty, out);
        }
    }
    const UiRect& r = m_rect;
    if (m_border) {
        // A raised edge, sunken while pressed.
        platform::Rgba light{255, 255, 255, 255}, dark{105, 105, 105, 255};
        // Swapping the two edge colours while pressed turns the raised edge into a sunken one.
        platform::Rgba topLeft = m_pressed ? dark : light, bottomRight = m_pressed ? light : dark;
        for (int x = 0; x < r.width; ++x) {
            SetIfInside(target, r.x + x, r.y, topLeft);
            SetIfInside(target, r.x + x, r.y + r.height - 1, bottomRight);
        }
        for (int y = 0; y < r.height; ++y) {
            SetIfInside(target, r.x, r.y + y, topLeft);
            SetIfInside(target, r.x + r.width - 1, r.y + y, bottomRight);
        }
    }
    // Dots fall on every second pixel, starting at the inset corner; SetIfInside drops any that
    // fall outside the target.
    if (m_focusMargin > 0 && m_focus) {
        // A dotted focus rectangle inset by the margin.
        int x0 = r.x + m_focusMargin, y0 = r.y + m_focusMargin;
        int x1 = r.x + r.width - 1 - m_focusMargin, y1 = r.y + r.height - 1 - m_focusMargin;
        platform::Rgba black{0, 0, 0, 255};
        for (int x = x0; x <= x1; x += 2) {
            SetIfInside(target, x, y0, black);
            SetIfInside(target, x, y1, black);
        }
        for (int y = y0; y <= y1; y += 2) {
            SetIfInside(target, x0, y, black);
            SetIfInside(target, x1, y, black);
        }
    }
}
