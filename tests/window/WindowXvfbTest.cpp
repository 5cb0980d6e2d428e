// The launcher's real window on an X server of its own (Xvfb): its place and shape as the
// server sees them, synthetic pointer input through xdotool, the box it opens, and the
// snapshot it writes when it ends.

#include "tests/support/BuildDirs.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "tests/support/Xvfb.h"
#include "platform/render/Image.h"
#include "res/Resources.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <iostream>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>


namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TempDir;

// The longest any wait for the launcher may take; every wait below uses it.
constexpr auto kTimeout = std::chrono::seconds(10);

// One Xvfb server for the whole run, on a display number it picks itself.
struct XServer {
    pid_t pid = 0;
    std::string name;  // ":N"
    Display* display = nullptr;
};
XServer* g_server = nullptr;

class XvfbEnvironment : public testing::Environment {
public:
    void SetUp() override {
        std::string name;
        pid_t pid = testsupport::StartXvfb(name);
        if (pid < 0) return;
        auto server = new XServer;
        server->pid = pid;
        server->name = name;
        server->display = XOpenDisplay(server->name.c_str());
        // Windows come and go while the tests look at them: a request about one that has
        // just gone is not a failure.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        g_server = server;
    }
    void TearDown() override {
        if (!g_server) return;
        if (g_server->display) XCloseDisplay(g_server->display);
        testsupport::StopXvfb(g_server->pid);
        delete g_server;
        g_server = nullptr;
    }
};
const auto* g_environment = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

platform::Image Picture(int id) {
    platform::Image image;
    EXPECT_TRUE(res::LoadPicture(id, image)) << id;
    return image;
}

struct XWindowInfo {
    Window window = 0;
    XWindowAttributes attributes{};
};

class WindowXvfbTest : public testing::Test {
protected:
    void SetUp() override {
        if (!g_server || !g_server->display) GTEST_SKIP() << "Xvfb could not be started";
        if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        m_display = g_server->display;
        const std::string bin = testsupport::BinDir();
        m_snapshot = m_dir / "snapshot.png";
        std::vector<std::string> env = {"DISPLAY=" + g_server->name, "DAVURERUVO_UI=window",
                                        "DAVURERUVO_SNAPSHOT=" + m_snapshot};
        // No desktop session bus here: without one, the window library's input-method setup
        // has the message-bus library start one, forking the launcher while its other threads
        // run, and in a sanitizer build that child now and then never ends (the window then
        // never appears). A desktop has its bus; the test says there is none.
        env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
        // In a sanitizer build, what the system's libraries leave behind is not ours to report.
        env.push_back("LSAN_OPTIONS=suppressions=" + testsupport::SourceDir() +
                      "/tests/window/lsan.supp:print_suppressions=0");
        m_bin = bin;
        const std::string launcherDir = PrepareLauncherDir();
        m_pid = testsupport::SpawnProgram({launcherDir + "/DAVureruvo.exe", "-runbin"}, env, launcherDir, m_dir / "out.txt");
        ASSERT_GT(m_pid, 0);
        ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }))
            << "the dialog did not appear (" << Windows().size() << " windows of the launcher shown); the launcher said:\n"
            << testsupport::ReadFile(m_dir / "out.txt");
    }

    // Makes the directory the launcher runs in, with the launcher in it (it works in its
    // own directory), and returns it. By default its self-update waits on a silent server:
    // the window stays as it opened.
    virtual std::string PrepareLauncherDir() {
        std::filesystem::copy_file(m_bin + "/DAVureruvo.exe", m_dir / "DAVureruvo.exe");
        testsupport::WriteFile(m_dir / "launcher.ini", "[launcher]\nlauncherUrl=" + m_silent.BaseUrl() +
                                                           "/VELDMOR\n[bi]\nbiUrl=" + m_refused.BaseUrl() + "\n");
        return m_dir.Path();
    }

    void TearDown() override {
        if (HasFailure()) std::cerr << "the launcher said:\n" << testsupport::ReadFile(m_dir / "out.txt");
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    template <typename Condition>
    bool WaitFor(Condition condition) {
        auto deadline = Clock::now() + kTimeout;
        while (Clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The launcher's windows the server shows, in stacking order.
    std::vector<XWindowInfo> Windows() {
        std::vector<XWindowInfo> found;
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count)) return found;
        Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            bool ours = XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &data) == Success &&
                        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == m_pid;
            if (data) XFree(data);
            XWindowInfo info;
            info.window = children[i];
            if (ours && XGetWindowAttributes(m_display, children[i], &info.attributes) &&
                info.attributes.map_state == IsViewable)
                found.push_back(info);
        }
        if (children) XFree(children);
        return found;
    }

    // The pixel the screen shows at x, y.
    platform::Rgba ScreenPixel(int x, int y) {
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {};
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return platform::Rgba{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), 255};
    }

    // Every pixel of the window covered by its bounding shape equals !IsPureWhite(picture).
    void ExpectShapeLeavesOutWhite(Window window, const platform::Image& picture) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(m_display, window, ShapeBounding, &count, &ordering);
        ASSERT_NE(rects, nullptr);
        std::vector<bool> covered(static_cast<size_t>(picture.Width()) * picture.Height(), false);
        for (int i = 0; i < count; ++i) {
            for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
                for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x)
                    if (picture.Contains(x, y)) covered[static_cast<size_t>(y) * picture.Width() + x] = true;
        }
        XFree(rects);
        int wrong = 0, cut = 0;
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                bool white = platform::IsPureWhite(picture.Pixel(x, y));
                cut += white ? 1 : 0;
                if (covered[static_cast<size_t>(y) * picture.Width() + x] == white) ++wrong;
            }
        }
        EXPECT_GT(cut, 0);
        EXPECT_EQ(wrong, 0);
    }

    void Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = testsupport::SpawnProgram(argv, {"DISPLAY=" + g_server->name}, "", m_dir / "xdotool.txt");
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args.front();
    }
    void ClickAt(int x, int y) { Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

    // Waits for the launcher to end; its exit status then says whether it ended cleanly
    // (a sanitizer build reports its findings with a failing status).
    bool WaitEnded() {
        bool ended = WaitFor([&] { return waitpid(m_pid, &m_status, WNOHANG) == m_pid; });
        m_ended = ended;
        return ended;
    }

    Display* m_display = nullptr;
    std::string m_bin;
    TempDir m_dir;
    testsupport::SilentPort m_silent;
    testsupport::RefusedPort m_refused;
    std::string m_snapshot;
    pid_t m_pid = 0;
    bool m_ended = false;
    int m_status = 0;
};

