/*
 * Composes a dialog model into a picture and runs its buttons for a window. RenderDialog and
 * SkinnedView share Compose, which draws the background and then each control in creation order.
 * Buttons come from a callback: RenderDialog makes a fresh resting button for each control, while
 * the view passes its own kept buttons. The view finds its model through its window on every call
 * and does nothing once that window is unbound. SyncButtons runs before painting and before most
 * pointer handling, so the buttons, keyed by control id, follow the model; hover, capture and
 * focus hold those ids, and 0 means none.
 */
#include "ui/SkinnedView.h"

#include "platform/Text.h"
#include "platform/render/TextRender.h"
#include "res/ResourceIds.h"
#include "ui/CProgressCtrlST.h"
#include "ui/ControlIds.h"
#include "ui/PictureCache.h"
#include "ui/SkinFonts.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr platform::Rgba kLabelTextColour{255, 255, 255, 255};

// A dialog counts as a message box only when its background is the message-box bitmap.
bool IsMessageBox(const DialogModel& model) { return model.backgroundBitmap == IDB_MSGBOX_BACKGROUND; }

// The main dialog uses one font for all its labels. A message box has separate fonts for its
// caption, its text and everything else.
platform::render::FontSpec LabelFont(const DialogModel& model, int id) {
    if (!IsMessageBox(model)) return DialogControlFont();
    if (id == IDC_BOX_CAPTION) return BoxCaptionFont();
    if (id == IDC_BOX_TEXT) return BoxTextFont();
    return BoxControlFont();
}

// The background at 0, 0 at its own size; a missing picture leaves the window black.
void DrawBackground(const DialogModel& model, platform::Image& out) {
    // The window's size comes from the model, and the fill is opaque black.
    out = platform::Image(model.windowRect.width, model.windowRect.height, platform::Rgba{0, 0, 0, 255});
    const platform::Image& background = CachedPicture(model.backgroundBitmap);
    // Only the overlap is copied, four bytes per pixel, row by row. For example, a 600-pixel-wide
    // background in a 542-wide window copies 2168 bytes per row. A smaller background leaves black
    // on the right and at the bottom.
    int rows = std::min(background.Height(), out.Height());
    size_t bytes = static_cast<size_t>(std::min(background.Width(), out.Width())) * 4;
    for (int y = 0; y < rows; ++y) std::memcpy(out.Row(y), background.Row(y), bytes);
}

void DrawLabel(const DialogModel& model, const UiControl& label, platform::Image& out) {
    // Hidden labels and empty labels draw nothing.
    if (!label.visible || label.text.empty()) return;
    platform::render::TextLayout layout;
    layout.centred = label.centred;
    // The main dialog's labels hold one line each, never wrapped nor cut: a text wider than
    // its label is drawn smaller until it fits.
    if (!IsMessageBox(model)) {
        layout.singleLine = true;
        layout.shrinkToFit = true;
    }
    platform::render::DrawTextInBox(out, {label.rect.x, label.rect.y, label.rect.width, label.rect.height},
                               platform::Utf16ToUtf8(label.text), LabelFont(model, label.id), kLabelTextColour, layout);
}

void DrawProgress(const UiControl& bar, platform::Image& out) {
    if (!bar.visible) return;
    // A new progress control is built and painted for each frame at the bar's rectangle. A fill
    // bitmap id of 0 leaves the control without a bitmap.
    CProgressCtrlST control;
    if (bar.fillBitmap != 0) control.SetBitmap(CachedPicture(bar.fillBitmap));
    control.SetRange(bar.rangeLow, bar.rangeHigh);
    control.SetPos(bar.position);
    control.SetText(platform::Utf16ToUtf8(bar.text));
    control.Paint(out, bar.rect);
}

// Every control in its order of creation; buttons come from buttonFor.
void Compose(const DialogModel& model, const std::function<const CxSkinButton*(const UiControl&)>& buttonFor,
             platform::Image& out) {
    DrawBackground(model, out);
    for (const UiControl& control : model.Controls()) {
        switch (control.kind) {
        case ControlKind::Label: DrawLabel(model, control, out); break;
        case ControlKind::ProgressBar: DrawProgress(control, out); break;
        case ControlKind::Button:
            if (const CxSkinButton* button = buttonFor(control)) button->DrawItem(out);
            break;
        }
    }
}

