/*
 * Builds and runs the launcher's main dialog on top of a DialogModel. DoModal creates the window,
 * binds the model to it, builds the controls and starts the work through OnInitDialog, hands the
 * front-end hooks for start, close and end, then runs the modal loop. When the loop ends, it runs
 * the end hook, unbinds the model, destroys the window and ends the work, in that order.
 * WindowProc offers every message to the work's handler first, then to commands, timers and close.
 * As the model's observer, the dialog forwards label text, progress, button state and repaints to
 * the front-end.
 */
#include "ui/CDAVureruvoDlg.h"

#include "common/Settings.h"
#include "common/UiTexts.h"
#include "platform/Process.h"
#include "platform/ProcessInfo.h"
#include "platform/Text.h"
#include "res/Resources.h"
#include "ui/ControlIds.h"
#include "ui/DialogEndHook.h"
#include "ui/UiFrontend.h"
#include "ui/VXMsgBox.h"
#include "ui/WebLinks.h"

using platform::LParam;
using platform::LResult;
using platform::WParam;

namespace {

// Window size used only when the background picture is missing.
constexpr int kDialogWidth = 1280;
constexpr int kDialogHeight = 720;

// The labels and the progress bar with their places (client pixels).
struct PlacedControl {
    int id;
    ControlKind kind;
    UiRect rect;
};
// Each rect is x, y, width, height in client pixels: the progress bar, for example, starts at
// (126, 635) and is 832 wide and 12 high.
constexpr PlacedControl kPlacedControls[] = {
    {IDC_STATIC_VERSION, ControlKind::Label, {130, 615, 70, 20}},
    {IDC_STATIC_VERSION_VALUE, ControlKind::Label, {230, 615, 170, 20}},
    {IDC_STATIC_LATEST, ControlKind::Label, {720, 615, 90, 20}},
    {IDC_STATIC_LATEST_VALUE, ControlKind::Label, {830, 615, 90, 20}},
    {IDC_PROGRESS, ControlKind::ProgressBar, {126, 635, 832, 12}},
    {IDC_STATIC_STATUS, ControlKind::Label, {130, 655, 500, 20}},
    {IDC_STATIC_PROGRESS, ControlKind::Label, {720, 655, 90, 20}},
    {IDC_STATIC_PERCENT, ControlKind::Label, {830, 655, 150, 20}},
    {IDC_STATIC_DETAIL, ControlKind::Label, {130, 680, 90, 20}},
    {IDC_STATIC_DETAIL_VALUE, ControlKind::Label, {230, 680, 170, 30}},
    {IDC_STATIC_SPEED, ControlKind::Label, {720, 680, 90, 20}},
    {IDC_STATIC_SPEED_VALUE, ControlKind::Label, {830, 680, 70, 20}},
};

// The buttons created at run time, in their order of creation: place and skin (normal,
// pressed, hover, disabled, mask); each takes the size of its normal bitmap.
struct RuntimeButton {
    int id;
    int x, y;
    ButtonSkin skin;
};
// Hover and disabled reuse the normal bitmap, so these buttons show just two faces; the list order
// is the creation order, not the top-to-bottom order on screen.
constexpr RuntimeButton kRuntimeButtons[] = {
    {IDC_BTN_SITE, 1190, 152, {IDB_SITE_NORMAL, IDB_SITE_PRESSED, IDB_SITE_NORMAL, IDB_SITE_NORMAL, IDB_SITE_MASK}},
    {IDC_BTN_FACEBOOK, 1190, 380,
     {IDB_FACEBOOK_NORMAL, IDB_FACEBOOK_PRESSED, IDB_FACEBOOK_NORMAL, IDB_FACEBOOK_NORMAL, IDB_FACEBOOK_MASK}},
    {IDC_BTN_CAFE, 1190, 230, {IDB_CAFE_NORMAL, IDB_CAFE_PRESSED, IDB_CAFE_NORMAL, IDB_CAFE_NORMAL, IDB_CAFE_MASK}},
    {IDC_BTN_REPAIR, 1130, 20,
     {IDB_REPAIR_NORMAL, IDB_REPAIR_PRESSED, IDB_REPAIR_NORMAL, IDB_REPAIR_NORMAL, IDB_REPAIR_MASK}},
    {IDC_BTN_YOUTUBE, 1190, 305,
     {IDB_YOUTUBE_NORMAL, IDB_YOUTUBE_PRESSED, IDB_YOUTUBE_NORMAL, IDB_YOUTUBE_NORMAL, IDB_YOUTUBE_MASK}},
    {IDC_BTN_INSTAGRAM, 1190, 455,
     {IDB_INSTAGRAM_NORMAL, IDB_INSTAGRAM_PRESSED, IDB_INSTAGRAM_NORMAL, IDB_INSTAGRAM_NORMAL, IDB_INSTAGRAM_MASK}},
};

// The size a bitmap gives a control (0 x 0 when the bitmap is missing).
UiRect SizedAt(int x, int y, int bitmap) {
    // A missing bitmap yields a zero-sized rect at the given place rather than a failure.
    const res::Picture* picture = res::FindPicture(bitmap);
    return UiRect{x, y, picture ? picture->width : 0, picture ? picture->height : 0};
}

// A range test on the numeric ids, so which labels count depends on the order of the values in
// ControlIds.
bool IsMainDialogLabel(int id) { return id >= IDC_STATIC_VERSION && id <= IDC_STATIC_STATUS; }


}  // namespace

