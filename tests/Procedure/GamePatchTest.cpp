/*
 * Tests the game patch procedure end to end. A publisher writes versions of generated client trees
 * into the served tree, and a client of one version is installed. The procedure manager then runs
 * the patch while a recording dialog captures its messages. Each test checks the final message,
 * the client's files and installed list, the exact order of requested paths, and lines counted in
 * the launcher's log. RunPatch needs StartServer and InitManager first, since it uses the server's
 * base address and the initialised manager. Case tables share one server, reinstall the client per
 * case and count requests from the index reached before it.
 */
#include "Procedure/ProcedureGameInstall.h"
#include "Procedure/ProcedureGamePatch.h"
#include "common/ProcedureMessages.h"
#include "common/Settings.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Thread.h"
#include "tests/Procedure/GameVersionsTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The final messages of a game patch.
const std::vector<uint32_t> kPatchFinal = {
    UM_PATCH_FAIL_CHECK_GAMEINFO, UM_PATCH_FAIL_CREATE_DIR,       UM_PATCH_FAIL_PATCH_FILE,
    UM_PATCH_FAIL_CLIENT_VERSION, UM_PATCH_FAIL_GAME_RUNNING,     UM_PATCH_FAIL_DOWN_PATCH_FILE,
    UM_PATCH_FAIL_FILE_UPDATE,    UM_PATCH_NO_NEED,               UM_PATCH_DONE};

// What the trace of a patch run keeps: the procedure's own messages, its final message, and
// the applier's first and last.
std::vector<uint32_t> PatchTraceIds() {
    // The ids Trace keeps for patch tests; any recorded message whose id is not listed here is
    // dropped from the comparison.
    std::vector<uint32_t> ids = {UM_PATCH_CHECK_START,    UM_PATCH_IN_PROGRESS,   UM_PATCH_DOWNLOAD_START,
                                 UM_PATCH_DOWNLOAD_TOTAL, UM_PATCH_PACKAGE_COUNT, UM_PATCH_DOWNLOAD_DONE,
                                 UM_PATCH_PACKAGE_INDEX,  UM_LATEST_VERSION,      UM_CURRENT_VERSION,
                                 UM_PATCH_UPDATE_START,   UM_PATCH_APPLIED};
    // Appending every final message lets each trace end with whichever message closed the run.
    ids.insert(ids.end(), kPatchFinal.begin(), kPatchFinal.end());
    return ids;
}

class GamePatchTest : public GameVersionsTest {
protected:
    // Starts the patch against the test server and waits for its final message.
    void RunPatch() {
        // An ASSERT in a void helper only returns from RunPatch, so a refused start fails the test
        // and skips the wait, but the calling test goes on.
        ASSERT_TRUE(ProcedureManager::Instance().BeginGamePatch(Base()));
        // Blocks until one of the final messages is recorded; a false result fails the test.
        ASSERT_TRUE(m_dialog.WaitFor(kPatchFinal));
    }
    // Needs at least one recorded message; after RunPatch the last one is the final message
    // WaitFor stopped on.
    uint32_t Final() const { return m_dialog.Messages().back().id; }
    static std::string PatchDir(const std::string& from, const std::string& to) {
        // From 1.0.0 to 1.0.1 gives AutoPatch/AutoPatch_1.0.0_1.0.1, relative to the served
        // VELDMOR directory.
        return "AutoPatch/AutoPatch_" + from + "_" + to;
    }
    // The messages one applied patch sends, and the requests it makes, from the packages the
    // publisher wrote.
    void ExpectPatch(const std::string& from, const std::string& to, std::vector<std::string>& trace,
                     std::vector<std::string>& requests) {
        const std::string dir = PatchDir(from, to);
        // The packages are the .zip files the publisher wrote, sorted by name, and the requests
        // are expected in this same order.
        const std::vector<std::string> packages = ServerFiles(dir, ".zip");
        double total = 0;
        // The announced total is the sum of all package sizes, formatted by Lf: packages of 1000
        // and 500 bytes give 1500.000000.
        for (const std::string& p : packages) total += double(fs::file_size(m_dir / ("server/VELDMOR/" + dir + "/" + p)));
        trace.insert(trace.end(), {"4927 " + to, "4928 " + from, "4939", "493A " + Lf(total),
                                   "493C " + std::to_string(packages.size())});
        // The description of the patch is requested before any of its packages.
        requests.push_back("/VELDMOR/" + dir + "/patchinfo_" + from + "_" + to + ".ini");
        double done = 0;
        for (size_t j = 0; j < packages.size(); ++j) {
            done += double(fs::file_size(m_dir / ("server/VELDMOR/" + dir + "/" + packages[j])));
            // After each package come the running byte sum and the 1-based package number: with
            // the sizes above, 1000.000000 with 1, then 1500.000000 with 2.
            trace.insert(trace.end(), {"493B " + Lf(done), "493D " + std::to_string(j + 1)});
            requests.push_back("/VELDMOR/" + dir + "/" + packages[j]);
        }
        // Each applied patch ends with two messages carrying neither text nor lParam.
        trace.insert(trace.end(), {"4507", "4510"});
    }
    // The "f_t" of every patch description requested, in order.
    std::vector<std::string> DescriptionsRequested(size_t from) const {
        std::vector<std::string> patches;
        for (const std::string& path : RequestedPaths(from)) {
            // A description path ends in /patchinfo_<f_t>.ini. Skipping the 11 characters of
            // "/patchinfo_" and dropping the 4 of ".ini" leaves f_t, so
            // .../patchinfo_1.0.0_1.0.1.ini gives 1.0.0_1.0.1.
            size_t at = path.find("/patchinfo_");
            if (at != std::string::npos) patches.push_back(path.substr(at + 11, path.size() - at - 15));
        }
        return patches;
    }
    std::string LastText(uint32_t id) const {
        // Stays empty when no message with this id was recorded, so a version that was never shown
        // compares as empty text.
        std::string text;
        for (const auto& m : m_dialog.Messages()) {
            if (m.id == id) text = m.text;
        }
        return text;
    }
};