// A point of a button (screen coordinates, button at bx, by) where its mask is white and
// the background under it is not: the button's masked-out part over the window.
std::optional<std::pair<int, int>> MaskedOutPoint(int maskId, int bx, int by, const platform::Image& background) {
    platform::Image mask = Picture(maskId);
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x)
            if (platform::IsPureWhite(mask.Pixel(x, y)) && !platform::IsPureWhite(background.Pixel(bx + x, by + y)))
                return std::make_pair(bx + x, by + y);
    return std::nullopt;
}

}  // namespace

TEST_F(WindowXvfbTest, TheDialogSitsAtTheOriginAndItsShapeLeavesOutTheWhitePixels) {
    std::vector<XWindowInfo> windows = Windows();
    ASSERT_EQ(windows.size(), 1u);
    const XWindowAttributes& a = windows[0].attributes;
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 1280);
    EXPECT_EQ(a.height, 720);
    ExpectShapeLeavesOutWhite(windows[0].window, Picture(IDB_MAIN_BACKGROUND));
    // The window's class names the launcher, not the file it happens to run from.
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(m_display, windows[0].window, &hint), 0);
    EXPECT_STREQ(hint.res_class, "DAVureruvo");
    EXPECT_STREQ(hint.res_name, "DAVureruvo");
    XFree(hint.res_name);
    XFree(hint.res_class);
}

