// The window front-end on Windows: the main dialog and its message boxes as native windows
// (platform/win32/NativeWindow.h). Everything runs on the user-interface thread. Its
// message loop sleeps on the thread's own system queue as well as on the message layer's
// wake-up (WakeSignal's window input), so a click, a repaint or a worker's message each
// wake it without polling; the event pump then dispatches what the system queued.

#include "platform/WindowFrontend.h"

#include "platform/win32/NativeWindow.h"

#include <algorithm>
#include <vector>
#include <windows.h>

namespace platform {
namespace {

// The loop's own poll interval when nothing else is due: never, in practice (the system's
// queue and the message layer's notifications wake it).
constexpr uint32_t kNoPollMs = 24u * 60u * 60u * 1000u;

using win32::NativeWindow;

class Win32Frontend : public Frontend {
public:
    ~Win32Frontend() override { CloseAll(); }

    std::string_view Name() const override { return "window"; }

    void DialogOpened(WindowHandle dialog, DialogHooks hooks) override {
        m_hooks = std::move(hooks);
        Keep(NativeWindow::OpenDialog(dialog, CreateWindowView(dialog)));
    }

    void LabelChanged(int, std::string_view) override {}
    void ProgressChanged(int) override {}
    void ButtonEnabled(int, bool) override {}

    void DialogMinimised(WindowHandle dialog) override {
        if (NativeWindow* window = Find(dialog)) window->Minimise();
    }

    void Invalidate(WindowHandle handle) override {
        if (NativeWindow* window = Find(handle)) window->Invalidate();
    }

    void MessageBoxOpened(WindowHandle box, std::string_view, std::string_view, std::function<void(bool)>) override {
        NativeWindow* owner = m_windows.empty() ? nullptr : m_windows.back().get();
        Keep(NativeWindow::OpenBox(box, CreateWindowView(box), owner));
    }

    void MessageBoxEnded(WindowHandle box, int) override {
        Close(box);
        if (m_windows.empty()) StopPump();  // a box shown without the dialog: nothing left
    }

    void DialogEnded(WindowHandle) override {
        CloseAll();
        m_hooks = DialogHooks{};
    }

private:
    void Keep(std::unique_ptr<NativeWindow> window) {
        if (!window) return;
        m_windows.push_back(std::move(window));
        if (!m_pumping) {
            m_pumping = true;
            SetThreadEventPump([] { Pump(); }, kNoPollMs);
        }
    }

    NativeWindow* Find(WindowHandle handle) {
        for (auto& w : m_windows) {
            if (w->Handle() == handle) return w.get();
        }
        return nullptr;
    }

    void Close(WindowHandle handle) {
        auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](auto& w) { return w->Handle() == handle; });
        if (it == m_windows.end()) return;
        std::unique_ptr<NativeWindow> closing = std::move(*it);
        m_windows.erase(it);
        closing.reset();
    }

    void CloseAll() {
        while (!m_windows.empty()) Close(m_windows.back()->Handle());
        StopPump();
    }

    void StopPump() {
        if (!m_pumping) return;
        m_pumping = false;
        SetThreadEventPump({}, 0);
        Pump();  // what the closing windows left queued
    }

    // Dispatches everything the system has queued for this thread's windows.
    static void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    std::vector<std::unique_ptr<NativeWindow>> m_windows;  // the dialog first, boxes above it
    DialogHooks m_hooks;
    bool m_pumping = false;
};

// A desktop to show windows on: the interactive one of the user's session, on which a
// window can be made (a process without a display driver, such as Wine without an X
// server, has the desktop but no windows).
bool DesktopAvailable() {
    HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!desktop) return false;
    CloseDesktop(desktop);
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!probe) return false;
    DestroyWindow(probe);
    return true;
}

std::unique_ptr<Frontend> CreateWin32Frontend() { return std::make_unique<Win32Frontend>(); }

}  // namespace

const FrontendBootstrap kWindowBootstrap = {"window", DesktopAvailable, CreateWin32Frontend};

}  // namespace platform
