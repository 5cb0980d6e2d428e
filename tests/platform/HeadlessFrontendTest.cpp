// The headless front-end: its "[ui] " lines and escapes, answers from the environment, the
// end of the work (press start once or end the dialog), interrupts pressing close, and the
// choice of the backend.

#include "platform/Frontend.h"
#include "platform/headless/HeadlessFrontend.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace platform;
using namespace platform::headless;

namespace {

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    // Only the name pointer is kept, so the name must outlive the object; every use here passes a
    // string literal. The old value is read before anything changes so that the destructor can put
    // it back.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Puts the variable back as it was at construction. A variable that was absent before stays
    // absent, so one case's setting cannot leak into the next test or loop iteration.
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    // Holds the value from before construction, or nullopt if the variable was unset. A variable
    // set to the empty string still counts as set, because getenv returns a non-null pointer for
    // it.
    std::optional<std::string> m_old;
};

// Only carriage return, line feed and backslash become two-character escapes. Tabs, pipes, percent
// signs and non-ASCII text pass through unchanged. For example, "a\r\nb" comes out as a,
// backslash, r, backslash, n, b, so every "[ui] " record stays on one output line.
TEST(HeadlessFrontendTest, EscapesCarriageReturnLineFeedAndBackslashOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain 텍스트 100%", "plain 텍스트 100%"},
        {"\n\n정말로 종료하시겠습니까?", "\\n\\n정말로 종료하시겠습니까?"},
        {"a\r\nb", "a\\r\\nb"},
        {"..\\client\\", "..\\\\client\\\\"},
        {"tab\tstays|pipe", "tab\tstays|pipe"},
    };
    // Streaming the input names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(EscapeUiText(c.in), c.out) << c.in;
}

TEST(HeadlessFrontendTest, ParsesAnswerLists) {
    // An empty list yields no answers at all, not a single false one.
    EXPECT_EQ(ParseAnswers(""), std::vector<bool>{});
    EXPECT_EQ(ParseAnswers("yes"), std::vector<bool>{true});
    // Entries are split at commas. Surrounding blanks and letter case are ignored, so " YES "
    // counts as yes. The empty entry and "maybe" both count as no, so five entries give five
    // answers.
    EXPECT_EQ(ParseAnswers("yes,no, YES ,,maybe"), (std::vector<bool>{true, false, true, false, false}));
}

// The bar has 40 cells, so each cell is 2.5 percent. 50 gives 20 '#' and 20 '.', and 250 is
// clamped to 100, giving 40 '#'. The leading carriage return lets each new bar overwrite the last
// one.
TEST(HeadlessFrontendTest, ProgressBarLineIsClamped) {
    EXPECT_EQ(ProgressBarLine(0), "\r[" + std::string(40, '.') + "] 0%");
    EXPECT_EQ(ProgressBarLine(50), "\r[" + std::string(20, '#') + std::string(20, '.') + "] 50%");
    EXPECT_EQ(ProgressBarLine(250), "\r[" + std::string(40, '#') + "] 100%");
}

// A dialog window run modally while the front-end watches it, with stdout captured.
struct HeadlessRun {
    // Counts command presses for id 1024 (start) and 1007 (close). A close ends the modal loop
    // with 2, the same result hooks.end gives, so every path that ends the dialog makes RunModal
    // return 2.
    WindowHandle dialog = MakeWindow("dialog", [this](WindowHandle w, uint32_t msg, WParam wp, LParam lp) {
        if (msg == kMsgCommand && wp == 1024) ++startPresses;
        if (msg == kMsgCommand && wp == 1007) {
            ++closePresses;
            EndModal(w, 2);
        }
        // Every message, counted or not, still gets default processing.
        return DefaultWindowProc(w, msg, wp, lp);
    });
    int startPresses = 0;
    int closePresses = 0;
    bool ended = false;

    // Posting the presses, rather than calling the handler directly, makes them arrive through the
    // running modal loop the way real clicks would.
    DialogHooks Hooks(std::function<bool()> workRunning) {
        DialogHooks hooks;
        hooks.startButtonId = 1024;
        hooks.workRunning = std::move(workRunning);
        hooks.pressStart = [this] { PostToWindow(dialog, kMsgCommand, 1024, 0); };
        hooks.pressClose = [this] { PostToWindow(dialog, kMsgCommand, 1007, 0); };
        hooks.end = [this] {
            ended = true;
            EndModal(dialog, 2);
        };
        return hooks;
    }
    ~HeadlessRun() { DestroyWindow(dialog); }
};