// Only the place, the enabled flag and the shown flag are copied. The skin is set separately,
// because changing it has its own rule in SyncButtons.
void ApplyModel(const UiControl& control, CxSkinButton& button) {
    button.MoveWindow(control.rect);
    button.EnableWindow(control.enabled);
    button.ShowWindow(control.visible);
}

}  // namespace

void RenderDialog(const DialogModel& model, platform::Image& out) {
    // One button is reused for every button control. It is reset before each one so that no skin
    // or state carries over. The pointer it returns is only drawn before the next call.
    CxSkinButton button;
    Compose(
        model,
        [&button](const UiControl& control) -> const CxSkinButton* {
            button = CxSkinButton();
            button.SetSkin(control.skin);
            ApplyModel(control, button);
            return &button;
        },
        out);
}

SkinnedView::SkinnedView(platform::WindowHandle window) : m_window(window) {}

platform::ViewRect SkinnedView::Placement() const {
    const DialogModel* model = Model();
    if (!model) return {};
    const UiRect& r = model->windowRect;
    return {r.x, r.y, r.width, r.height};
}

// When the model has no title, the caption label's text is used instead.
std::string SkinnedView::Title() const {
    const DialogModel* model = Model();
    if (!model) return {};
    if (!model->title.empty()) return platform::Utf16ToUtf8(model->title);
    return platform::Utf16ToUtf8(model->GetText(IDC_BOX_CAPTION));
}

// out receives a copy of the cached picture. The result is false when the model has no icon id or
// the picture is empty.
bool SkinnedView::Icon(platform::Image& out) const {
    const DialogModel* model = Model();
    if (!model || model->iconId == 0) return false;
    out = CachedPicture(model->iconId);
    return !out.Empty();
}

void SkinnedView::Render(platform::Image& out) {
    const DialogModel* model = Model();
    if (!model) return;
    // The buttons are synced first so that they match the model. A button id missing from the map
    // yields nullptr and is not drawn.
    SyncButtons();
    Compose(
        *model,
        [this](const UiControl& control) -> const CxSkinButton* {
            auto it = m_buttons.find(control.id);
            return it == m_buttons.end() ? nullptr : &it->second.button;
        },
        out);
}

// The region is given in window coordinates, taken from the background's non-white runs, one
// rectangle per run.
std::vector<platform::ViewRect> SkinnedView::Shape() const {
    std::vector<platform::ViewRect> rects;
    const DialogModel* model = Model();
    if (!model) return rects;
    const platform::Image& background = CachedPicture(model->backgroundBitmap);
    if (background.Empty()) {
        // Without its picture the window keeps its whole rectangle.
        rects.push_back({0, 0, model->windowRect.width, model->windowRect.height});
        return rects;
    }
    ShapeRegion shape = ShapeRegion::FromPicture(background);
    rects.reserve(shape.Runs().size());
    for (const UiRect& run : shape.Runs()) rects.push_back({run.x, run.y, run.width, run.height});
    return rects;
}

// This method is const but updates the mutable button map and pointer state. try_emplace makes a
// default entry for an id seen for the first time. Entries are only added or updated here.
void SkinnedView::SyncButtons() const {
    const DialogModel* model = Model();
    if (!model) return;
    for (const UiControl& control : model->Controls()) {
        if (control.kind != ControlKind::Button) continue;
        auto [it, added] = m_buttons.try_emplace(control.id);
        ButtonEntry& entry = it->second;
        // SetSkin is called only for a new button or a changed skin, not on every sync.
        if (added || entry.skin != control.skin) {
            entry.skin = control.skin;
            entry.button.SetSkin(control.skin);
        }
        if (added) {
            // The click handler is set once, when the button is created. It captures the handle
            // and the command by value, so it does not refer back to this view.
            platform::WindowHandle window = m_window;
            uint16_t command = CommandOf(control.id);
            // The click reaches the dialog as its command, after the pointer event is done.
            entry.button.SetClickHandler(
                [window, command] { platform::PostToWindow(window, platform::kMsgCommand, command, 0); });
        }
        ApplyModel(control, entry.button);
        // A button that becomes disabled or hidden loses hover and capture, so later pointer
        // events do not go to it.
        if (!entry.button.IsWindowEnabled() || !entry.button.IsWindowVisible()) {
            if (m_hover == control.id) m_hover = 0;
            if (m_captured == control.id) m_captured = 0;
        }
    }
}

