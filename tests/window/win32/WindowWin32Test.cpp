// The Windows window front-end on a desktop of its own (under Wine, an Xvfb display that
// under-xvfb starts): the dialog's place and shape, its Korean labels drawn, the system menu,
// presses handed to the view only on its controls, and a worker's message waking the loop
// that then repaints. The view stands in for the dialog's: the skin's background, label
// texts in the label boxes and one control where the close button sits.

#include "common/UiTexts.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/WindowFrontend.h"
#include "platform/WindowView.h"
#include "platform/render/Image.h"
#include "platform/render/TextRender.h"
#include "res/Resources.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Image;
using platform::ViewRect;

// A caption and the box it is drawn into. The tests expect pixels inside each box to differ from
// the skin, and leave these boxes out when comparing the rest of the window with the skin.
struct Label {
    ViewRect box;
    std::string text;
};

// Three label boxes of the dialog with Korean captions, as the dialog places them.
std::vector<Label> DialogLabels() {
    // Boxes are {x, y, width, height} in dialog coordinates. The fixture's relabel handler and the
    // repaint test rely on the third entry, index 2.
    return {{{130, 615, 70, 20}, platform::Utf16ToUtf8(TEXT_VERSION_CAPTION)},
            {{720, 655, 90, 20}, platform::Utf16ToUtf8(TEXT_PROGRESS_CAPTION)},
            {{130, 655, 500, 20}, platform::Utf16ToUtf8(TEXT_CHECKING_UPDATE)}};
}

// The only area IsControlAt reports as a control, x 1230 to 1269 and y 20 to 59. A press at (1237,
// 29) falls inside it; one at (600, 500) does not.
constexpr ViewRect kControl{1230, 20, 40, 40};  // where the close button sits
constexpr platform::Rgba kWhite{255, 255, 255, 255};

// Written by the view and read by pumping loops and by a worker thread, so each field is atomic.
// The -1 starting values tell "no press yet" apart from a press at 0.
struct ViewRecord {
    std::atomic<int> renders{0};
    std::atomic<int> presses{0};
    std::atomic<int> lastX{-1};
    std::atomic<int> lastY{-1};
};

// Holds references to the fixture's picture, labels and record, so the fixture must outlive every
// view the factory makes. A label changed in the fixture shows at the next Render.
class SkinView : public platform::WindowView {
public:
    SkinView(const Image& background, std::vector<Label>& labels, ViewRecord& record)
        : m_background(background), m_labels(labels), m_record(record) {}

    // The first test expects the window's rectangle to equal exactly this: origin and picture
    // size.
    ViewRect Placement() const override { return {0, 0, m_background.Width(), m_background.Height()}; }
    std::string Title() const override { return "DAVureruvo"; }
    bool Icon(Image& out) const override { return res::LoadPicture(IDR_MAINFRAME, out); }
    // Draws each label over a fresh copy of the skin. The count goes up only after drawing, so a
    // waiter that sees it rise knows this call has finished.
    void Render(Image& out) override {
        out = m_background;
        for (const Label& label : m_labels) {
            platform::render::TextLayout layout;
            platform::render::DrawTextInBox(out, {label.box.x, label.box.y, label.box.width, label.box.height}, label.text,
                                            {"微软雅黑", 18, 400}, kWhite, layout);
        }
        ++m_record.renders;
    }
    // Describes the window's shape as runs one pixel high, one for each stretch of pixels that are
    // not pure white in each row. A row W N N N W gives the single run {1, y, 3, 1}.
    std::vector<ViewRect> Shape() const override {
        std::vector<ViewRect> runs;
        for (int y = 0; y < m_background.Height(); ++y) {
            int x = 0;
            while (x < m_background.Width()) {
                while (x < m_background.Width() && platform::IsPureWhite(m_background.Pixel(x, y))) ++x;
                int start = x;
                while (x < m_background.Width() && !platform::IsPureWhite(m_background.Pixel(x, y))) ++x;
                // This check drops the empty run left when a row ends in white.
                if (x > start) runs.push_back({start, y, x - start, 1});
            }
        }
        return runs;
    }
    // A half-open box: x 1270 and y 60 are already outside.
    bool IsControlAt(int x, int y) const override {
        return x >= kControl.x && y >= kControl.y && x < kControl.x + kControl.width && y < kControl.y + kControl.height;
    }
    bool PointerMoved(int, int) override { return false; }
    bool PointerLeft() override { return false; }
    // Keeps the press's position and counts it. The press tests read these fields to see which
    // presses reached the view.
    bool ButtonDown(int x, int y, bool) override {
        m_record.lastX = x;
        m_record.lastY = y;
        ++m_record.presses;
        return false;
    }
    bool ButtonUp(int, int) override { return false; }
    bool FocusLost() override { return false; }

private:
    const Image& m_background;
    std::vector<Label>& m_labels;
    ViewRecord& m_record;
};