TEST_F(WindowXvfbTest, ButtonsReactOnlyInsideTheirMasksAndCloseAsksInACentredBox) {
    platform::Image background = Picture(IDB_MAIN_BACKGROUND);
    auto corner = MaskedOutPoint(IDB_CLOSE_MASK, 1230, 20, background);
    ASSERT_TRUE(corner.has_value());

    // A click on the close button's masked-out corner, a press on the close button moved
    // off before the release, and Escape: none of them asks anything.
    ClickAt(corner->first, corner->second);
    Xdotool({"mousemove", "1250", "40", "mousedown", "1", "mousemove", "640", "300", "mouseup", "1"});
    Xdotool({"key", "Escape"});

    // Then a press held on the repair button: once it shows pressed, everything before it
    // has been handled.
    platform::Image normal = Picture(IDB_REPAIR_NORMAL), pressed = Picture(IDB_REPAIR_PRESSED), mask = Picture(IDB_REPAIR_MASK);
    int px = -1, py = -1;
    for (int y = 0; y < 40 && px < 0; ++y)
        for (int x = 0; x < 40 && px < 0; ++x)
            if (mask.Pixel(x, y) == platform::Rgba{0, 0, 0, 255} && normal.Pixel(x, y) != pressed.Pixel(x, y)) px = x, py = y;
    ASSERT_GE(px, 0);
    Xdotool({"mousemove", "1150", "40", "mousedown", "1"});
    platform::Rgba want = pressed.Pixel(px, py);
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(1130 + px, 20 + py) == want; })) << "the repair button never showed pressed";
    Xdotool({"mousemove", "640", "300", "mouseup", "1"});
    EXPECT_EQ(Windows().size(), 1u);
    EXPECT_EQ(waitpid(m_pid, nullptr, WNOHANG), 0);

    // A click inside the close button opens the box, centred over the dialog and shaped.
    ClickAt(1250, 40);
    ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; }));
    XWindowInfo box = Windows()[1];
    EXPECT_EQ(box.attributes.x, (1280 - 542) / 2);
    EXPECT_EQ(box.attributes.y, (720 - 260) / 2);
    EXPECT_EQ(box.attributes.width, 542);
    EXPECT_EQ(box.attributes.height, 260);
    ExpectShapeLeavesOutWhite(box.window, Picture(IDB_MSGBOX_BACKGROUND));

    // Its confirm button is drawn, and confirming ends the launcher.
    platform::Image confirm = Picture(IDB_MSGBOX_OK_NORMAL), confirmMask = Picture(IDB_MSGBOX_OK_MASK);
    int bx = box.attributes.x + 315, by = box.attributes.y + 199;
    EXPECT_TRUE(WaitFor([&] {
        platform::Rgba p = confirm.Pixel(85, 24);
        return ScreenPixel(bx + 85, by + 24) == platform::Rgba{p.r, p.g, p.b, 255};
    }));
    ASSERT_EQ(confirmMask.Pixel(85, 24), (platform::Rgba{0, 0, 0, 255}));
    ClickAt(bx + 85, by + 24);
    ASSERT_TRUE(WaitEnded());
    EXPECT_TRUE(WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0) << testsupport::ReadFile(m_dir / "out.txt");

    // The snapshot it wrote: the bare dialog at its size, the start button disabled.
    std::ifstream in(m_snapshot, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::Image snapshot;
    ASSERT_TRUE(platform::DecodePng(std::span(reinterpret_cast<const unsigned char*>(png.data()), png.size()), snapshot));
    EXPECT_EQ(snapshot.Width(), 1280);
    EXPECT_EQ(snapshot.Height(), 720);
    EXPECT_EQ(snapshot.Pixel(640, 300), background.Pixel(640, 300));
    platform::Image disabled = Picture(IDB_START_DISABLED);
    EXPECT_EQ(snapshot.Pixel(1010 + 120, 615 + 32), disabled.Pixel(120, 32));
}

// The real window during a game patch: a patch of four packages whose last one never
// arrives, so the window is caught mid-run.
class WindowPatchTest : public WindowXvfbTest {
protected:
    static constexpr const char* kPatchPath = "/VELDMOR/AutoPatch/AutoPatch_1.0_1.1/";
    // The packages' size limit, and the faults on the published patch (its folder given).
    virtual std::string PackageMib() const { return "1"; }
    virtual std::vector<std::string> PatchFaults(const std::string&) const {
        return {std::string(kPatchPath) + "patch_1.0_1.1_3.zip=stall"};
    }

