// The main dialog at work, alone: the procedures' messages sent to it as a worker would,
// the labels, bar, events and follow-ups they lead to; the formatted texts; the timer; the
// game start with a real process in a temporary game root.

#include "common/ProcedureMessages.h"
#include "common/Timings.h"
#include "common/UiTexts.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "tests/support/RecordingFrontend.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/CDAVureruvoDlg.h"
#include "ui/ControlIds.h"
#include "ui/GameStart.h"
#include "ui/WorkFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

namespace fs = std::filesystem;
using platform::LParam;
using platform::WindowHandle;
using platform::WParam;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

namespace {

// Every "begin install", "begin patch" and "begin repair" line the tests expect ends with this
// address.
constexpr char kUrl[] = "http://127.0.0.1:8620/VELDMOR";

// Passes a string's address in a WParam; the literals used live for the whole run, and the tests
// read labels right after each Send, relying on the dialog having read the text by then.
WParam Text(const char* text) { return reinterpret_cast<WParam>(text); }

// Dialog texts are UTF-16; converting them lets the checks compare them with UTF-8 literals.
std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// A game root whose launcher directory is the current one, with an empty registry.
struct GameRoot {
    testsupport::TempDir dir;
    // Declared after dir, so the directory exists first; each GameRoot gives the variable its own
    // path inside its directory for as long as it lives, and the variable is restored when it
    // ends.
    testsupport::ScopedEnv registry{"DAVURERUVO_REGISTRY", (dir / "registry").c_str()};
    // Creates root/launcher before cd, declared next, makes it the current directory; members are
    // built in declaration order, so reordering them would change into a missing directory.
    std::string launcher = [this] {
        fs::create_directories(dir / "root/launcher");
        return dir / "root/launcher";
    }();
    testsupport::ScopedCurrentDir cd{launcher};

    // The tests treat a GameInfo.ini beside the launcher directory as an installed client: with it
    // the choice is a patch, and without it an install.
    void InstallClientList() { WriteFile(dir / "root/GameInfo.ini", "[GameInfo]\n"); }
    // The runtime's uninstall entry under subkey with the display name given.
    void RegisterRuntime(const std::string& subkey, const std::u16string& displayName) {
        platform::RegistryKey key;
        // The entry's path is RUNTIME_UNINSTALL_KEY followed directly by subkey, so subkey carries
        // its own braces.
        ASSERT_TRUE(key.Create(platform::RegistryHive::LocalMachine, std::string(RUNTIME_UNINSTALL_KEY) + subkey));
        ASSERT_TRUE(key.WriteString(RUNTIME_DISPLAY_NAME_VALUE, displayName));
    }
    // The braced subkey that the first runtime case also uses, with RUNTIME_PROOF_TEXT as the
    // display name; the game-start tests that call this see no runtime offer.
    void RegisterRuntime() { RegisterRuntime("{F65DB027-AFF3-4070-886A-0D87064AABB1}", RUNTIME_PROOF_TEXT); }
    // An executable script at path (relative to the game root).
    void Script(const std::string& path, const std::string& body) {
        // The #!/bin/sh line lets the file run as a shell script, and owner_all makes it
        // executable; any missing directories on the way are created.
        testsupport::WriteFileMakingDirs(dir / ("root/" + path), "#!/bin/sh\n" + body);
        fs::permissions(dir / ("root/" + path), fs::perms::owner_all);
    }
};

// The dialog with a recording front-end and recording services. script runs on the
// user-interface thread once the dialog is open, sending messages as a worker would; the
// dialog then ends unless the script has left something running.
struct WorkRun {
    ScopedRecordingFrontend frontend;
    std::shared_ptr<RecordingServices::Log> work = std::make_shared<RecordingServices::Log>();
    CDAVureruvoDlg dlg{std::make_unique<RecordingServices>(work)};
    // Set when the dialog opens, before the script runs; Send and the tests' own SendToWindow
    // calls target it.
    WindowHandle dialog;

    LParam Send(uint32_t message, WParam wParam = 0, LParam lParam = 0) {
        return platform::SendToWindow(dialog, message, wParam, lParam);
    }
    std::string Label(int id) { return Utf8(dlg.Model().GetText(id)); }
    int Progress() { return dlg.Model().Find(IDC_PROGRESS)->position; }
    bool StartEnabled() { return dlg.Model().Find(IDC_BTN_START)->enabled; }
    // Keeps only reporting lines, those starting with "event " or "async " (rfind at position 0
    // tests a prefix), and drops begin, init, shutdown and other work lines.
    Lines Events() {
        Lines events;
        for (const std::string& line : work->Lines())
            if (line.rfind("event ", 0) == 0 || line.rfind("async ", 0) == 0) events.push_back(line);
        return events;
    }