TEST_F(GamePatchTest, AChainOfTwoPatchesBringsTheClientToTheNewestVersion) {
    Publish({{"1.0.0", 0}, {"1.0.1", 1}, {"1.0.2", 2}});
    // The first patch must span at least two packages, so that its per-package trace has more than
    // one step.
    ASSERT_GE(ServerFiles(PatchDir("1.0.0", "1.0.1"), ".zip").size(), 2u);
    InstallClient("1.0.0", 0);
    StartServer();
    InitManager();
    RunPatch();
    EXPECT_EQ(Final(), UM_PATCH_DONE);
    ExpectClient("1.0.2", 2);
    // After a successful chain no TempUpdata directory is left, and temp_patch keeps only
    // AutoPatch.ini, not the per-patch package directories.
    EXPECT_FALSE(fs::exists("TempUpdata"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("temp_patch")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"AutoPatch.ini"});

    // Two messages without text come before the history request and the first patch's block.
    std::vector<std::string> trace = {"4937", "4938"};
    std::vector<std::string> requests = {"/VELDMOR/AutoPatch/AutoPatch.ini"};
    ExpectPatch("1.0.0", "1.0.1", trace, requests);
    ExpectPatch("1.0.1", "1.0.2", trace, requests);
    // After both patches, two messages carry 1.0.2, and one without text or lParam ends the trace.
    trace.insert(trace.end(), {"4927 1.0.2", "4928 1.0.2", "4947"});
    EXPECT_EQ(Trace(PatchTraceIds()), trace);
    EXPECT_EQ(RequestedPaths(), requests);
    EXPECT_EQ(LogCount("start game autopatch 1.0.0 --> 1.0.1 \r\n"), 1);
    EXPECT_EQ(LogCount("start PatchUser OldVersion:..\\ patchFileDir:temp_patch\\AutoPatch_1.0.1_1.0.2 \r\n"), 1);
    EXPECT_EQ(LogCount("PatchUser return: 0\r\n"), 2);
}

// A release that changes only the case of a name lists the old name as deleted and the new
// one as added: both are the same file, which ends with the new content, not deleted.
TEST_F(GamePatchTest, ANameWhoseCaseChangedKeepsItsFile) {
    // Tree 3 replaces readme.txt by README.TXT with new content, so the published patch names one
    // as deleted and the other as added.
    Publish({{"1.0.2", 2}, {"1.0.3", 3}});
    InstallClient("1.0.2", 2);
    StartServer();
    InitManager();
    RunPatch();
    EXPECT_EQ(Final(), UM_PATCH_DONE);
    // The file keeps its lower-case name and gets the new content, and no separate upper-case file
    // is created.
    EXPECT_EQ(Game("readme.txt"), "readme 3");
    EXPECT_FALSE(fs::exists(m_dir / "game/README.TXT"));
    // The installed list is exactly that of tree 3, although the name on disk keeps its old case.
    EXPECT_TRUE(Game("GameInfo.ini") == ListOf("1.0.3", 3));
    EXPECT_EQ(LogCount("delete skipped, the patch writes the same file: readme.txt\r\n"), 1);
}

