#include "platform/win32/NativeWindow.h"

#include "platform/win32/WinPath.h"

#include <windowsx.h>

namespace platform::win32 {
namespace {

// The class of every window of the launcher.
constexpr wchar_t kWindowClassName[] = L"DAVureruvo";
// The main dialog's own item in its system menu; nothing handles it.
constexpr UINT kSystemMenuItemId = 16;
constexpr wchar_t kSystemMenuItemText[] = L"关于 DAVureruvo(&A)...";

bool RegisterWindowClass(WNDPROC proc) {
    static const bool registered = [proc] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

// The key codes the dialogs know; others are not passed on.
WParam KeyCode(WPARAM key) {
    switch (key) {
    case VK_ESCAPE: return kKeyEscape;
    case VK_RETURN: return kKeyReturn;
    default: return 0;
    }
}

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::OpenDialog(WindowHandle handle, std::unique_ptr<WindowView> view) {
    if (!view) return nullptr;
    std::unique_ptr<NativeWindow> window(new NativeWindow(handle, std::move(view)));
    if (!window->Create(window->m_view->Placement(), nullptr, true)) return nullptr;
    window->AddSystemMenuItem();
    ShowWindow(window->m_hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(window->m_hwnd);
    return window;
}

std::unique_ptr<NativeWindow> NativeWindow::OpenBox(WindowHandle handle, std::unique_ptr<WindowView> view,
                                                    NativeWindow* owner) {
    if (!view) return nullptr;
    std::unique_ptr<NativeWindow> window(new NativeWindow(handle, std::move(view)));
    ViewRect place = window->m_view->Placement();
    if (owner) {
        // Centred over where the owner is now (it may have been dragged).
        RECT ownerRect{};
        GetWindowRect(owner->m_hwnd, &ownerRect);
        place.x = ownerRect.left + (ownerRect.right - ownerRect.left - place.width) / 2;
        place.y = ownerRect.top + (ownerRect.bottom - ownerRect.top - place.height) / 2;
    }
    if (!window->Create(place, owner ? owner->m_hwnd : nullptr, owner == nullptr)) return nullptr;
    if (owner) {
        window->m_owner = owner->m_hwnd;
        EnableWindow(owner->m_hwnd, FALSE);
    }
    ShowWindow(window->m_hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(window->m_hwnd);
    return window;
}

NativeWindow::~NativeWindow() {
    // The owner comes back before the box goes, so the activation returns to it.
    if (m_owner) EnableWindow(m_owner, TRUE);
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
    if (m_icon) DestroyIcon(m_icon);
}

bool NativeWindow::Create(ViewRect place, HWND owner, bool appWindow) {
    if (place.width <= 0 || place.height <= 0 || !RegisterWindowClass(&NativeWindow::Proc)) return false;
    const std::wstring title = WideFromUtf8(m_view->Title());
    // A popup has no frame: its client area is the whole window, so view coordinates are
    // client coordinates. The system menu and the minimise box serve the taskbar button.
    const DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const DWORD exStyle = appWindow ? WS_EX_APPWINDOW : 0;
    m_hwnd = CreateWindowExW(exStyle, kWindowClassName, title.c_str(), style, place.x, place.y, place.width,
                             place.height, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_hwnd) return false;
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (HRGN region = RegionFromRuns(m_view->Shape())) {
        if (!SetWindowRgn(m_hwnd, region, FALSE)) DeleteObject(region);  // the window owns it once set
    }
    platform::Image icon;
    if (m_view->Icon(icon)) m_icon = IconFromImage(icon);
    if (m_icon) {
        SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    return true;
}

void NativeWindow::AddSystemMenuItem() {
    HMENU menu = GetSystemMenu(m_hwnd, FALSE);
    if (!menu) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSystemMenuItemId, kSystemMenuItemText);
}

void NativeWindow::Invalidate() { Changed(true); }

void NativeWindow::Minimise() { ShowWindow(m_hwnd, SW_MINIMIZE); }

void NativeWindow::Changed(bool changed) {
    if (!changed) return;
    m_dirty = true;
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void NativeWindow::Paint() {
    if (m_dirty) {
        m_dirty = false;
        m_view->Render(m_frame);
        ToDeviceBitmap(m_frame, m_bitmap);
    }
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hwnd, &paint);
    if (dc && !m_frame.Empty()) {
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(m_frame.Width()), static_cast<DWORD>(m_frame.Height()), 0, 0, 0,
                          static_cast<UINT>(m_frame.Height()), m_bitmap.pixels.data(), &m_bitmap.info, DIB_RGB_COLORS);
    }
    EndPaint(m_hwnd, &paint);
}

// The body is dragged here rather than by answering the hit test as a caption: the system's
// own move loop would hold this thread, and with it every worker waiting on the dialog,
// for as long as the button is down.
// The pointer is taken from each message (client coordinates, turned into the screen's
// while the window is where that message found it), not from the cursor's position now,
// which may already be ahead of the messages still queued.
void NativeWindow::StartDrag(int x, int y) {
    RECT rect{};
    GetWindowRect(m_hwnd, &rect);
    m_dragCursor = POINT{x, y};
    ClientToScreen(m_hwnd, &m_dragCursor);
    m_dragOrigin = POINT{rect.left, rect.top};
    m_dragging = true;
}

void NativeWindow::DragTo(int x, int y) {
    POINT cursor{x, y};
    ClientToScreen(m_hwnd, &cursor);
    SetWindowPos(m_hwnd, nullptr, m_dragOrigin.x + cursor.x - m_dragCursor.x, m_dragOrigin.y + cursor.y - m_dragCursor.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT NativeWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;  // the picture covers everything
    case WM_MOUSEMOVE:
        if (m_dragging) {
            DragTo(x, y);
            return 0;
        }
        if (!m_tracking) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hwnd, 0};
            m_tracking = TrackMouseEvent(&track) != FALSE;
        }
        Changed(m_view->PointerMoved(x, y));
        return 0;
    case WM_MOUSELEAVE:
        m_tracking = false;
        Changed(m_view->PointerLeft());
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(m_hwnd);
        if (!m_view->IsControlAt(x, y)) {
            StartDrag(x, y);
            return 0;
        }
        Changed(m_view->ButtonDown(x, y, message == WM_LBUTTONDBLCLK));
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) {
            m_dragging = false;
            if (GetCapture() == m_hwnd) ReleaseCapture();
            return 0;
        }
        if (GetCapture() == m_hwnd) ReleaseCapture();
        Changed(m_view->ButtonUp(x, y));
        return 0;
    case WM_CAPTURECHANGED:
        m_dragging = false;
        break;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
        Changed(m_view->FocusLost());
        break;
    case WM_KEYDOWN:
        if (WParam key = KeyCode(wParam)) PostToWindow(m_handle, kMsgKeyDown, key, 0);
        return 0;
    case WM_CLOSE:
        // The system asks to close (Alt+F4, the taskbar): the dialog asks the user like its
        // close button does. The window itself goes only when the program ends it.
        if (IsWindowEnabled(m_hwnd)) PostToWindow(m_handle, kMsgClose, 0, 0);
        return 0;
    default: break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK NativeWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
    return window->OnMessage(message, wParam, lParam);
}

}  // namespace platform::win32