    // Runs the dialog: script at open; afterwards ends it (keepOpen: leaves it to the script).
    void Run(const std::function<void(WorkRun&)>& script, bool keepOpen = false) {
        frontend->onOpened = [this, script, keepOpen](WindowHandle window, platform::DialogHooks& hooks) {
            dialog = window;
            // Clears what initialisation recorded (the launcher-start report, init, begin
            // self-update) so the expected lines hold only the script's effects and what follows
            // the dialog's end.
            work->Clear();
            script(*this);
            // With keepOpen the dialog has to end by itself, as it does after a self-update or a
            // game start.
            if (!keepOpen) hooks.end();
        };
        dlg.DoModal();
    }
};

// The file's content once it equals expected, or as it is after a few seconds (the game
// runs on after the dialog has ended).
std::string WaitForFile(const std::string& path, const std::string& expected) {
    // Polls every 10 ms up to 500 times, which is five seconds, since the game or the restarted
    // launcher runs as a separate process after the dialog has ended.
    for (int i = 0; i < 500 && ReadFile(path) != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(path);
}

TEST(DialogWorkTest, FormattedTexts) {
    struct Case {
        std::u16string actual;
        const char* expected;
    } cases[] = {
        {PercentText(12.345), "12.35%"},
        {PercentText(0), "0.00%"},
        {PercentSizesText(50, 512, 1024), "50.00%(512B/1.0KB)"},
        {PercentSizesText(0, 1536, 1073741824), "0.00%(1.5KB/1.0GB)"},
        {PercentSizesText(100, 3.5 * 1048576, 3.5 * 1048576), "100.00%(3.5MB/3.5MB)"},
        {SpeedText("1.5K"), "1.5KB/s"},
        {CountText(1, 3), "1/3"},
        {TimeSpanText(86400 + 3661), "01:01:01"},
        {TimeSpanText(3661), "01:01:01"},
        {TimeSpanText(59.9), "00:00:59"},
        {MilestoneText(46), "46.00"},
        {LastPathComponent(u"Data\\Maps\\x.pak"), "x.pak"},
        {LastPathComponent(u"readme.txt"), "readme.txt"},
        // Values that cannot be shown as they are: a shrinking total, no total, no number.
        {PercentText(PercentOf(150, 100)), "100.00%"},
        {PercentText(PercentOf(5, 0)), "0.00%"},
        {PercentText(-3), "0.00%"},
        {PercentText(std::numeric_limits<double>::quiet_NaN()), "0.00%"},
        {PercentText(std::numeric_limits<double>::infinity()), "0.00%"},
        {TimeSpanText(-20), "00:00:00"},
        {TimeSpanText(std::numeric_limits<double>::quiet_NaN()), "00:00:00"},
    };
    // Percentages show two decimals and sizes one, each in the largest fitting unit: 1536 bytes
    // are 1.5KB and 1073741824 are 1.0GB. TimeSpanText drops whole days, so 86400 + 3661 seconds
    // shows like 3661, 01:01:01, and 59.9 truncates to 59. Negative, NaN and infinite percentages,
    // and negative or NaN spans, show as zero. PercentOf clamps 150 of 100 to 100 and gives 0 for
    // a zero total.
    for (const Case& c : cases) EXPECT_EQ(Utf8(c.actual), c.expected);
    // Text that is not a number gives 0, and so does a null pointer.
    EXPECT_EQ(ParseDecimalText("1234.000000"), 1234);
    EXPECT_EQ(ParseDecimalText("x"), 0);
    EXPECT_EQ(ParseDecimalText(nullptr), 0);
}

TEST(DialogWorkTest, InitialisationResetsTheDisplayAndStartsTheSelfUpdate) {
    GameRoot root;
    WorkRun run;
    Lines atOpen;
    run.frontend->onOpened = [&](WindowHandle, platform::DialogHooks& hooks) {
        // Taken while the dialog opens, so it shows that the launcher-start report, init and the
        // self-update's begin all come before the window appears.
        atOpen = run.work->Lines();
        hooks.end();
    };
    run.dlg.DoModal();
    EXPECT_EQ(atOpen, (Lines{"thread LE_LauncherStart|", "init", "begin self-update"}));
    EXPECT_EQ(run.work->Lines().back(), "shutdown");  // the manager ends after the dialog
    // The dialog starts in the self-update kind; the failure test relies on this when it sends a
    // self-update failure without reaching any kind first.
    EXPECT_EQ(run.dlg.ProcedureKind(), PROGRESS_KIND_SELF_UPDATE);
}

TEST(DialogWorkTest, VersionsFileListAndNames) {
    GameRoot root;
    WorkRun run;
    run.Run([](WorkRun& r) {
        r.Send(UM_LATEST_VERSION, Text("1.2"));
        // An empty current version shows label 1012's placeholder text rather than an empty label.
        r.Send(UM_CURRENT_VERSION, Text(""));
        EXPECT_EQ(r.Label(1013), "업데이트 버전:");
        EXPECT_EQ(r.Label(1014), "1.2");
        EXPECT_EQ(r.Label(1011), "현재 버전:");
        EXPECT_EQ(r.Label(1012), "미확인");
        r.Send(UM_FILE_LIST_COUNT, 2);
        // With a count of 2, the step (1, 1) shows 12.50% and file 1/2, and the step (4, 2)
        // reaches 100.00% and 2/2; label 1016 shows the second value over the count.
        r.Send(UM_FILE_LIST_STEP, 1, 1);
        EXPECT_EQ(r.Label(1020), "12.50%");
        EXPECT_EQ(r.Label(1015), "파일:");
        EXPECT_EQ(r.Label(1016), "1/2");
        r.Send(UM_FILE_LIST_STEP, 4, 2);
        EXPECT_EQ(r.Label(1019), "현재 진행도:");
        EXPECT_EQ(r.Label(1020), "100.00%");
        EXPECT_EQ(r.Progress(), 100);
        EXPECT_EQ(r.Label(1016), "2/2");
        r.Send(UM_FILE_LIST_NAME, Text("Data\\Maps\\x.pak"));
        EXPECT_EQ(r.Label(1021), "파일 복구:  x.pak");
        // The speed label shows the lParam text with "B/s" appended; the wParam value 1536 does
        // not appear in it.
        r.Send(UM_DOWNLOAD_SPEED, 1536, static_cast<LParam>(Text("1.5K")));
        EXPECT_EQ(r.Label(1017), "속도:");
        EXPECT_EQ(r.Label(1018), "1.5KB/s");
    });
    // Only the version and the two file-list percentages are reported, under the self-update's
    // names; the file name and the speed report nothing.
    EXPECT_EQ(run.Events(), (Lines{"event LE_UpdateSelfVersion|1.2", "event LE_UpdateSelfDown|12.50",
                                   "event LE_UpdateSelfDown|100.00"}));
}

TEST(DialogWorkTest, MilestonesReportEveryTenPointsPerKind) {
    GameRoot root;
    WorkRun run;
    run.Run([](WorkRun& r) {
        r.Send(UM_PATCH_DOWNLOAD_START);
        r.Send(UM_PATCH_DOWNLOAD_TOTAL, 0, static_cast<LParam>(Text("200.000000")));
        // Each done value is the amount so far, not an increment: 10, 70, 88 and 92 of 200 are 5,
        // 35, 44 and 46 percent, and the bar follows the last one.
        for (const char* done : {"10", "70", "88", "92"}) r.Send(UM_PATCH_DOWNLOAD_DONE, 0, static_cast<LParam>(Text(done)));
        EXPECT_EQ(r.Label(1020), "46.00%");
        EXPECT_EQ(r.Progress(), 46);
        // A zero total: 0 %, no event.
        r.Send(UM_PATCH_DOWNLOAD_TOTAL, 0, static_cast<LParam>(Text("0")));
        r.Send(UM_PATCH_DOWNLOAD_DONE, 0, static_cast<LParam>(Text("50")));
        EXPECT_EQ(r.Label(1020), "0.00%");
        EXPECT_EQ(r.Progress(), 1);  // the bar's range starts at 1
        // The install's package download has its own milestone, whatever the kind.
        r.Send(UM_INSTALL_DOWNLOAD_TOTAL, 0, static_cast<LParam>(Text("3072")));
        EXPECT_EQ(r.Label(1020), "0.00%(0B/3.0KB)");
        // The package count arrives in lParam; the label shows the first package out of that
        // count.
        r.Send(UM_INSTALL_PACKAGE_COUNT, 0, 3);
        EXPECT_EQ(r.Label(1016), "1/3");
        r.Send(UM_INSTALL_DOWNLOAD_DONE, 0, static_cast<LParam>(Text("1536")));
        EXPECT_EQ(r.Label(1020), "50.00%(1.5KB/3.0KB)");
        // Once part of the package is done, labels 1015 and 1016 switch to the remaining-time
        // caption and its value.
        EXPECT_EQ(r.Label(1015), "남은 시간 예상");
        EXPECT_EQ(r.Label(1016), "");  // no speed yet
    });
    // A percentage is reported once it is ten points above the last one reported. So 5 is skipped
    // and 35 goes out; 44 is under 45 and is skipped, and 46 goes out. The install download's 50
    // is measured against its own milestone and goes out as LE_CPDownPage.
    EXPECT_EQ(run.Events(), (Lines{"event LE_StartGamePatch|", "event LE_GamePatchDown|35.00",
                                   "event LE_GamePatchDown|46.00", "event LE_CPDownPage|50.00"}));
}

TEST(DialogWorkTest, RemainingTimeTimerStartsOnceAndStaysStoppedAfterUnpacking) {
    GameRoot root;
    WorkRun run;
    run.Run([](WorkRun& r) {
        // 90061000 bytes at a speed of 1000 leave 90061 seconds, which is one day and 3661
        // seconds; the display drops the day.
        r.Send(UM_INSTALL_DOWNLOAD_TOTAL, 0, static_cast<LParam>(Text("90061000")));
        r.Send(UM_DOWNLOAD_SPEED, 1000, static_cast<LParam>(Text("1000")));
        EXPECT_FALSE(r.dlg.RemainingTimerRunning());
        // Only this message starts the timer; the total and the speed alone left it stopped.
        r.Send(UM_INSTALL_TIMER_START);
        EXPECT_TRUE(r.dlg.RemainingTimerRunning());
        // A tick: one day, one hour, one minute and one second left shows 01:01:01.
        r.Send(platform::kMsgTimer, IDT_REMAINING_TIME);
        EXPECT_EQ(r.Label(1016), "01:01:01");
        EXPECT_EQ(r.Label(1020), "0.00%(0B/85.9MB)");
        // With 86400000 of 90061000 done, 3661000 remain at 1000 a second, 3661 seconds, again
        // 01:01:01. 86400000 / 90061000 is 95.93 %, and 86400000 / 1048576 is 82.4MB.
        r.Send(UM_DOWNLOAD_PROGRESS, 86400000, 90061000);
        r.Send(platform::kMsgTimer, IDT_REMAINING_TIME);
        EXPECT_EQ(r.Label(1016), "01:01:01");
        EXPECT_EQ(r.Label(1020), "95.93%(82.4MB/85.9MB)");
        // Unpacking stops the timer and replaces the status line.
        r.Send(UM_UNZIP_START);
        EXPECT_FALSE(r.dlg.RemainingTimerRunning());
        EXPECT_EQ(r.Label(1021), "게임 설치 파일 압축 해제 중......");
        r.Send(UM_INSTALL_TIMER_START);  // a second start message does not start it again
        EXPECT_FALSE(r.dlg.RemainingTimerRunning());
    });
}

TEST(DialogWorkTest, TheChoiceAfterTheLauncherIsCurrent) {
    struct Case {
        bool clientInstalled;
        bool repairFlag;
        bool confirm;
        Lines work;
        int kind;
        bool ended;
    } cases[] = {
        // No client: the install, even with the repair flag.
        {false, true, false, {"event LE_UpdateSelfNoNeed|", "event LE_InstallWithMode|compression",
                              std::string("begin install ") + kUrl}, PROGRESS_KIND_INSTALL, false},
        {true, false, false, {"event LE_UpdateSelfNoNeed|", std::string("begin patch ") + kUrl}, PROGRESS_KIND_PATCH, false},
        {true, true, true, {"event LE_UpdateSelfNoNeed|", std::string("begin repair ") + kUrl}, PROGRESS_KIND_REPAIR, false},
        {true, true, false, {"event LE_UpdateSelfNoNeed|"}, PROGRESS_KIND_SELF_UPDATE, true},
    };
    for (const Case& c : cases) {
        // A fresh root for each case, so the client list exists only in the installed cases.
        GameRoot root;
        if (c.clientInstalled) root.InstallClientList();
        std::vector<const char*> argv = {"VXLaunch.bin", "-runbin"};
        if (c.repairFlag) argv.push_back("-repaire");
        platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
        WorkRun run;
        // Only the cases that ask use this answer: with the client and the repair flag the dialog
        // offers the repair, and confirming it begins the repair.
        run.frontend->answers = {c.confirm};
        bool ended = true;
        run.Run([&](WorkRun& r) {
            r.Send(UM_SELF_UPDATE_NO_NEED);
            // ended becomes true only when the last front-end event after the message is a
            // declined answer, which only the declining repair case expects.
            ended = r.frontend->Events().back() == "answer 2";
        });
        Lines work = run.work->Lines();
        // shutdown is recorded after the dialog ends; dropping it leaves only the lines the
        // message led to.
        work.pop_back();  // "shutdown"
        // Without the client the install begins even with the repair flag; a declined repair
        // begins nothing and keeps the self-update kind.
        EXPECT_EQ(work, c.work) << c.clientInstalled << c.repairFlag;
        EXPECT_EQ(run.dlg.ProcedureKind(), c.kind);
        EXPECT_EQ(ended, c.ended);
    }
    platform::SetCommandLine(0, nullptr);
}

TEST(DialogWorkTest, EachFailureFamilyReportsOnceShowsItsBoxAndFollowsUp) {
    const std::string box = "msgbox 안내|";
    struct Case {
        int kind;  // set through the messages that set it
        uint32_t message;
        bool confirm;
        Lines events;
        std::string status;
        std::string boxText;
        Lines begins;  // procedure starts after the failure
        int kindAfter;
    } cases[] = {
        {PROGRESS_KIND_SELF_UPDATE, UM_SELF_UPDATE_FAIL_REPLACE_GAMEINFO, true,
         {"event LE_UpdateSelfFail|replace gameinfo"}, "버전 업데이트 확인에 실패하였습니다.",
         "버전 업데이트 확인에 실패하였습니다.\r\n잠시 후 다시 시도하여 주세요.", {}, PROGRESS_KIND_SELF_UPDATE},
        {PROGRESS_KIND_PATCH, UM_PATCH_FAIL_CLIENT_VERSION, true, {"event LE_GamePatchFail|client version"},
         "버전 업데이트 확인에 실패하였습니다.", "게임 업데이트 실패.\r\n게임을 복구하시겠습니까?",
         {std::string("begin repair ") + kUrl}, PROGRESS_KIND_REPAIR},
        {PROGRESS_KIND_PATCH, UM_PATCH_FAIL_CHECK_GAMEINFO, false, {"event LE_GamePatchFail|check gameinfo"},
         "버전 업데이트 확인에 실패하였습니다.", "게임 업데이트 실패.\r\n게임을 복구하시겠습니까?", {},
         PROGRESS_KIND_PATCH},
        {PROGRESS_KIND_INSTALL, UM_INSTALL_FAIL_DOWN_VERSION, true, {"event LE_InstallByCPFail|down Verion"},
         "게임 설치에 실패하였습니다.", "게임 설치에 실패하였습니다. 다른 방법을 통해 설치하시겠습니까?",
         {std::string("begin repair ") + kUrl}, PROGRESS_KIND_REPAIR_INSTALL},
        {PROGRESS_KIND_INSTALL, UM_INSTALL_FAIL_UNZIP_INNER, false, {"event LE_InstallByCPFail|unzip pageinner"},
         "게임 설치에 실패하였습니다.", "게임 설치에 실패하였습니다. 다른 방법을 통해 설치하시겠습니까?", {},
         PROGRESS_KIND_INSTALL},
        {PROGRESS_KIND_REPAIR, UM_REPAIR_FAIL_DOWN_FILE, true, {"async LE_GameRepaireFail|down rpfile"}, "복구 실패.",
         "게임 복구 실패.\r\n잠시 후 다시 시도하여 주세요.", {}, PROGRESS_KIND_REPAIR},
        {PROGRESS_KIND_REPAIR_INSTALL, UM_REPAIR_FAIL_CMP_GAMEINFO, true, {"async LE_RPInstallFail|cmp gameinfo"},
         "복구 실패.", "게임 복구 실패.\r\n잠시 후 다시 시도하여 주세요.", {}, PROGRESS_KIND_REPAIR_INSTALL},
        {PROGRESS_KIND_PATCH, UM_REPAIR_FAIL_CREATE_DIR, true, {}, "복구 실패.",
         "게임 복구 실패.\r\n잠시 후 다시 시도하여 주세요.", {}, PROGRESS_KIND_PATCH},
    };
    for (const Case& c : cases) {
        GameRoot root;
        root.InstallClientList();
        WorkRun run;
        // The kinds are reached as the dialog reaches them: its own answers lead there.
        std::deque<bool> answers;
        std::function<void(WorkRun&)> reach = [](WorkRun&) {};
        // The self-update kind needs no reaching, because the dialog starts in it.
        switch (c.kind) {
        case PROGRESS_KIND_PATCH: reach = [](WorkRun& r) { r.Send(UM_SELF_UPDATE_NO_NEED); }; break;
        case PROGRESS_KIND_INSTALL:
            fs::remove(root.dir / "root/GameInfo.ini");
            reach = [](WorkRun& r) { r.Send(UM_SELF_UPDATE_NO_NEED); };
            break;
        case PROGRESS_KIND_REPAIR:
            // Confirms the repair offer that the repair command shows.
            answers.push_back(true);
            // The repair button once the work has ended (while it runs, no repair starts).
            reach = [](WorkRun& r) {
                r.Send(UM_SELF_UPDATE_NO_NEED);
                r.Send(UM_PATCH_DONE);
                platform::SendToWindow(r.dialog, platform::kMsgCommand, ID_CMD_REPAIR, 0);
            };
            break;
        case PROGRESS_KIND_REPAIR_INSTALL:
            fs::remove(root.dir / "root/GameInfo.ini");
            // Confirms the box that the user cancel leads to, which turns the failed install into
            // the repair install.
            answers.push_back(true);
            reach = [](WorkRun& r) {
                r.Send(UM_SELF_UPDATE_NO_NEED);
                r.Send(UM_INSTALL_FAIL_USER_CANCEL);
            };
            break;
        }
        answers.push_back(c.confirm);
        run.frontend->answers = answers;
        std::vector<std::string> frontendBefore;
        run.Run([&](WorkRun& r) {
            reach(r);
            // An ASSERT inside the lambda only returns from the script, so a kind that was not
            // reached ends this case's dialog early instead of stopping the loop.
            ASSERT_EQ(r.dlg.ProcedureKind(), c.kind);
            // Cleared here, with the front-end snapshot taken next, so the checks below see only
            // what the failure message caused.
            r.work->Clear();
            frontendBefore = r.frontend->Events();
            r.Send(c.message);
            EXPECT_EQ(r.Label(IDC_STATIC_STATUS), c.status) << std::hex << c.message;
        });
        EXPECT_EQ(run.Events(), c.events) << std::hex << c.message;
        EXPECT_EQ(run.work->Starting("begin"), c.begins) << std::hex << c.message;
        // A confirmed patch failure begins the repair, and a confirmed install failure begins the
        // repair install, whose begin line is also "begin repair"; declined ones and repair
        // failures begin nothing and keep the kind.
        EXPECT_EQ(run.dlg.ProcedureKind(), c.kindAfter) << std::hex << c.message;
        Lines all = run.frontend->Events();
        Lines after(all.begin() + static_cast<long>(frontendBefore.size()), all.end());
        // Even the repair failure sent under the patch kind, which reports no event, shows its box
        // after the message.
        EXPECT_NE(std::find(after.begin(), after.end(), box + c.boxText), after.end()) << std::hex << c.message;
    }
}

TEST(DialogWorkTest, EndOfWorkRepairAndTheStartButton) {
    GameRoot root;
    root.InstallClientList();
    WorkRun run;
    run.frontend->answers = {true};
    run.Run([](WorkRun& r) {
        r.Send(UM_SELF_UPDATE_NO_NEED);
        r.Send(UM_PATCH_CHECK_START);
        EXPECT_EQ(r.Label(1021), "업데이트 체크를 시작합니다...");
        // The repair's "no need" with kind 3 enables the start button without an event.
        r.Send(UM_REPAIR_NO_NEED);
        EXPECT_TRUE(r.StartEnabled());
        // The patch's end clears label 1017 and shows the completion status.
        r.Send(UM_PATCH_DONE);
        EXPECT_EQ(r.Label(1021), "업데이트 완료.");
        EXPECT_EQ(r.Label(1017), "");
        // The repair button: kind 4, the repair, the start button off again at its start.
        platform::SendToWindow(r.dialog, platform::kMsgCommand, ID_CMD_REPAIR, 0);
        EXPECT_EQ(r.dlg.ProcedureKind(), PROGRESS_KIND_REPAIR);
        r.Send(UM_REPAIR_START);
        EXPECT_FALSE(r.StartEnabled());
        EXPECT_EQ(r.Label(1021), "버전 복구 중...");
        // Repair success returns to the patch kind and begins a new patch, as the last begin line
        // shows.
        r.Send(UM_REPAIR_SUCCESS);
        EXPECT_EQ(r.dlg.ProcedureKind(), PROGRESS_KIND_PATCH);
        EXPECT_EQ(r.Label(1021), "업데이트확인중");
    });
    // The confirmed answer went to the repair offer; the async lines come from the patch's end and
    // from the repair's start and success.
    EXPECT_EQ(run.work->Lines(),
              (Lines{"event LE_UpdateSelfNoNeed|", std::string("begin patch ") + kUrl, "event LE_GameCheckUpdate|",
                     "async LE_GamePatchNoNeed|", std::string("begin repair ") + kUrl, "async LE_StartRepire|",
                     "async LE_GameRepaireSuccess|", std::string("begin patch ") + kUrl, "shutdown"}));
}

TEST(DialogWorkTest, TheRepairButtonWhileAPatchRunsTellsThePlayerAndKeepsThePatchKind) {
    GameRoot root;
    root.InstallClientList();
    WorkRun run;
    run.frontend->answers = {true};
    run.Run([](WorkRun& r) {
        r.Send(UM_SELF_UPDATE_NO_NEED);
        r.Send(UM_PATCH_CHECK_START);
        platform::SendToWindow(r.dialog, platform::kMsgCommand, ID_CMD_REPAIR, 0);
        // While a patch runs, the repair command shows the busy box instead of the repair offer,
        // so the kind stays patch.
        EXPECT_EQ(r.dlg.ProcedureKind(), PROGRESS_KIND_PATCH);
        r.Send(UM_PATCH_DONE);
    });
    const Lines lines = run.frontend->Events();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "msgbox 안내|" + Utf8(TEXT_BOX_REPAIR_WHILE_BUSY)),
              lines.end());
    // No repair began, and the patch's end went out under the patch's name.
    EXPECT_EQ(run.work->Lines(),
              (Lines{"event LE_UpdateSelfNoNeed|", std::string("begin patch ") + kUrl, "event LE_GameCheckUpdate|",
                     "async LE_GamePatchNoNeed|", "shutdown"}));
}