// How the history leads from the installed version: each case runs the patch on a fresh
// client against its own "AutoPatch.ini".
TEST_F(GamePatchTest, TheHistoryGivesTheChain) {
    // One history scenario: the installed client, the served AutoPatch.ini, and what the run must
    // end with.
    struct Case {
        const char* name;
        const char* installed;
        int tree;
        const char* history;
        uint32_t final;
        std::vector<std::string> patches;  // descriptions fetched, in order
        const char* shown;                 // the last versions shown, latest and current
        const char* endVersion;            // the client afterwards
        int endTree;
    };
    // In the first case Patch_2 also starts at 1.0.0 and replaces Patch_1, so the chain is 1.0.0
    // -> 1.0.1 -> 1.0.2. The cycle case follows 1.0 -> 1.1 -> 1.0 once and ends back at 1.0. For a
    // section named patch_70000, the chain 1.0.1 -> 1.0.2 is fetched, and the section starting at
    // 1.0.2 is not. A shown value of a single blank means neither version message was sent.
    const std::vector<Case> cases = {
        {"reverse order, a later section replacing an earlier one", "1.0.0", 0,
         "[PatchHistory]\nPatchNum=3\nVersionNow=1.0.2\n[Patch_0]\nVersionFrom=1.0.1\nVersionTo=1.0.2\n"
         "[Patch_1]\nVersionFrom=1.0.0\nVersionTo=1.0.9\n[Patch_2]\nVersionFrom=1.0.0\nVersionTo=1.0.1\n",
         UM_PATCH_DONE, {"1.0.0_1.0.1", "1.0.1_1.0.2"}, "1.0.2 1.0.2", "1.0.2", 2},
        {"no record at the installed version", "1.0.0", 0,
         "[PatchHistory]\nPatchNum=1\nVersionNow=1.0.2\n[Patch_0]\nVersionFrom=1.0.1\nVersionTo=1.0.2\n",
         UM_PATCH_FAIL_CLIENT_VERSION, {}, " ", "1.0.0", 0},
        {"installed is the newest", "1.0.2", 2,
         "[PatchHistory]\nPatchNum=2\nVersionNow=1.0.2\n[Patch_0]\nVersionFrom=1.0.0\nVersionTo=1.0.1\n"
         "[Patch_1]\nVersionFrom=1.0.1\nVersionTo=1.0.2\n",
         UM_PATCH_NO_NEED, {}, "1.0.2 1.0.2", "1.0.2", 2},
        {"a cycle of two", "1.0", 0,
         "[PatchHistory]\nPatchNum=2\nVersionNow=1.1\n[Patch_0]\nVersionFrom=1.0\nVersionTo=1.1\n"
         "[Patch_1]\nVersionFrom=1.1\nVersionTo=1.0\n",
         UM_PATCH_DONE, {"1.0_1.1", "1.1_1.0"}, "1.1 1.1", "1.0", 0},
        {"a section without VersionTo is skipped", "1.0.0", 0,
         "[PatchHistory]\nPatchNum=3\nVersionNow=1.0.2\n[Patch_0]\nVersionFrom=1.0.0\nVersionTo=1.0.1\n"
         "[Patch_1]\nVersionFrom=1.0.1\nVersionTo=1.0.2\n[Patch_2]\nVersionFrom=1.0.1\n",
         UM_PATCH_DONE, {"1.0.0_1.0.1", "1.0.1_1.0.2"}, "1.0.2 1.0.2", "1.0.2", 2},
        {"a chain ending before VersionNow", "1.0.0", 0,
         "[PatchHistory]\nPatchNum=1\nVersionNow=1.0.2\n[Patch_0]\nVersionFrom=1.0.0\nVersionTo=1.0.1\n",
         UM_PATCH_DONE, {"1.0.0_1.0.1"}, "1.0.2 1.0.2", "1.0.1", 1},
        {"a huge PatchNum with one high section", "1.0.1", 1,
         "[PatchHistory]\nPatchNum=2147483647\nVersionNow=1.0.2\n[patch_70000]\nVersionFrom=1.0.1\nVersionTo=1.0.2\n"
         "[Patch_070001]\nVersionFrom=1.0.2\nVersionTo=1.0.3\n",
         UM_PATCH_DONE, {"1.0.1_1.0.2"}, "1.0.2 1.0.2", "1.0.2", 2},
        {"no PatchNum", "1.0.0", 0, "[PatchHistory]\nVersionNow=1.0.2\n[Patch_0]\nVersionFrom=1.0.0\nVersionTo=1.0.1\n",
         UM_PATCH_FAIL_PATCH_FILE, {}, " ", "1.0.0", 0},
        {"a version leading out of the work directory", "1.0.0", 0,
         "[PatchHistory]\nPatchNum=1\nVersionNow=1.0.1\n[Patch_0]\nVersionFrom=1.0.0\nVersionTo=x\\..\\..\\..\\..\\evil\n",
         UM_PATCH_FAIL_PATCH_FILE, {}, " ", "1.0.0", 0},
    };
    // Both series are published into the one served tree, the 1.0/1.1 patches for the cycle case
    // and the 1.0.x patches for the rest. Each case then overwrites the history with its own.
    Publish({{"1.0", 0}, {"1.1", 1}, {"1.0", 0}});
    Publish({{"1.0.0", 0}, {"1.0.1", 1}, {"1.0.2", 2}});
    StartServer();
    InitManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallClient(c.installed, c.tree);
        WriteFile(m_dir / "server/VELDMOR/AutoPatch/AutoPatch.ini", c.history);
        m_dialog.Clear();
        // Requests are counted from here, so each case sees only its own.
        const size_t before = m_server->Requests().size();
        RunPatch();
        EXPECT_EQ(Final(), c.final);
        // Every case, including the failing ones, fetches the history first.
        EXPECT_EQ(RequestedPaths(before).front(), "/VELDMOR/AutoPatch/AutoPatch.ini");
        EXPECT_EQ(DescriptionsRequested(before), c.patches);
        EXPECT_EQ(LastText(UM_LATEST_VERSION) + " " + LastText(UM_CURRENT_VERSION), c.shown);
        ExpectClient(c.endVersion, c.endTree);
    }
    // The version that climbs out of the work directory creates nothing outside the test root.
    EXPECT_FALSE(fs::exists(m_dir / "evil"));
    EXPECT_EQ(LogCount("unsafe version text in patch history refused: 1.0.0 --> x\\..\\..\\..\\..\\evil"), 1);
    // The log counts add up over all cases: the refused version and the missing PatchNum each log
    // once, and two cases share the generic parse error line.
    EXPECT_EQ(LogCount("patchCount <= 0 || m_strNowVersion.empty()"), 1);
    EXPECT_EQ(LogCount("no patch from the installed version 1.0.0, newest 1.0.2"), 1);
    EXPECT_EQ(LogCount("ParseAllPatchList error  "), 2);
}