CDAVureruvoDlg::CDAVureruvoDlg(std::unique_ptr<DialogWorkServices> services)
    : m_services(std::move(services)) {
    // From here on, model changes reach the On...Changed overrides below.
    m_model.SetObserver(this);
}

CDAVureruvoDlg::~CDAVureruvoDlg() {
    // Cleared first so the model makes no callbacks into a dialog being destroyed; the window is
    // destroyed here only if DoModal did not already do so.
    m_model.SetObserver(nullptr);
    if (m_hWnd) platform::DestroyWindow(m_hWnd);
}

LResult CDAVureruvoDlg::DoModal() {
    platform::Frontend& frontend = CurrentFrontend();
    // The window handle passed to the callback is ignored; messages go to this dialog's
    // WindowProc.
    m_hWnd = platform::MakeWindow("CDAVureruvoDlg", [this](platform::WindowHandle, uint32_t msg, WParam wp, LParam lp) {
        return WindowProc(msg, wp, lp);
    });
    m_model.Bind(m_hWnd);
    OnInitDialog();

    platform::DialogHooks hooks;
    hooks.startButtonId = IDC_BTN_START;
    hooks.workRunning = [this] { return IsWorkRunning(); };
    // The front-end presses buttons by posting the same command a click sends, so the start still
    // passes OnCommand's enabled check.
    hooks.pressStart = [this] { platform::PostToWindow(m_hWnd, platform::kMsgCommand, IDC_BTN_START, 0); };
    hooks.pressClose = [this] { platform::PostToWindow(m_hWnd, platform::kMsgCommand, IDC_BTN_CLOSE, 0); };
    hooks.end = [this] { CloseDialog(); };
    frontend.DialogOpened(m_hWnd, std::move(hooks));

    LResult result = platform::RunModal(m_hWnd, [this](const platform::Message& msg) { return PreTranslateMessage(msg); });

    // Runs while the model is still bound to the window.
    RunDialogEndHook(m_model);
    // The handle is kept because m_hWnd is reset before DialogEnded; after the reset GetSafeHwnd
    // returns null and the destructor skips DestroyWindow.
    platform::WindowHandle window = m_hWnd;
    m_model.Bind({});
    platform::DestroyWindow(window);
    m_hWnd = {};
    frontend.DialogEnded(window);
    // Work is ended only after the window is gone and the front-end has been told.
    EndWork();
    return result;
}

void CDAVureruvoDlg::CloseDialog() {
    // Does nothing while no window exists.
    if (m_hWnd) platform::EndModal(m_hWnd, IDCANCEL);
}

bool CDAVureruvoDlg::OnInitDialog() {
    m_model.title = u"DAVureruvo";
    m_model.iconId = IDR_MAINFRAME;
    // Read once here; RepairRequested reports this value for the dialog's lifetime.
    m_bRepair = ReadProcessSwitches().repair;
    BuildControls();
    // Work starts only after every control exists in the model.
    StartWork();
    return true;
}

void CDAVureruvoDlg::BuildControls() {
    // The window: the background picture's size, at the top-left corner of the screen.
    m_model.backgroundBitmap = IDB_MAIN_BACKGROUND;
    UiRect background = SizedAt(0, 0, IDB_MAIN_BACKGROUND);
    // The background picture's size decides the window; a missing picture falls back to 1280 x
    // 720.
    m_model.windowRect = background.width > 0 ? background : UiRect{0, 0, kDialogWidth, kDialogHeight};

    // The template's controls exist from the start, without text, at their places.
    for (const PlacedControl& placed : kPlacedControls) {
        UiControl control;
        control.id = placed.id;
        control.kind = placed.kind;
        control.rect = placed.rect;
        m_model.Add(control);
    }
    // Added without a place; the PlaceButton calls below give them their rect, skin and
    // visibility.
    for (int id : {IDC_BTN_START, IDC_BTN_CLOSE, IDC_BTN_MINIMIZE}) {
        UiControl button;
        button.id = id;
        button.kind = ControlKind::Button;
        m_model.Add(button);
    }

    // Hover shows the pressed bitmap, and the start button alone has its own disabled face; it
    // starts disabled.
    PlaceButton(IDC_BTN_START, 1010, 615,
                {IDB_START_NORMAL, IDB_START_PRESSED, IDB_START_PRESSED, IDB_START_DISABLED, IDB_START_MASK});
    m_model.SetEnabled(IDC_BTN_START, false);
    PlaceButton(IDC_BTN_CLOSE, 1230, 20,
                {IDB_CLOSE_NORMAL, IDB_CLOSE_PRESSED, IDB_CLOSE_NORMAL, IDB_CLOSE_NORMAL, IDB_CLOSE_MASK});
    PlaceButton(IDC_BTN_MINIMIZE, 1180, 20,
                {IDB_MINIMIZE_NORMAL, IDB_MINIMIZE_PRESSED, IDB_MINIMIZE_NORMAL, IDB_MINIMIZE_NORMAL, IDB_MINIMIZE_MASK});

    for (const RuntimeButton& b : kRuntimeButtons) {
        UiControl button;
        button.id = b.id;
        button.kind = ControlKind::Button;
        m_model.Add(button);
        PlaceButton(b.id, b.x, b.y, b.skin);
    }

    m_model.SetFillBitmap(IDC_PROGRESS, IDB_PROGRESS_FILL);
    // The bar runs from 1 to 100 and starts at the bottom, 1.
    m_model.SetRange(IDC_PROGRESS, 1, 100);
    m_model.SetPosition(IDC_PROGRESS, 1);
}