TEST(DialogWorkTest, ASelfUpdateRestartsTheLauncherOnceTheWorkHasEnded) {
    for (bool repair : {false, true}) {
        GameRoot root;
        root.Script("launcher/DAVureruvo.exe", "echo \"[$*]\" >> restarted.txt\n");
        std::vector<const char*> argv = {"VXLaunch.bin", "-runbin"};
        if (repair) argv.push_back("-repaire");
        platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
        WorkRun run;
        bool startedBeforeEnd = true;
        // The success ends the dialog by itself; the script checks that the launcher has not been
        // restarted while the dialog is still open.
        run.Run([&](WorkRun& r) {
            r.Send(UM_SELF_UPDATE_SUCCESS);
            EXPECT_EQ(r.Progress(), 100);
            startedBeforeEnd = fs::exists("restarted.txt");
        }, true);
        EXPECT_FALSE(startedBeforeEnd);
        // The restarted launcher gets "-repaire" back only if it had it; "-runbin" is not passed
        // on.
        const std::string expected = repair ? "[-repaire]\n" : "[]\n";
        EXPECT_EQ(WaitForFile("restarted.txt", expected), expected);
        EXPECT_EQ(run.work->Lines(), (Lines{"event LE_UpdateSelfSuccess|", "shutdown", "finish reports"}));
        // The log line is counted, not just found: it must appear exactly twice.
        EXPECT_EQ(testsupport::CountOccurrences(ReadFile("Launch.log"), "NM_LAUNCHER_SELF_PATCH_DONE"), 2);
        EXPECT_EQ(run.frontend->Events().back(), "end");
    }
    platform::SetCommandLine(0, nullptr);
}