// A description that does not fit its record or cannot be read stops the patch with 14 before
// any package is fetched; with an empty package list the applier runs at once.
TEST_F(GamePatchTest, TheDescriptionIsCheckedBeforeAnyPackage) {
    struct Case {
        const char* name;
        std::string description;  // served as the description of 1.0.0 -> 1.0.1
        uint32_t final;  // 0: whatever the applier makes of it
        const char* log;
    };
    // The head of a valid description for 1.0.0 -> 1.0.1; each case appends its own package
    // section.
    const std::string head = "[PatchVersion]\nVersionOld=1.0.0\nVersionNew=1.0.1\n[Packages]\n";
    // An MD5 field of 32 hexadecimal digits with its comma and line end, which completes a package
    // line to four fields.
    const std::string md5 = ",0123456789ABCDEF0123456789ABCDEF\n";
    // In order: versions other than the record asks for; a line lacking the MD5; four fields with
    // one empty; PackageNum=2 with only one line; a name climbing out of the patch directory; and
    // an empty list that reaches the applier.
    const std::vector<Case> cases = {
        {"another patch's versions", "[PatchVersion]\nVersionOld=1.0.1\nVersionNew=1.0.2\n[Packages]\nPackageNum=0\n",
         UM_PATCH_FAIL_DOWN_PATCH_FILE, "names 1.0.1 --> 1.0.2"},
        {"a package line of three fields", head + "PackageNum=1\nPackage0=p.zip,1,100\n",
         UM_PATCH_FAIL_DOWN_PATCH_FILE, "vTemp.size()"},
        {"an empty field", head + "PackageNum=1\nPackage0=p.zip,,100" + md5, UM_PATCH_FAIL_DOWN_PATCH_FILE,
         "vTemp.size()"},
        {"a missing package line", head + "PackageNum=2\nPackage0=p.zip,0,100" + md5,
         UM_PATCH_FAIL_DOWN_PATCH_FILE, "GetPrivateProfileString"},
        {"a package outside the patch directory", head + "PackageNum=1\nPackage0=..\\..\\..\\evil.zip,0,1" + md5,
         UM_PATCH_FAIL_DOWN_PATCH_FILE, "unsafe package name refused: ..\\..\\..\\evil.zip"},
        {"no packages", head + "PackageNum=0\n", 0, "start PatchUser OldVersion:..\\ patchFileDir:temp_patch\\AutoPatch_1.0.0_1.0.1 "},
    };
    Publish({{"1.0.0", 0}, {"1.0.1", 1}});
    StartServer();
    InitManager();
    const std::string served = m_dir / ("server/VELDMOR/" + PatchDir("1.0.0", "1.0.1") + "/patchinfo_1.0.0_1.0.1.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallClient("1.0.0", 0);
        WriteFile(served, c.description);
        m_dialog.Clear();
        const size_t before = m_server->Requests().size();
        // The count taken before the run lets each case check that exactly one new line of its own
        // was logged.
        const int logged = LogCount(c.log);
        RunPatch();
        // Checked only where the case names a final message; the empty package list leaves the
        // outcome to the applier.
        if (c.final != 0) {
            EXPECT_EQ(Final(), c.final);
        }
        // Exactly two requests per case shows that the check happens before any package is
        // fetched.
        EXPECT_EQ(RequestedPaths(before).size(), 2u);  // the history and the description
        EXPECT_EQ(LogCount(c.log), logged + 1);
        ExpectClient("1.0.0", 0);
    }
    // The last case announced an empty patch.
    const std::vector<std::string> trace = Trace({UM_PATCH_DOWNLOAD_TOTAL, UM_PATCH_PACKAGE_COUNT, UM_PATCH_DOWNLOAD_DONE});
    // The dialog is cleared before each case, so this is the empty case alone: a total of
    // 0.000000, a count with no text or lParam, and no download-done message.
    EXPECT_EQ(trace, (std::vector<std::string>{"493A 0.000000", "493C"}));
    EXPECT_FALSE(fs::exists(m_dir / "evil.zip"));
}