// The whole screen as the desktop shows it now.
Image CaptureScreen() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    Image shot(width, height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // A negative height makes the bitmap top-down, so row 0 in memory is the top of the screen.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        // Makes sure the BitBlt has finished before the bits are read directly.
        GdiFlush();
        const auto* p = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Pixel (x, y) sits at (y * width + x) * 4. With width 1920, pixel (2, 1) is at
                // 7688. size_t keeps the product from overflowing int.
                const uint8_t* q = p + (static_cast<size_t>(y) * width + x) * 4;
                shot.SetPixel(x, y, {q[2], q[1], q[0], 255});
            }
        }
        // Puts the old object back before the bitmap is deleted below, because a bitmap still
        // selected into a DC must not be deleted.
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

// Pixels of box where shot differs from the background picture.
int DrawnPixels(const Image& shot, const Image& background, const ViewRect& box) {
    int drawn = 0;
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) drawn += shot.Pixel(x, y) == background.Pixel(x, y) ? 0 : 1;
    }
    return drawn;
}

// Writes into the working directory. Nothing is written if encoding fails, and the write itself
// goes unchecked.
void SaveSnapshot(const Image& shot, const char* name) {
    std::string png;
    if (!platform::EncodePng(shot, png)) return;
    std::ofstream(name, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
}

// Handles the thread's messages until done() holds; false when it does not within a
// minute (a slow, loaded machine takes seconds; a broken wake-up never gets there).
template <typename Done>
bool PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Each turn handles one round of messages, then done() is checked again against the
        // deadline.
        platform::PumpMessages(50);
    }
    return true;
}