TEST(DialogWorkTest, RuntimeCountsOnlyUnderSubkeysInBraces) {
    struct Case {
        std::string subkey;
        std::u16string displayName;
        bool present;
    } cases[] = {
        {"{F65DB027-AFF3-4070-886A-0D87064AABB1}", u"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.30501",
         true},
        {"VC2013", u"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.30501", false},
        {"{A}", u"Microsoft Visual C++ 2013 Redistributable (x86) - 12.0.30501", false},
        {"{B}", u"microsoft visual c++ 2013 redistributable (x64)", false},
    };
    for (const Case& c : cases) {
        GameRoot root;
        // Each case's fresh root has no entry at all, so the runtime is missing before
        // registration.
        EXPECT_FALSE(IsRuntimeInstalled());  // no key at all
        root.RegisterRuntime(c.subkey, c.displayName);
        // Only a braced subkey with the exact display name counts; the unbraced subkey, the other
        // architecture's name and a lower-case, shorter name all fail.
        EXPECT_EQ(IsRuntimeInstalled(), c.present) << c.subkey;
    }
}

// Presses the start button once the work has ended, count times in a row.
void PressStart(WorkRun& r, int count) {
    // The patch's no-need ends the work so the start button can be pressed; the presses are
    // posted, not sent, so the dialog handles them after the script returns.
    r.Send(UM_PATCH_NO_NEED);
    for (int i = 0; i < count; ++i) platform::PostToWindow(r.dialog, platform::kMsgCommand, IDC_BTN_START, 0);
}