// A package that keeps arriving with a wrong MD5 ends the run with 10 after three passes;
// the patches before it stay applied, the packages fetched so far stay, and the next run
// fetches only what is missing.
TEST_F(GamePatchTest, AFailedPackageIsFetchedThreeTimesAndTheRerunFetchesOnlyWhatIsMissing) {
    Publish({{"1.0.0", 0}, {"1.0.1", 1}, {"1.0.2", 2}});
    const std::string dir = PatchDir("1.0.1", "1.0.2");
    const std::vector<std::string> packages = ServerFiles(dir, ".zip");
    ASSERT_GE(packages.size(), 2u);
    // The second package of the second patch is served damaged, so the first patch and the first
    // package succeed.
    const std::string bad = "/VELDMOR/" + dir + "/" + packages[1];
    InstallClient("1.0.0", 0);
    StartServer();
    // This fault rule damages what every request for that path delivers, so its MD5 never matches.
    m_server->SetFaults({bad + "=flip:40"});
    InitManager();
    RunPatch();
    EXPECT_EQ(Final(), UM_PATCH_FAIL_PATCH_FILE);
    std::vector<std::string> paths = RequestedPaths();
    // Three requests for the bad package, one per pass, before the procedure gives up.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), bad), 3);
    EXPECT_EQ(LogCount("DownFile Md5 Warning  \r\n"), 3);
    EXPECT_EQ(LogCount("PRO_GAME_PATCH_DOWNLOAD_ERROR  \r\n"), 1);
    // The first patch stays applied, and the second patch's first package stays in its temporary
    // directory for the rerun.
    ExpectClient("1.0.1", 1);
    EXPECT_TRUE(fs::exists("temp_patch/AutoPatch_1.0.1_1.0.2/" + packages[0]));

    // With the fault cleared, the rerun requests the history, the description and only the
    // packages from the second on.
    m_server->ClearFaults();
    m_dialog.Clear();
    const size_t before = m_server->Requests().size();
    RunPatch();
    EXPECT_EQ(Final(), UM_PATCH_DONE);
    std::vector<std::string> want = {"/VELDMOR/AutoPatch/AutoPatch.ini", "/VELDMOR/" + dir + "/patchinfo_1.0.1_1.0.2.ini"};
    for (size_t j = 1; j < packages.size(); ++j) want.push_back("/VELDMOR/" + dir + "/" + packages[j]);
    EXPECT_EQ(RequestedPaths(before), want);
    // The package found in place is announced like a fetched one.
    const std::vector<std::string> trace = Trace({UM_PATCH_PACKAGE_INDEX});
    ASSERT_FALSE(trace.empty());
    // The package found on disk still produces index 1 before the fetched ones.
    EXPECT_EQ(trace.front(), "493D 1");
    ExpectClient("1.0.2", 2);
}