class WindowWin32Test : public testing::Test {
protected:
    void SetUp() override {
        if (!platform::kWindowBootstrap.available()) GTEST_SKIP() << "no desktop to show windows on";
        ASSERT_TRUE(res::LoadPicture(IDB_MAIN_BACKGROUND, m_background));
        // The procedure reacts only to kRelabel: it rewrites the third label and asks the frontend
        // to redraw. It reads m_frontend, which is set further down, so kRelabel must not be
        // delivered before then.
        m_dialog = platform::MakeWindow("dialog", [this](platform::WindowHandle, uint32_t message, platform::WParam,
                                                         platform::LParam) -> platform::LResult {
            if (message == kRelabel) {
                m_labels[2].text = platform::Utf16ToUtf8(TEXT_GAME_NOT_FOUND);
                m_frontend->Invalidate(m_dialog);
                return 1;
            }
            return 0;
        });
        // Each window handle gets the view that goes with its own picture, labels and record; any
        // other window gets no view.
        platform::SetWindowViewFactory([this](platform::WindowHandle window) -> std::unique_ptr<platform::WindowView> {
            if (window == m_dialog) return std::make_unique<SkinView>(m_background, m_labels, m_record);
            if (window == m_box) return std::make_unique<SkinView>(m_boxPicture, m_boxLabels, m_boxRecord);
            return nullptr;
        });
        m_frontend = platform::kWindowBootstrap.create();
        m_frontend->DialogOpened(m_dialog, {});
        // The native window is found by its class name, since the frontend hands back no HWND.
        m_hwnd = FindWindowW(L"DAVureruvo", nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // The checks that follow look at the screen, so they need at least one finished paint.
        ASSERT_TRUE(PumpUntil([&] { return m_record.renders > 0; }));
        // What the paint put on the screen has reached the display once the queue is empty.
        platform::PumpMessages(200);
    }
    // The frontend lets go of the dialog first. The factory is then cleared so no new view can
    // point into this fixture. Only then is the window destroyed.
    void TearDown() override {
        if (m_frontend) m_frontend->DialogEnded(m_dialog);
        platform::SetWindowViewFactory({});
        if (m_dialog) platform::DestroyWindow(m_dialog);
    }

    // A message number one above kMsgUser, used only by this fixture's procedure.
    static constexpr uint32_t kRelabel = platform::kMsgUser + 1;
    Image m_background;
    std::vector<Label> m_labels = DialogLabels();
    ViewRecord m_record;
    platform::WindowHandle m_box;
    Image m_boxPicture;
    std::vector<Label> m_boxLabels;
    ViewRecord m_boxRecord;
    platform::WindowHandle m_dialog;
    std::unique_ptr<platform::Frontend> m_frontend;
    HWND m_hwnd = nullptr;
};

TEST_F(WindowWin32Test, TheDialogSitsAtTheOriginCutToItsShapeWithItsKoreanLabelsDrawn) {
    RECT rect{};
    GetWindowRect(m_hwnd, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, m_background.Width());
    EXPECT_EQ(rect.bottom - rect.top, m_background.Height());

    Image shot = CaptureScreen();
    SaveSnapshot(shot, "window-win32.png");
    // The pixel loop below reads shot at every skin coordinate, so the screen must be at least
    // that large.
    ASSERT_GE(shot.Width(), m_background.Width());
    ASSERT_GE(shot.Height(), m_background.Height());
    // Every pure white pixel of the skin is left out (the desktop behind shows: the test's
    // display has a black root), every other pixel outside the labels is the skin's own.
    int whiteShown = 0, whitePixels = 0, wrong = 0;
    for (int y = 0; y < m_background.Height(); ++y) {
        for (int x = 0; x < m_background.Width(); ++x) {
            const platform::Rgba skin = m_background.Pixel(x, y);
            if (platform::IsPureWhite(skin)) {
                ++whitePixels;
                whiteShown += platform::IsPureWhite(shot.Pixel(x, y)) ? 1 : 0;
                continue;
            }
            bool inLabel = false;
            for (const Label& label : m_labels) {
                inLabel |= x >= label.box.x && y >= label.box.y && x < label.box.x + label.box.width &&
                           y < label.box.y + label.box.height;
            }
            if (!inLabel && !(shot.Pixel(x, y) == skin)) ++wrong;
        }
    }
    EXPECT_GT(whitePixels, 0) << "the skin has no cut-out to look at";
    EXPECT_EQ(whiteShown, 0);
    EXPECT_EQ(wrong, 0);
    platform::render::FontSpec font{"微软雅黑", 18, 400};
    std::cout << "labels drawn in the face " << platform::render::FontFileFor(font) << "\n";
    for (const Label& label : m_labels) {
        // More than 20 changed pixels in a box counts as the text having been drawn there.
        EXPECT_GT(DrawnPixels(shot, m_background, label.box), 20)
            << label.text << " (face " << platform::render::FontFileFor(font) << ")";
    }
}

TEST_F(WindowWin32Test, TheTaskbarButtonHasTheIconAndTheSystemMenuTheLauncherItem) {
    HMENU menu = GetSystemMenu(m_hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    wchar_t text[64] = {};
    // MF_BYCOMMAND looks the item up by its command id, 16, not by its position in the menu.
    ASSERT_GT(GetMenuStringW(menu, 16, text, 64, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::wstring(text), L"关于 DAVureruvo(&A)...");
    EXPECT_TRUE(GetWindowLongW(m_hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);  // its own taskbar button
    // A nonzero answer means an icon of that size is set on the window.
    EXPECT_NE(SendMessageW(m_hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(m_hwnd, WM_GETICON, ICON_SMALL, 0), 0);
}

// Mouse input through the system, as a user's hand gives it: absolute moves and presses.
void MoveAndPress(std::initializer_list<std::pair<POINT, DWORD>> steps) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    std::vector<INPUT> inputs;
    for (const auto& [point, button] : steps) {
        INPUT move{};
        move.type = INPUT_MOUSE;
        // Absolute input runs from 0 to 65535 across the screen. On a screen 1280 wide, x = 640
        // gives 640 * 65535 / 1279 = 32793.
        move.mi.dx = point.x * 65535 / (w - 1);
        move.mi.dy = point.y * 65535 / (h - 1);
        move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        inputs.push_back(move);
        // A step with button 0 only moves the pointer.
        if (button) {
            INPUT press{};
            press.type = INPUT_MOUSE;
            press.mi.dwFlags = button;
            inputs.push_back(press);
        }
    }
    // SendInput returns how many events it inserted, so a smaller number means some input never
    // reached the system.
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

TEST_F(WindowWin32Test, APressOnAControlReachesTheViewAndOneOnTheBodyDragsTheWindow) {
    // Presses and releases 7 and 9 pixels inside the control; the view should get the same screen
    // position.
    MoveAndPress({{{kControl.x + 7, kControl.y + 9}, MOUSEEVENTF_LEFTDOWN}, {{kControl.x + 7, kControl.y + 9}, MOUSEEVENTF_LEFTUP}});
    ASSERT_TRUE(PumpUntil([&] { return m_record.presses > 0; }));
    EXPECT_EQ(m_record.lastX, 7 + kControl.x);
    EXPECT_EQ(m_record.lastY, 9 + kControl.y);

    // Drags by (40, 30) from a point outside the control. A window starting at the origin should
    // end up at (40, 30).
    MoveAndPress({{{600, 500}, MOUSEEVENTF_LEFTDOWN}, {{620, 515}, 0}, {{640, 530}, 0}, {{640, 530}, MOUSEEVENTF_LEFTUP}});
    RECT rect{};
    ASSERT_TRUE(PumpUntil([&] {
        GetWindowRect(m_hwnd, &rect);
        return rect.left == 40 && rect.top == 30;
    })) << rect.left << "," << rect.top;
    EXPECT_EQ(m_record.presses, 1);  // the body's press was not the view's
}

TEST_F(WindowWin32Test, ABoxIsCentredOverTheDialogWhichTakesNoInputUntilTheBoxEnds) {
    ASSERT_TRUE(res::LoadPicture(IDB_MSGBOX_BACKGROUND, m_boxPicture));
    m_box = platform::MakeWindow("box", platform::DefaultWindowProc);
    // An empty title and text, and a callback that ignores the result.
    m_frontend->MessageBoxOpened(m_box, "", "", [](bool) {});
    // The box shares the dialog's class, so the search skips past the dialog if it is found first.
    HWND box = FindWindowExW(nullptr, nullptr, L"DAVureruvo", nullptr);
    if (box == m_hwnd) box = FindWindowExW(nullptr, m_hwnd, L"DAVureruvo", nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box, m_hwnd);
    EXPECT_EQ(GetWindow(box, GW_OWNER), m_hwnd);
    ASSERT_TRUE(PumpUntil([&] { return m_boxRecord.renders > 0; }));
    RECT rect{};
    GetWindowRect(box, &rect);
    // Centred over the dialog: a 1280-wide dialog and a 400-wide box would give a left edge of
    // 440.
    EXPECT_EQ(rect.left, (m_background.Width() - m_boxPicture.Width()) / 2);
    EXPECT_EQ(rect.top, (m_background.Height() - m_boxPicture.Height()) / 2);
    EXPECT_EQ(rect.right - rect.left, m_boxPicture.Width());
    // While the box is open the dialog is disabled, so it takes no input.
    EXPECT_FALSE(IsWindowEnabled(m_hwnd));
    EXPECT_FALSE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_APPWINDOW);  // no taskbar button of its own

    // Ending the box should destroy its native window and enable the dialog again.
    m_frontend->MessageBoxEnded(m_box, 2);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(m_hwnd));
    platform::DestroyWindow(m_box);
}

TEST_F(WindowWin32Test, AWorkersMessageWakesTheLoopAndTheNewPictureIsShown) {
    const Image before = CaptureScreen();
    std::atomic<bool> repainted{false};
    std::thread worker([&] {
        // Takes the count before sending, so only a render that comes after the relabel counts.
        const int renders = m_record.renders;
        platform::SendToWindow(m_dialog, kRelabel, 0, 0);
        // The repaint comes through the system's queue of the dialog's thread.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (m_record.renders == renders && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        repainted = m_record.renders != renders;
        // Ends the modal loop with 7 whether or not a repaint came, so RunModal returns and join
        // cannot hang. repainted holds the outcome.
        platform::EndModal(m_dialog, 7);
    });
    // The main thread's modal loop is what handles the relabel message and the paint it asks for.
    EXPECT_EQ(platform::RunModal(m_dialog), 7);
    worker.join();
    ASSERT_TRUE(repainted);
    // Lets the paint reach the display before the screen is captured again.
    platform::PumpMessages(200);
    const Image after = CaptureScreen();
    // Compares with the capture taken before the relabel, so only the changed third label is
    // measured.
    EXPECT_GT(DrawnPixels(after, before, m_labels[2].box), 20);
}

}  // namespace