TEST(DialogWorkTest, TheGameStartsInItsDirectoryWithItsArgumentsAndTheDialogCloses) {
    GameRoot root;
    root.RegisterRuntime();
    // The script writes its working directory and arguments to root/started.txt, one directory
    // above client.
    root.Script("client/Morvane.exe", "echo \"$PWD|$*\" >> ../started.txt\n");
    WorkRun run;
    run.Run([](WorkRun& r) { PressStart(r, 1); }, true);
    // canonical resolves the temporary path to compare with the shell's PWD; the game runs in
    // root/client with the 1280 × 720 windowed arguments.
    const std::string expected =
        fs::canonical(root.dir / "root/client").string() + "|-screen-width 1280 -screen-height 720 -screen-fullscreen 0\n";
    EXPECT_EQ(WaitForFile(root.dir / "root/started.txt", expected), expected);
    // With the runtime registered no offer is shown, and the start is reported once as a success
    // before the dialog ends.
    EXPECT_EQ(run.work->Starting("async LE_GameStart"), (Lines{"async LE_GameStartSuccess|"}));
    EXPECT_EQ(run.frontend->Events().back(), "end");
    // The log gives the game's directory and command line with backslashes, relative to the
    // launcher directory.
    EXPECT_NE(ReadFile("Launch.log").find("start patch tovrik= ..\\client ,cmdline =..\\client\\Morvane.exe -screen-width "
                                          "1280 -screen-height 720 -screen-fullscreen 0 "),
              std::string::npos);
}