const CxSkinButton* SkinnedView::Button(int id) {
    SyncButtons();
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : &it->second.button;
}

int SkinnedView::ButtonAt(int x, int y) {
    // The map is walked in ascending id order, so where enabled buttons overlap, the lowest id
    // wins.
    for (auto& [id, entry] : m_buttons) {
        const CxSkinButton& b = entry.button;
        if (b.IsWindowEnabled() && b.IsWindowVisible() && b.HitTest(x, y)) return id;
    }
    return 0;
}

bool SkinnedView::IsControlAt(int x, int y) const {
    const DialogModel* model = Model();
    if (!model) return false;
    SyncButtons();
    // Labels let presses through to the window (which drags); buttons take presses inside
    // their shape only; a disabled button lets them through as well.
    for (const UiControl& control : model->Controls()) {
        if (!control.visible) continue;
        const UiRect& r = control.rect;
        bool inRect = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
        if (!inRect) continue;
        // A progress bar takes any press inside its rectangle. The first visible control in
        // creation order that takes the press decides the result.
        if (control.kind == ControlKind::ProgressBar) return true;
        if (control.kind != ControlKind::Button || !control.enabled) continue;
        auto it = m_buttons.find(control.id);
        if (it != m_buttons.end() && it->second.button.HitTest(x, y)) return true;
    }
    return false;
}

bool SkinnedView::PointerMoved(int x, int y) {
    SyncButtons();
    // While a button holds the capture, moves go only to it and the hover does not change.
    if (m_captured) return m_buttons[m_captured].button.OnMouseMove(x, y);
    int over = ButtonAt(x, y);
    bool changed = false;
    // The old hover button is told the pointer left before the new one sees the move. The result
    // is true when any button reports a change.
    if (m_hover && m_hover != over) changed |= m_buttons[m_hover].button.OnMouseLeave();
    m_hover = over;
    if (over) changed |= m_buttons[over].button.OnMouseMove(x, y);
    return changed;
}

bool SkinnedView::PointerLeft() {
    SyncButtons();
    bool changed = false;
    if (m_hover) changed = m_buttons[m_hover].button.OnMouseLeave();
    m_hover = 0;
    return changed;
}

bool SkinnedView::ButtonDown(int x, int y, bool doubleClick) {
    SyncButtons();
    int target = ButtonAt(x, y);
    bool changed = false;
    // Pressing a different button, or empty space, takes the focus from the button that held it. A
    // press outside every button leaves no focus.
    if (m_focused && m_focused != target) changed |= m_buttons[m_focused].button.OnKillFocus();
    if (!target) {
        m_focused = 0;
        return changed;
    }
    CxSkinButton& button = m_buttons[target].button;
    changed |= doubleClick ? button.OnLButtonDblClk(x, y) : button.OnLButtonDown(x, y);
    // The capture is recorded only when the button actually took it.
    if (button.HasCapture()) m_captured = target;
    m_focused = target;
    if (m_hover == target) m_hover = 0;  // the press ended its hover tracking
    return changed;
}

bool SkinnedView::ButtonUp(int x, int y) {
    SyncButtons();
    if (!m_captured) return false;
    int target = m_captured;
    // The capture is cleared before the button sees the release, so a second release without a new
    // press returns false.
    m_captured = 0;
    bool changed = m_buttons[target].button.OnLButtonUp(x, y);
    // The pointer may rest on the button again: it hovers at the next move.
    return changed;
}

// Every button loses focus, along with capture and focus state. The hover is kept.
bool SkinnedView::FocusLost() {
    bool changed = false;
    for (auto& [id, entry] : m_buttons) changed |= entry.button.OnKillFocus();
    m_captured = 0;
    m_focused = 0;
    return changed;
}

std::unique_ptr<platform::WindowView> CreateSkinnedView(platform::WindowHandle window) {
    // Windows with no bound model get no view.
    if (!DialogModel::ForWindow(window)) return nullptr;
    return std::make_unique<SkinnedView>(window);
}