// Three answers are given for five boxes. They are used in order, and every box after the list
// runs out is answered no.
TEST(HeadlessFrontendTest, PrintsContractLinesAndAnswersBoxesInOrderThenNo) {
    ScopedEnv answers("DAVURERUVO_ANSWERS", "yes,no,yes");
    // START is unset so that the front-end never presses start in this test.
    ScopedEnv start("DAVURERUVO_START", std::nullopt);
    testing::internal::CaptureStdout();
    std::vector<bool> given;
    {
        HeadlessFrontend frontend;
        HeadlessRun run;
        frontend.LabelChanged(1021, "업데이트확인중");
        // The trailing CR LF is escaped, so this label still prints as one line.
        frontend.LabelChanged(1016, "1/3\r\n");
        frontend.ProgressChanged(42);
        frontend.ButtonEnabled(1024, false);
        for (int i = 0; i < 5; ++i) {
            frontend.MessageBoxOpened(run.dialog, "안내", "게임 설치에 실패하였습니다.", [&](bool yes) { given.push_back(yes); });
            // Result 1 stands for yes and 2 for no, and each appears in the output as "[ui] answer
            // N".
            frontend.MessageBoxEnded(run.dialog, given.back() ? 1 : 2);
        }
        frontend.ButtonEnabled(1024, true);
        frontend.DialogEnded(run.dialog);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(given, (std::vector<bool>{true, false, true, false, false}));
    std::string box = "[ui] msgbox 안내|게임 설치에 실패하였습니다.\n";
    EXPECT_EQ(out, "[ui] label 1021 업데이트확인중\n"
                   "[ui] label 1016 1/3\\r\\n\n"
                   "[ui] progress 42\n"
                   "[ui] button 1024 off\n" +
                       box + "[ui] answer 1\n" + box + "[ui] answer 2\n" + box + "[ui] answer 1\n" + box +
                       "[ui] answer 2\n" + box + "[ui] answer 2\n" +
                       "[ui] button 1024 on\n"
                       "[ui] end\n");
}

// Start is turned off, then on. Once it is on, the front-end polls workRunning until the work
// stops, then ends the dialog through the end hook without pressing start.
TEST(HeadlessFrontendTest, EndsTheDialogOnceTheStartButtonIsOnAndNothingRuns) {
    ScopedEnv start("DAVURERUVO_START", std::nullopt);
    testing::internal::CaptureStdout();
    HeadlessFrontend frontend;
    HeadlessRun run;
    int checksWhileBusy = 0;
    frontend.ButtonEnabled(1024, false);
    // The probe returns true on calls 1 and 2 (1<3, 2<3) and false on call 3. The count of at
    // least 3 shows the front-end kept waiting while the work ran.
    frontend.DialogOpened(run.dialog, run.Hooks([&] { return ++checksWhileBusy < 3; }));
    // The work ends: start enabled while the worker still finishes its last send.
    frontend.ButtonEnabled(1024, true);
    EXPECT_EQ(RunModal(run.dialog), 2);
    frontend.DialogEnded(run.dialog);
    // The output is not checked here, but the capture still has to be ended.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.startPresses, 0);
    EXPECT_GE(checksWhileBusy, 3);
}

TEST(HeadlessFrontendTest, PressesStartOnceWhenAskedAndEndsTheDialogIfItStaysOpen) {
    ScopedEnv start("DAVURERUVO_START", "1");
    testing::internal::CaptureStdout();
    HeadlessFrontend frontend;
    HeadlessRun run;
    frontend.DialogOpened(run.dialog, run.Hooks([] { return false; }));
    EXPECT_EQ(RunModal(run.dialog), 2);  // the start button starts enabled in this dialog
    frontend.DialogEnded(run.dialog);
    testing::internal::GetCapturedStdout();
    // Start is pressed exactly once, even though the dialog stays open across later polls until
    // the end hook closes it.
    EXPECT_EQ(run.startPresses, 1);
    EXPECT_TRUE(run.ended);
}

// START asks for a press, but the start button is off, so no press ever comes. Only the SIGTERM
// ends the dialog.
TEST(HeadlessFrontendTest, WaitsWhileTheStartButtonIsOffAndAnInterruptEndsTheDialog) {
    ScopedEnv start("DAVURERUVO_START", "1");
    testing::internal::CaptureStdout();
    HeadlessFrontend frontend;
    HeadlessRun run;
    frontend.ButtonEnabled(1024, false);
    frontend.DialogOpened(run.dialog, run.Hooks([] { return false; }));
    // Several polls pass with the start button off: nothing happens. Then an interrupt.
    std::thread interrupter([] {
        // Waiting three poll periods lets several polls run with the button off before the signal
        // arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kIdlePollMs));
        // The signal is raised from a second thread while the main thread is blocked in RunModal.
        std::raise(SIGTERM);
    });
    EXPECT_EQ(RunModal(run.dialog), 2);
    // The thread is joined only after RunModal has returned.
    interrupter.join();
    frontend.DialogEnded(run.dialog);
    testing::internal::GetCapturedStdout();
    // Ended with the cancel result, as a confirmed close does, and without asking.
    EXPECT_EQ(run.closePresses, 0);
    EXPECT_EQ(run.startPresses, 0);
    EXPECT_TRUE(run.ended);
}

TEST(HeadlessFrontendTest, ChoosesTheBackendByVariableAndDisplay) {
    // Static so that the capture-free probe lambda can read it and each case can set it before
    // choosing.
    static bool windowAvailable = false;
    // Behaves like the headless front-end but reports the name "window", so Name() shows which
    // bootstrap built the result.
    struct FakeWindow : HeadlessFrontend {
        std::string_view Name() const override { return "window"; }
    };
    const FrontendBootstrap window = {"window", [] { return windowAvailable; },
                                      []() -> std::unique_ptr<Frontend> { return std::make_unique<FakeWindow>(); }};
    // The window bootstrap comes first, and headless is the last entry to fall back to.
    const FrontendBootstrap withWindow[] = {window, kHeadlessBootstrap};
    const FrontendBootstrap headlessOnly[] = {kHeadlessBootstrap};

    struct Case {
        std::optional<std::string> ui;
        std::optional<std::string> display;
        bool windowLinked;
        bool windowAvailable;
        const char* chosen;
        bool fallback;
    } cases[] = {
        {"headless", ":0", true, true, "headless", false},
        {"window", std::nullopt, true, true, "window", false},
        {std::nullopt, std::nullopt, true, true, "window", false},   // the window backend opens a display
        {std::nullopt, std::nullopt, true, false, "headless", false},
        {"window", ":0", true, false, "headless", true},
        {"window", ":0", false, false, "headless", true},
        {std::nullopt, ":0", false, false, "headless", true},        // a display, but no window backend yet
        {std::nullopt, std::nullopt, false, false, "headless", false},
    };
    // WAYLAND_DISPLAY is unset for the whole loop, so only DISPLAY varies between cases.
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    for (const Case& c : cases) {
        // These scoped variables are restored at the end of each iteration.
        ScopedEnv ui("DAVURERUVO_UI", c.ui);
        ScopedEnv display("DISPLAY", c.display);
        windowAvailable = c.windowAvailable;
        // With windowLinked false, only the headless bootstrap is offered.
        FrontendChoice choice = c.windowLinked ? ChooseFrontend(withWindow) : ChooseFrontend(headlessOnly);
        ASSERT_TRUE(choice.frontend);
        EXPECT_EQ(choice.frontend->Name(), c.chosen) << choice.description;
        EXPECT_NE(choice.description.find(std::string("ui backend: ")), std::string::npos);
        // A fallback is reported only when a window was wanted, either by the variable or through
        // a set DISPLAY, and could not be had. An unset display with no window available picks
        // headless without one.
        EXPECT_EQ(choice.description.find("falling back to headless") != std::string::npos, c.fallback)
            << choice.description;
    }
}

}  // namespace

// The display is probed once: a display that answered the choice is not asked again, so a
// second connection refused by a busy X server does not end in a mislabelled fallback.
TEST(HeadlessFrontendTest, TheDisplayIsProbedOnce) {
    // Counts calls to the probe. It succeeds only on its first call, so a second probe in the same
    // choice would fail.
    static int probes = 0;
    struct FakeWindow : HeadlessFrontend {
        std::string_view Name() const override { return "window"; }
    };
    const FrontendBootstrap window = {"window", [] { return ++probes == 1; },
                                      []() -> std::unique_ptr<Frontend> { return std::make_unique<FakeWindow>(); }};
    const FrontendBootstrap backends[] = {window, kHeadlessBootstrap};
    // With the UI variable unset, the choice rests on probing rather than on a named backend.
    ScopedEnv ui("DAVURERUVO_UI", std::nullopt);
    FrontendChoice choice = ChooseFrontend(backends);
    ASSERT_TRUE(choice.frontend);
    EXPECT_EQ(choice.frontend->Name(), "window") << choice.description;
    // Exactly one probe shows that the answer from the first probe was reused.
    EXPECT_EQ(probes, 1);
}