TEST(DialogWorkTest, TwoQuickPressesMakeTwoChecksAndTwoStarts) {
    GameRoot root;
    root.Script("client/Morvane.exe", "echo started >> ../started.txt\n");
    WorkRun run;
    // No runtime is registered here, so each press shows the runtime offer; both offers are
    // declined and the game starts anyway.
    run.frontend->answers = {false, false};
    run.Run([](WorkRun& r) { PressStart(r, 2); }, true);
    // Both presses asked about the runtime; both started the game; the second start's
    // outcome arrived after the dialog had ended and changed nothing.
    int offers = 0;
    // Counts the offer boxes by the runtime's name in their text, which gives one per press.
    for (const std::string& e : run.frontend->Events()) offers += e.find("VC++") != std::string::npos ? 1 : 0;
    EXPECT_EQ(offers, 2);
    EXPECT_EQ(WaitForFile(root.dir / "root/started.txt", "started\nstarted\n"), "started\nstarted\n");
    EXPECT_EQ(run.work->Starting("async LE_GameStart"),
              (Lines{"async LE_GameStartSuccess|", "async LE_GameStartSuccess|"}));
    EXPECT_EQ(run.frontend->Events().back(), "end");
}

TEST(DialogWorkTest, AMissingGameReportsErrorTwoShowsTheBoxAndCloses) {
    GameRoot root;
    root.RegisterRuntime();
    WorkRun run;
    run.Run([](WorkRun& r) { PressStart(r, 1); }, true);
    // With no client executable, the start is reported as error 2 and the status line shows the
    // failure text.
    EXPECT_EQ(run.work->Starting("async LE_GameStart"), (Lines{"async LE_GameStartError|2"}));
    EXPECT_EQ(run.Label(IDC_STATIC_STATUS), "게임 시작 실패.\r\n잠시 후 다시 시도하여 주세요.");
    Lines events = run.frontend->Events();
    ASSERT_GE(events.size(), 3u);
    // The failure box is the third-to-last front-end event, shown before the dialog ends.
    EXPECT_EQ(events[events.size() - 3], "msgbox 안내|게임 시작 실패.\r\n잠시 후 다시 시도하여 주세요.");
    EXPECT_EQ(events.back(), "end");
}