void CDAVureruvoDlg::PlaceButton(int id, int x, int y, const ButtonSkin& skin) {
    // Size comes from the normal bitmap, so a missing one leaves the button 0 x 0.
    m_model.Move(id, SizedAt(x, y, skin.normal));
    m_model.SetSkin(id, skin);
    m_model.SetVisible(id, true);
}

LResult CDAVureruvoDlg::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
    LResult result = 0;
    // When the work's handler claims a message, its result is returned and the switch below never
    // sees it.
    if (OnWorkMessage(message, wParam, lParam, result)) return result;
    switch (message) {
    case platform::kMsgCommand:
        // The command id travels in the low 16 bits of wParam.
        OnCommand(static_cast<uint16_t>(wParam & 0xFFFF));
        return 0;
    case platform::kMsgTimer:
        OnTimer(wParam);
        return 0;
    case platform::kMsgClose:
        // Closing from outside asks like the close button.
        OnCloseCommand();
        return 0;
    default:
        return platform::DefaultWindowProc(m_hWnd, message, wParam, lParam);
    }
}

bool CDAVureruvoDlg::PreTranslateMessage(const platform::Message& msg) {
    // Escape never closes the launcher; Enter has no default action here either.
    return msg.id == platform::kMsgKeyDown && (msg.wParam == platform::kKeyEscape || msg.wParam == platform::kKeyReturn);
}

void CDAVureruvoDlg::OnCommand(uint16_t command) {
    switch (command) {
    case CommandOf(IDC_BTN_CLOSE): OnCloseCommand(); return;
    case CommandOf(IDC_BTN_START):
        // Ignored while the model shows the start button disabled, whether the click came from the
        // user or from a front-end hook.
        if (const UiControl* start = m_model.Find(IDC_BTN_START); start && start->enabled) OnStartGame();
        return;
    case CommandOf(IDC_BTN_MINIMIZE): OnMinimize(); return;
    case ID_CMD_REPAIR: OnRepairCommand(); return;
    // Any other command is tried as a web link; WebLinkUrl returning null makes it a no-op.
    default: OnWebLink(command); return;
    }
}

void CDAVureruvoDlg::OnCloseCommand() {
    // Closes only on confirmation; the box gets an empty caption.
    if (VXMsgBox::Show(TEXT_ASK_CLOSE, u"", m_hWnd) == VXMB_CONFIRM) CloseDialog();
}

void CDAVureruvoDlg::OnMinimize() {
    // The model records the state before the front-end is told.
    m_model.minimised = true;
    CurrentFrontend().DialogMinimised(m_hWnd);
}

void CDAVureruvoDlg::OnWebLink(uint16_t command) {
    if (const char* url = WebLinkUrl(command)) platform::ShellOpen(url);  // failures are silent
}

void CDAVureruvoDlg::OnRepairCommand() {
    if (VXMsgBox::Show(TEXT_ASK_REPAIR_CLIENT, TEXT_CAPTION_REPAIR, m_hWnd) == VXMB_CONFIRM) OnRepairConfirmed();
}

void CDAVureruvoDlg::OnTextChanged(const UiControl& control) {
    // Only labels in the id range are forwarded, with their UTF-16 text converted to UTF-8.
    if (IsMainDialogLabel(control.id)) CurrentFrontend().LabelChanged(control.id, platform::Utf16ToUtf8(control.text));
}

void CDAVureruvoDlg::OnPositionChanged(const UiControl& control) {
    // Only the progress bar's position is forwarded.
    if (control.id == IDC_PROGRESS) CurrentFrontend().ProgressChanged(control.position);
}

void CDAVureruvoDlg::OnEnabledChanged(const UiControl& control) {
    // Only buttons report enabled changes, so labels and the bar stay silent.
    if (control.kind == ControlKind::Button) CurrentFrontend().ButtonEnabled(control.id, control.enabled);
}

void CDAVureruvoDlg::OnAppearanceChanged() {
    // Repaint requests are dropped while no window exists, such as before DoModal or after it
    // ends.
    if (m_hWnd) CurrentFrontend().Invalidate(m_hWnd);
}