    std::string PrepareLauncherDir() override {
        const std::string root = m_dir / "root";
        for (int v = 0; v < 2; ++v) {
            const std::string src = m_dir / ("src/1." + std::to_string(v));
            std::filesystem::create_directories(src + "/client");
            for (int f = 0; f < 4; ++f) {
                std::string data(1200000, '\0');
                for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + f * 7 + v * 977) & 0xFF);
                testsupport::WriteFile(src + "/client/d" + std::to_string(f) + ".bin", data);
            }
        }
        std::filesystem::create_directories(m_dir / "src/launcher");
        std::filesystem::copy_file(m_bin + "/DAVureruvo.exe", m_dir / "src/launcher/DAVureruvo.exe");
        Publish({"--out", m_dir / "www0/VELDMOR", "--game", "1.0=" + (m_dir / "src/1.0")});
        Publish({"--out", m_dir / "www/VELDMOR", "--game", "1.0=" + (m_dir / "src/1.0"), "--game",
                 "1.1=" + (m_dir / "src/1.1"), "--launcher", "1.0=" + (m_dir / "src/launcher"), "--no-deltas",
                 "--no-lzma", "--package-mib", PackageMib()});
        // Client 1.0 installed; the launcher current.
        std::filesystem::copy(m_dir / "src/1.0", root, std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(m_dir / "www0/VELDMOR/GameVersion/Game_1.0/GameInfo.ini", root + "/GameInfo.ini");
        const std::string launcher = root + "/launcher";
        std::filesystem::create_directories(launcher);
        std::filesystem::copy_file(m_bin + "/DAVureruvo.exe", launcher + "/DAVureruvo.exe");
        std::filesystem::copy_file(m_dir / "www/VELDMOR/LauncherVersion/Launcher_1.0/GameInfo.ini",
                                   launcher + "/GameInfo.ini");
        testsupport::UpdateServerOptions options;
        options.faults = PatchFaults(m_dir / ("www" + std::string(kPatchPath)));
        m_server = std::make_unique<testsupport::UpdateServer>(m_dir / "www", options);
        const std::string base = m_server->BaseUrl() + "/VELDMOR";
        testsupport::WriteFile(launcher + "/launcher.ini", "[update]\nupdateUrl=" + base + "\n[launcher]\nlauncherUrl=" +
                                                               base + "\n[bi]\nbiUrl=" + m_refused.BaseUrl() + "\n");
        return launcher;
    }

    void Publish(std::vector<std::string> args) {
        args.insert(args.begin(), m_bin + "/dav-publish");
        pid_t pid = testsupport::SpawnProgram(args, {}, "", m_dir / "publish.txt");
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadFile(m_dir / "publish.txt");
    }

    std::unique_ptr<testsupport::UpdateServer> m_server;
};

TEST_F(WindowPatchTest, MidPatchTheBarHasMovedAndTheLabelsShow) {
    // Three of four packages are in: the patch's progress stands at 75 %.
    const int barX = 127, barY = 640, barInner = 830;
    platform::Image fill = Picture(IDB_PROGRESS_FILL);
    const int x = barInner * 60 / 100;  // inside the done part at 75 %, beyond it at idle (1 %)
    auto filledAt = [&](int dx) {
        platform::Rgba p = ScreenPixel(barX + dx, barY), f = fill.Pixel(dx, 4);
        return p.r == f.r && p.g == f.g && p.b == f.b;
    };
    // The self-update before the patch moves the bar through the same quarters for a moment:
    // wait for the patch's own state, three quarters done and the last quarter still to come,
    // held while the last package stalls.
    auto midPatch = [&] { return filledAt(x) && !filledAt(barInner - 10); };
    ASSERT_TRUE(WaitFor([&] {
        if (!midPatch()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return midPatch();
    }))
        << testsupport::ReadFile(m_dir / "root/launcher/Launch.log");
    // The percent label (830, 655, 150 x 20) shows white text.
    auto whiteInPercentLabel = [&] {
        int white = 0;
        for (int y = 655; y < 675; ++y) {
            for (int lx = 830; lx < 980; ++lx) {
                platform::Rgba p = ScreenPixel(lx, y);
                white += p.r > 200 && p.g > 200 && p.b > 200 ? 1 : 0;
            }
        }
        return white;
    };
    EXPECT_TRUE(WaitFor([&] { return whiteInPercentLabel() > 20; }));
}

// The real window while one large package arrives slowly: the server sends half of it and
// then holds the rest back. The bar and the percentage follow the bytes received, so the bar
// stands at half its length meanwhile instead of at its minimum.
class WindowSlowPackageTest : public WindowPatchTest {
protected:
    std::string PackageMib() const override { return "64"; }
    std::vector<std::string> PatchFaults(const std::string& patchDir) const override {
        const std::string package = "patch_1.0_1.1_0.zip";
        const auto half = std::filesystem::file_size(patchDir + package) / 2;
        return {std::string(kPatchPath) + package + "=stall:" + std::to_string(half)};
    }
};

TEST_F(WindowSlowPackageTest, TheBarFollowsTheBytesOfAPackageInTransfer) {
    const int barX = 127, barY = 640, barInner = 830;
    platform::Image fill = Picture(IDB_PROGRESS_FILL);
    auto filledAt = [&](int dx) {
        platform::Rgba p = ScreenPixel(barX + dx, barY), f = fill.Pixel(dx, 4);
        return p.r == f.r && p.g == f.g && p.b == f.b;
    };
    // The self-update before the patch moves the bar through its quarters for a moment; half
    // of the package held for a while is the patch's own state.
    auto halfway = [&] { return filledAt(barInner * 40 / 100) && !filledAt(barInner * 60 / 100); };
    EXPECT_TRUE(WaitFor([&] {
        if (!halfway()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return halfway();
    })) << testsupport::ReadFile(m_dir / "root/launcher/Launch.log");
}