TEST(DialogWorkTest, TheInstallerOfferIsWaitedForBoundedlyAndTheGameStartsAnyway) {
    GameRoot root;
    root.Script("client/Morvane.exe", "echo started >> ../started.txt\n");
    // An installer that outlives the wait; it leaves a mark when it starts.
    root.Script("launcher/vcredist.exe", "echo ran > installer.txt\nsleep 5\n");
    WorkRun run;
    Timings timings = GetTimings();
    // The wait for the installer is shortened to 300 ms while the installer script sleeps five
    // seconds, so only a bounded wait lets the run end inside ten seconds.
    timings.ui.installerWaitMs = 300;
    Timings saved = SetTimings(timings);
    run.frontend->answers = {true};
    auto begin = std::chrono::steady_clock::now();
    run.Run([](WorkRun& r) { PressStart(r, 1); }, true);
    // Restored as soon as the dialog has ended, so the short wait applies only to this run.
    SetTimings(saved);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    // The confirmed offer ran the installer script in the launcher directory, which is the current
    // directory.
    EXPECT_EQ(ReadFile("installer.txt"), "ran\n");
    EXPECT_EQ(WaitForFile(root.dir / "root/started.txt", "started\n"), "started\n");
    EXPECT_NE(ReadFile("Launch.log").find("\xD7\xB4\xCC\xAC" "333"), std::string::npos);
    Lines events = run.frontend->Events();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        "msgbox 안내|컴퓨터에 VC++ 프로그램이 없습니다.\r\n 확인 버튼을 눌러 프로그램을 설치 해 주세요."),
              events.end());
}

}  // namespace
