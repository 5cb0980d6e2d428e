#pragma once
// One window of the window front-end as a real Win32 window: a borderless popup cut to its
// view's shape (SetWindowRgn), showing the view's picture (SetDIBitsToDevice on WM_PAINT),
// dragged by pressing anywhere on its body outside the controls, handing pointer input on
// the controls to its view, so buttons react only inside their masks. Internal to
// platform/win32; user-interface thread only.

#include "platform/Window.h"
#include "platform/WindowView.h"
#include "platform/render/Image.h"
#include "platform/win32/WindowPictures.h"

#include <memory>
#include <windows.h>

namespace platform::win32 {

class NativeWindow {
public:
    // The main dialog: its own taskbar button with the view's icon, and the system menu with
    // the launcher's item. A box: owned by owner (no taskbar button of its own), centred over
    // it, modal (the owner takes no input while the box is open). nullptr when the view has
    // no size or the system refuses the window.
    static std::unique_ptr<NativeWindow> OpenDialog(WindowHandle handle, std::unique_ptr<WindowView> view);
    static std::unique_ptr<NativeWindow> OpenBox(WindowHandle handle, std::unique_ptr<WindowView> view,
                                                 NativeWindow* owner);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    WindowHandle Handle() const { return m_handle; }
    HWND Hwnd() const { return m_hwnd; }

    // The view's picture changed: it is composed again and shown.
    void Invalidate();
    void Minimise();

private:
    NativeWindow(WindowHandle handle, std::unique_ptr<WindowView> view) : m_handle(handle), m_view(std::move(view)) {}
    bool Create(ViewRect place, HWND owner, bool appWindow);
    void AddSystemMenuItem();
    void Paint();
    void StartDrag(int x, int y);
    void DragTo(int x, int y);
    void Changed(bool changed);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    WindowHandle m_handle;
    std::unique_ptr<WindowView> m_view;
    HWND m_hwnd = nullptr;
    HWND m_owner = nullptr;  // disabled while this box is open
    HICON m_icon = nullptr;
    platform::Image m_frame;
    DeviceBitmap m_bitmap;
    bool m_dirty = true;
    bool m_tracking = false;  // the pointer's leaving is being watched
    bool m_dragging = false;  // the body is held: the window follows the pointer
    POINT m_dragCursor{};     // where the pointer was when the body was pressed (screen)
    POINT m_dragOrigin{};     // where the window was then
};

}  // namespace platform::win32
