/*
 * Builds and runs one modal message box. Show either runs the box on the calling thread or hands
 * it to the owner's thread, turning a failed hand-off into cancel. DoModal creates the window and
 * binds the model to it so the skinned view can find it. It then fills in the controls, tells the
 * front-end, and runs the modal loop until WindowProc ends it. Finally it unbinds, destroys the
 * window and reports the answer.
 */
#include "ui/VXMsgBox.h"

#include "platform/Text.h"
#include "res/Resources.h"
#include "ui/ControlIds.h"
#include "ui/DialogModel.h"
#include "ui/UiFrontend.h"

using platform::LParam;
using platform::LResult;
using platform::WindowHandle;
using platform::WParam;

namespace {

// This size is used only when the background picture cannot be found.
constexpr int kBoxWidth = 542;
constexpr int kBoxHeight = 260;

// The size comes from the picture resource; a missing picture gives 0 by 0.
UiRect SizedAt(int x, int y, int bitmap) {
    const res::Picture* picture = res::FindPicture(bitmap);
    return UiRect{x, y, picture ? picture->width : 0, picture ? picture->height : 0};
}

// One box: built, shown modally on the calling thread, destroyed.
class MsgBoxDialog {
public:
    MsgBoxDialog(std::u16string_view text, std::u16string_view caption, WindowHandle owner)
        : m_text(text), m_caption(caption), m_owner(owner) {}

    int DoModal() {
        platform::Frontend& frontend = CurrentFrontend();
        // The window procedure captures this, and the window is destroyed before DoModal returns.
        m_hWnd = platform::MakeWindow("VXMsgBox", [this](WindowHandle, uint32_t msg, WParam wp, LParam lp) {
            return WindowProc(msg, wp, lp);
        });
        m_model.Bind(m_hWnd);
        OnInitDialog();
        WindowHandle box = m_hWnd;
        frontend.MessageBoxOpened(box, platform::Utf16ToUtf8(m_caption), platform::Utf16ToUtf8(m_text),
                                  [box](bool confirm) {
                                      platform::PostToWindow(box, platform::kMsgCommand,
                                                            confirm ? IDC_BOX_CONFIRM : IDC_BOX_CANCEL, 0);
                                  });
        LResult result = platform::RunModal(box, [](const platform::Message& msg) {
            // Escape never closes the box.
            return msg.id == platform::kMsgKeyDown && msg.wParam == platform::kKeyEscape;
        });
        // The model is unbound before the window is destroyed, so views no longer find it during
        // teardown.
        m_model.Bind({});
        platform::DestroyWindow(box);
        m_hWnd = {};
        // Any result other than IDOK, such as from Close or Cancel, becomes IDCANCEL.
        int answer = result == IDOK ? IDOK : IDCANCEL;
        // The handle only identifies the box here; its window is already gone.
        frontend.MessageBoxEnded(box, answer);
        return answer;
    }

private:
    void OnInitDialog() {
        // The box takes its background's size, centred over its owner.
        m_model.backgroundBitmap = IDB_MSGBOX_BACKGROUND;
        UiRect size = SizedAt(0, 0, IDB_MSGBOX_BACKGROUND);
        int width = size.width > 0 ? size.width : kBoxWidth;
        int height = size.height > 0 ? size.height : kBoxHeight;
        UiRect parent{0, 0, width, height};
        if (const DialogModel* owner = DialogModel::ForWindow(m_owner)) parent = owner->windowRect;
        // For example, an owner at 100, 100 sized 800×600 with a 542×260 box gives x = 100 + 258/2
        // = 229 and y = 100 + 340/2 = 270. With no owner model, the box sits at 0, 0.
        m_model.windowRect = {parent.x + (parent.width - width) / 2, parent.y + (parent.height - height) / 2, width, height};

        AddButton(IDC_BOX_CONFIRM, SizedAt(315, 199, IDB_MSGBOX_OK_NORMAL),
                  {IDB_MSGBOX_OK_NORMAL, IDB_MSGBOX_OK_PRESSED, IDB_MSGBOX_OK_NORMAL, IDB_MSGBOX_OK_NORMAL, IDB_MSGBOX_OK_MASK});
        AddButton(IDC_BOX_CANCEL, SizedAt(53, 199, IDB_MSGBOX_CANCEL_NORMAL),
                  {IDB_MSGBOX_CANCEL_NORMAL, IDB_MSGBOX_CANCEL_PRESSED, IDB_MSGBOX_CANCEL_NORMAL,
                   IDB_MSGBOX_CANCEL_NORMAL, IDB_MSGBOX_CANCEL_MASK});
        // The close button reuses the OK button's mask and starts hidden.
        AddButton(IDC_BOX_CLOSE, SizedAt(418, 0, IDB_MSGBOX_CLOSE),
                  {IDB_MSGBOX_CLOSE, IDB_MSGBOX_CLOSE, IDB_MSGBOX_CLOSE, IDB_MSGBOX_CLOSE, IDB_MSGBOX_OK_MASK});
        m_model.SetVisible(IDC_BOX_CLOSE, false);

        // The caption label gets no rectangle here.
        UiControl caption;
        caption.id = IDC_BOX_CAPTION;
        caption.centred = true;
        m_model.Add(caption);
        // An empty caption or text leaves the label's text unset, and empty labels are not drawn.
        if (!m_caption.empty()) m_model.SetText(IDC_BOX_CAPTION, m_caption);

        UiControl text;
        text.id = IDC_BOX_TEXT;
        text.rect = {40, 30, 450, 120};
        text.centred = true;
        m_model.Add(text);
        if (!m_text.empty()) m_model.SetText(IDC_BOX_TEXT, m_text);
    }

    void AddButton(int id, const UiRect& rect, const ButtonSkin& skin) {
        UiControl button;
        button.id = id;
        button.kind = ControlKind::Button;
        button.rect = rect;
        button.skin = skin;
        m_model.Add(button);
    }

    LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) {
        if (message == platform::kMsgCommand) {
            // Only the low 16 bits of wParam carry the command id.
            switch (wParam & 0xFFFF) {
            case IDC_BOX_CONFIRM: platform::EndModal(m_hWnd, IDOK); break;
            case IDC_BOX_CANCEL:
            // Close ends the box the same way Cancel does.
            case IDC_BOX_CLOSE: platform::EndModal(m_hWnd, IDCANCEL); break;
            default: break;
            }
            return 0;
        }
        if (message == platform::kMsgKeyDown && wParam == platform::kKeyReturn) {
            // Enter confirms, as a dialog's default button does.
            platform::EndModal(m_hWnd, IDOK);
            return 0;
        }
        return platform::DefaultWindowProc(m_hWnd, message, wParam, lParam);
    }

    std::u16string m_text;
    std::u16string m_caption;
    WindowHandle m_owner;
    WindowHandle m_hWnd;
    DialogModel m_model;
};

}  // namespace

// The lambda captures the arguments by reference, which holds because the asking thread waits for
// the answer.
int VXMsgBox::Show(std::u16string_view text, std::u16string_view caption, WindowHandle owner) {
    auto runBox = [&]() -> LResult { return MsgBoxDialog(text, caption, owner).DoModal(); };
    // With no owner, the box runs at once on the calling thread.
    if (!owner) return static_cast<int>(runBox());
    std::optional<LResult> result = platform::CallOnOwnerThread(owner, runBox);
    // No result means the box could not be run on the owner's thread, and the answer is cancel.
    return result ? static_cast<int>(*result) : VXMB_CANCEL;
}