TEST_F(GamePatchTest, ARunningGameTheUserKeepsStopsThePatch) {
    Publish({{"1.0.0", 0}, {"1.0.1", 1}});
    InstallClient("1.0.0", 0);
    StartServer();
    InitManager();
    // /bin/sleep copied under the game's executable name gives a process that FindProcessByName
    // can find.
    fs::copy_file("/bin/sleep", "Morvane.exe");
    platform::Process game;
    ASSERT_TRUE(platform::StartProcess("Morvane.exe 30", "", game));
    // Waits at most 200 × 10 ms for the process to become visible before patching.
    for (int i = 0; i < 200 && !ProcedureManager::Instance().FindProcessByName(GAME_PROCESS_NAME); ++i) {
        platform::Sleep(10);
    }
    // The box is answered with m_boxAnswer, 2 by default, which this test treats as keeping the
    // game open.
    RunPatch();
    // The process is ended only after the run, so it was alive for the whole patch.
    game.Terminate(0);
    EXPECT_EQ(Final(), UM_PATCH_FAIL_GAME_RUNNING);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], u"클라이언트가 실행 중입니다.\r\n클라이언트를 종료하시겠습니까?");
    // Only the history was requested, so the running game is found before any description.
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/VELDMOR/AutoPatch/AutoPatch.ini"});
    ExpectClient("1.0.0", 0);
}

// The stop event is tested before each package: set from the start, either procedure ends
// with its stopped result once the size pass is announced, before any package is fetched or
// anything is applied.
TEST_F(GamePatchTest, AStopBeforeThePackagesEndsEitherProcedure) {
    struct Case {
        const char* name;
        std::unique_ptr<ProcedureBase> procedure;
        int result;
        uint32_t countMessage;
    };
    // Each procedure is run directly instead of through the manager, so Run's return value can be
    // checked.
    Case cases[] = {
        {"game patch", std::make_unique<ProcedureGamePatch>(), GAME_PATCH_STOPPED, UM_PATCH_PACKAGE_COUNT},
        {"game install", std::make_unique<ProcedureGameInstall>(), INSTALL_STOPPED, UM_INSTALL_PACKAGE_COUNT},
    };
    // The second argument also publishes an install version, which the install procedure reads.
    Publish({{"1.0.0", 0}, {"1.0.1", 1}}, "1.0.0");
    StartServer();
    ProcedureManager& manager = InitManager();
    // Constructed already set, so the stop check before the first package succeeds for both
    // procedures.
    platform::ManualResetEvent stop(true);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallClient("1.0.0", 0);
        m_dialog.Clear();
        const size_t before = m_server->Requests().size();
        // Each procedure gets the dialog, the settings file, the shared stop event and the
        // manager, then the test server as its base.
        c.procedure->Init(m_dialog.Handle(), SETTINGS_FILE, &stop, manager);
        c.procedure->SetUrl(Base());
        EXPECT_EQ(c.procedure->Run(), c.result);
        // One version file or history and one description are fetched, then the run stops.
        EXPECT_EQ(RequestedPaths(before).size(), 2u);  // the history or version file, and the description
        EXPECT_EQ(Trace({c.countMessage}).size(), 1u);
        // No message that follows the packages appears, for either procedure's ids.
        EXPECT_TRUE(Trace({UM_PATCH_DOWNLOAD_DONE, UM_INSTALL_DOWNLOAD_DONE, UM_INSTALL_TIMER_START,
                           UM_PATCH_UPDATE_START, UM_UNZIP_START})
                        .empty());
        ExpectClient("1.0.0", 0);
    }
}

}  // namespace
