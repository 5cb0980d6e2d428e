// The launcher as a player runs it: the executable in a temporary game root, headless, its
// server tree built by the publisher and served by the update server with its analytics
// store. Each run goes from the user start to the end of every launcher process.

#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/support/BuildDirs.h"
#include "tests/support/LauncherRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tests/support/UpdateServer.h"
#include "tools/publish/lib/TreePublisher.h"
#include "tools/publish/lib/VersionListWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;
using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

namespace {

// The arguments the launcher is expected to hand to the game. GameStartLine builds the expected
// started.txt line from them, so they must match what the launcher passes.
constexpr char kGameArgs[] = "-screen-width 1280 -screen-height 720 -screen-fullscreen 0";
// The game: a script that notes where and with what it was started.
constexpr char kGameScript[] = "#!/bin/sh\necho \"$PWD|$*\" >> ../started.txt\n";
// The uninstall key that RegisterRuntime creates under the local machine hive. Its presence in the
// test's registry directory decides whether a run finds the runtime or shows the runtime box.
constexpr char kRuntimeKey[] = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{F65DB027-AFF3}";

using testsupport::BinDir;

// Three game versions: a data file that grows, a text that changes, a file that appears.
std::string Data(size_t n) { return testsupport::PatternBytes(n, 0); }
// Publish takes a prefix of this list, so versions must stay in ascending order. The fresh install
// test expects patches to 1.1 and then to 1.2 because of this order.
const std::vector<std::pair<std::string, Files>>& GameVersions() {
    // Built once on first use. data.bin grows by 1000 bytes from 1.0 to 1.1, a.txt changes in
    // every version, and new.txt appears only in 1.2.
    static const std::vector<std::pair<std::string, Files>> versions = {
        {"1.0", {{"client/Morvane.exe", kGameScript}, {"client/data.bin", Data(200000)}, {"client/a.txt", "a0"}}},
        {"1.1", {{"client/Morvane.exe", kGameScript}, {"client/data.bin", Data(201000)}, {"client/a.txt", "a1"}}},
        {"1.2",
         {{"client/Morvane.exe", kGameScript}, {"client/data.bin", Data(201000)}, {"client/a.txt", "a2"},
          {"client/new.txt", "new in 1.2"}}},
    };
    return versions;
}
// Linear lookup by version string. An unknown version yields the empty map, so ExpectClientIs
// checks nothing for it and InstallClient writes only the given changes.
const Files& Version(const std::string& v) {
    for (const auto& [version, files] : GameVersions())
        if (version == v) return files;
    // Static so that the returned reference stays valid after the call.
    static const Files none;
    return none;
}

// Each test owns a TempDir holding root (the game root with its launcher subdirectory), www (the
// published tree), src (publisher input), registry, tmp and out.txt. Cases of a table share one
// fixture and are separated by NextCase.
class LauncherRunTest : public testing::Test {
protected:
    // What the launcher wrote, when something failed.
    void ShowOutputOnFailure() {
        // Called both from NextCase and TearDown. m_shown is never reset, so the output is printed
        // for the first failure of a test only.
        if (!HasFailure() || m_shown) return;
        m_shown = true;
        std::string out;
        // Lines containing "appkey=" are dropped from the printed output.
        for (const std::string& line : SplitLines(ReadFile(m_dir / "out.txt")))
            if (line.find("appkey=") == std::string::npos) out += line + "\n";
        ADD_FAILURE() << "launcher output:\n" << out;
    }
    // getline splits at '\n'. A trailing newline adds no empty last line, and empty text gives no
    // lines.
    static Lines SplitLines(const std::string& text) {
        Lines lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The game keeps running after the launcher has ended, so every process under the root is
    // killed. Exited children are then reaped without blocking until none is ready.
    void TearDown() override {
        ShowOutputOnFailure();
        for (pid_t pid : testsupport::ProcessesUnder(Root())) kill(pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    // Clears everything of a previous case of a table.
    void NextCase() {
        // Must come before the remove_all below, which deletes out.txt.
        ShowOutputOnFailure();
        TearDown();
        // The server is destroyed before the www tree it serves is removed.
        m_server.reset();
        // Removing registry means a case that skips RegisterRuntime starts with no runtime key.
        for (const char* d : {"root", "www", "src", "registry", "tmp", "out.txt"}) fs::remove_all(m_dir / d);
    }

    std::string Root() const { return m_dir / "root"; }
    std::string LauncherDir() const { return m_dir / "root/launcher"; }
    std::string Www() const { return m_dir / "www/VELDMOR"; }

    // Publishes the first `count` game versions (the install page carries installVersion)
    // and the launcher (the executable under test), and places the launcher in the game root
    // as current.
    void Publish(const std::string& installVersion = "1.2", size_t count = 3) {
        // The request is filled in the order the publisher needs it: game sources, install page
        // version, then the launcher.
        PublishRequest request;
        request.outDir = Www();
        for (const auto& [version, files] : GameVersions()) {
            // count limits the versions. For example, Publish("1.0", 1) publishes only 1.0.
            if (request.game.size() == count) break;
            // Each version's files are written to src/<version> and that directory becomes its
            // source.
            const std::string src = m_dir / ("src/" + version);
            for (const auto& [path, data] : files) WriteFileMakingDirs(src + "/" + path, data);
            request.game.push_back({version, src});
        }
        request.installVersion = installVersion;
        fs::create_directories(m_dir / "src/launcher");
        fs::copy_file(BinDir() + "/DAVureruvo.exe", m_dir / "src/launcher/DAVureruvo.exe");
        request.launcher = VersionSource{"1.0", m_dir / "src/launcher"};
        std::string error;
        // ASSERT inside a helper returns only from Publish, so the calling test goes on after a
        // publish failure.
        ASSERT_TRUE(PublishTree(request, {}, &error)) << error;

        // The installed launcher is the published image and gets the published GameInfo.ini, so a
        // plain run finds no self-update needed. The self-update test alters the image afterwards.
        fs::create_directories(LauncherDir());
        fs::copy_file(BinDir() + "/DAVureruvo.exe", LauncherDir() + "/DAVureruvo.exe");
        fs::copy_file(Www() + "/LauncherVersion/Launcher_1.0/GameInfo.ini", LauncherDir() + "/GameInfo.ini");
    }
    // The client of version, installed in the game root with its file list.
    void InstallClient(const std::string& version, const Files& changes = {}) {
        // A copy, so that changes can add paths or override the version's content before writing.
        Files files = Version(version);
        for (const auto& [path, data] : changes) files[path] = data;
        for (const auto& [path, data] : files) {
            WriteFileMakingDirs(Root() + "/" + path, data);
            // Only files starting with "#!" become executable (owner read, write and execute), so
            // the game script can be run.
            if (data.rfind("#!", 0) == 0) fs::permissions(Root() + "/" + path, fs::perms::owner_all);
        }
        // The list is scanned after writing, so it describes the bytes on disk, including damaged
        // ones.
        std::vector<VersionListEntry> entries;
        ASSERT_TRUE(ScanTree(Root(), {"launcher"}, entries));
        // Entries under the launcher directory use a backslash separator and are removed, so
        // GameInfo.ini lists only game files.
        std::erase_if(entries, [](const VersionListEntry& e) { return e.path.rfind("launcher\\", 0) == 0; });
        WriteFile(Root() + "/GameInfo.ini", FormatVersionList(version, entries));
    }
    void RegisterRuntime() {
        platform::RegistryKey key;
        std::string root = m_dir / "registry";
        // The environment variable points the registry layer at the test directory only for this
        // write. Run passes the same directory to the launcher.
        setenv("DAVURERUVO_REGISTRY", root.c_str(), 1);
        ASSERT_TRUE(key.Create(platform::RegistryHive::LocalMachine, kRuntimeKey));
        ASSERT_TRUE(key.WriteString("DisplayName", u"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.30501"));
        unsetenv("DAVURERUVO_REGISTRY");
    }
    // Starts the server and points every base address and the analytics at it.
    void Serve(testsupport::UpdateServerOptions options = {}) {
        // options.faults comes from the failure cases and is handed to the server as is.
        m_server = std::make_unique<testsupport::UpdateServer>(m_dir / "www", options);
        ASSERT_TRUE(m_server->Started());
        const std::string base = m_server->BaseUrl() + "/VELDMOR";
        // Written with WriteFile into LauncherDir, which Publish creates, so Serve must follow
        // Publish. Every base URL ends in /VELDMOR, while the analytics URL is the server root.
        WriteFile(LauncherDir() + "/launcher.ini", "[update]\nupdateUrl=" + base + "\n[repaire]\nrepaireUrl=" + base +
                                                       "\n[install]\ninstallUrl=" + base + "\n[launcher]\nlauncherUrl=" +
                                                       base + "\n[bi]\nbiUrl=" + m_server->BaseUrl() + "\n");
    }

    // Runs the launcher as a user starts it, until every launcher process has ended.
    void Run(const std::vector<std::string>& args, const std::string& answers, bool pressStart) {
        // A temporary directory of its own: launchers of other tests run at the same time.
        fs::create_directories(m_dir / "tmp");
        // answers feeds the headless message boxes: "yes", "no" or empty. TMPDIR keeps this
        // launcher's temporary files apart from concurrent tests.
        std::vector<std::string> env = {"DAVURERUVO_UI=headless", "DAVURERUVO_ANSWERS=" + answers,
                                        "DAVURERUVO_REGISTRY=" + (m_dir / "registry"), "TMPDIR=" + (m_dir / "tmp")};
        // Without this the run ends at the start button and the game is never launched.
        if (pressStart) env.push_back("DAVURERUVO_START=1");
        // All launcher output, including that of a restarted launcher, goes to out.txt, which the
        // UI helpers read.
        testsupport::LauncherRunResult run = testsupport::RunLauncher(LauncherDir(), args, env, m_dir / "out.txt");
        // run.ended false means some launcher process did not end. The output is attached to the
        // failure.
        ASSERT_TRUE(run.ended) << ReadFile(m_dir / "out.txt");
    }

    // Keeps only lines starting with "[ui] ", in their order in out.txt.
    Lines UiLines() const {
        Lines lines;
        for (const std::string& line : SplitLines(ReadFile(m_dir / "out.txt")))
            if (line.rfind("[ui] ", 0) == 0) lines.push_back(line);
        return lines;
    }
    // The last front-end line ("" when there is none).
    std::string LastUi() const {
        Lines lines = UiLines();
        // An empty string stands for "no UI line at all".
        return lines.empty() ? std::string() : lines.back();
    }
    bool HasUi(const std::string& line) const {
        Lines lines = UiLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    Lines Boxes() const {
        Lines boxes;
        for (const std::string& line : UiLines())
            if (line.rfind("[ui] msgbox ", 0) == 0) boxes.push_back(line.substr(12));
        return boxes;
    }
    // The analytics events received, as "name|detail", in order.
    Lines Events() const {
        Lines events;
        // Each record's log is split at '\x01'.
        for (const auto& record : m_server->AnalyticsRecords()) {
            std::vector<std::string> fields;
            std::string field;
            for (char c : record.log) {
                if (c == '\x01') {
                    fields.push_back(field);
                    field.clear();
                } else {
                    field += c;
                }
            }
            // The last field has no separator after it, so it is pushed after the loop.
            fields.push_back(field);
            // Only a record of exactly 18 fields (17 separators) yields "name|detail" from fields
            // 16 and 17. Any other count gives "malformed record", which matches no expected
            // event.
            events.push_back(fields.size() == 18 ? fields[16] + "|" + fields[17] : "malformed record");
        }
        return events;
    }
    // The events whose names are in names, in the order received.
    Lines EventsNamed(const std::vector<std::string>& names) const {
        Lines found;
        for (const std::string& e : Events())
            if (std::find(names.begin(), names.end(), e.substr(0, e.find('|'))) != names.end()) found.push_back(e);
        return found;
    }
    // GET paths only, in the order the server received them.
    Lines RequestedPaths() const {
        Lines paths;
        for (const auto& r : m_server->Requests())
            if (r.method == "GET") paths.push_back(r.path);
        return paths;
    }
    void ExpectClientIs(const std::string& version) {
        // Only that version's files are compared, so extra files on disk go unchecked.
        for (const auto& [path, data] : Version(version)) EXPECT_TRUE(ReadFile(Root() + "/" + path) == data) << path;
    }
    // What the game noted once it ran (it runs on after the launcher has ended), or "" when
    // it has not run within a few seconds.
    std::string GameStarted() const {
        // Polls every 10 ms, up to 300 times (about three seconds). The extra 20 ms gives the
        // script time to finish its write.
        for (int i = 0; i < 300 && !fs::exists(Root() + "/started.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ReadFile(Root() + "/started.txt");
    }
    std::string GameStartLine() const {
        // The script appends "$PWD|args", so the expected line is the canonical client directory
        // (the working directory the launcher must use), '|', kGameArgs and a newline. It is
        // exactly one line, so exactly one start.
        return fs::canonical(Root() + "/client").string() + "|" + kGameArgs + "\n";
    }

    // Owns the scratch directory for the whole test, shared by every case of a table.
    testsupport::TempDir m_dir;
    std::unique_ptr<testsupport::UpdateServer> m_server;
    bool m_shown = false;
};

// True when every line of wanted occurs in lines, in this order (others may lie between).
bool InOrder(const Lines& lines, const Lines& wanted) {
    // Each wanted line is searched after the previous match. A line listed twice therefore needs
    // two occurrences, and an empty wanted list is always true.
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) return false;
        ++at;
    }
    return true;
}

// Every milestone detail is a percentage with two decimals.
void ExpectMilestoneDetails(const Lines& events) {
    // A name containing "Down", then '|', digits, '.' and exactly two digits. For example
    // "LE_CPDownPage|37.50" matches and "LE_CPDownPage|37.5" fails.
    static const std::regex milestone("LE_[A-Za-z]*Down[A-Za-z]*\\|[0-9]+\\.[0-9]{2}");
    for (const std::string& e : events) {
        // The check is case-sensitive, so a detail such as "down version" is not taken for a
        // milestone.
        if (e.find("Down") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(e, milestone)) << e;
        }
    }
}

// The install page carries 1.0, so the fresh client must be patched to 1.1 and then to 1.2 before
// the pressed start launches it.
TEST_F(LauncherRunTest, AFreshInstallFollowsThePatchChainAndStartsTheGame) {
    Publish("1.0");
    RegisterRuntime();
    Serve();
    Run({}, "", true);

    ExpectClientIs("1.2");
    EXPECT_EQ(GameStarted(), GameStartLine());
    EXPECT_TRUE(HasUi("[ui] button 1024 on"));
    EXPECT_EQ(LastUi(), "[ui] end");
    EXPECT_TRUE(Boxes().empty());
    Lines events = Events();
    ExpectMilestoneDetails(events);
    // InOrder allows other events, such as download milestones, between the listed ones.
    EXPECT_TRUE(InOrder(events, {"LE_LauncherStart|", "LE_UpdateSelfStart|", "LE_UpdateSelfVersion|1.0",
                                 "LE_UpdateSelfNoNeed|", "LE_InstallWithMode|compression", "LE_StartCPInstall|",
                                 "LE_InstallSuccess|", "LE_GameCheckUpdate|", "LE_GamePatchVersion|1.1",
                                 "LE_StartGamePatch|", "LE_GamePatchVersion|1.2", "LE_StartGamePatch|",
                                 "LE_GamePatchNoNeed|", "LE_GameStartSuccess|"}))
        << testing::PrintToString(events);
    // Guards front() and back() below against an empty list.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "LE_LauncherStart|");
    EXPECT_EQ(events.back(), "LE_GameStartSuccess|");
    // At least one download milestone each for the install pages and the game patch.
    EXPECT_FALSE(EventsNamed({"LE_CPDownPage"}).empty());
    EXPECT_FALSE(EventsNamed({"LE_GamePatchDown"}).empty());
    // Nothing was reported twice in a row, and nothing failed.
    EXPECT_TRUE(std::adjacent_find(events.begin(), events.end()) == events.end());
    // None of these failure events may appear at all.
    EXPECT_TRUE(EventsNamed({"LE_GamePatchFail", "LE_InstallByCPFail", "LE_GameStartError"}).empty());
}

// A first release, published as the README's worked example does (one game version and the
// launcher): a new player installs it, nothing is to patch, and the game starts.
TEST_F(LauncherRunTest, AFirstReleaseIsInstalledAndPlayed) {
    // Only 1.0 is published, and the install page carries it too.
    Publish("1.0", 1);
    RegisterRuntime();
    Serve();
    Run({}, "", true);

    ExpectClientIs("1.0");
    EXPECT_EQ(GameStarted(), GameStartLine());
    EXPECT_TRUE(Boxes().empty());
    const Lines events = Events();
    EXPECT_TRUE(InOrder(events, {"LE_InstallSuccess|", "LE_GameCheckUpdate|", "LE_GamePatchNoNeed|",
                                 "LE_GameStartSuccess|"}))
        << testing::PrintToString(events);
}

// Installed 1.0 must fetch two patches. Installed 1.2 fetches only AutoPatch.ini.
TEST_F(LauncherRunTest, AnInstalledClientIsPatchedAndACurrentOneNeedsOnlyTheHistory) {
    struct Case {
        std::string installed;
        bool patchesFetched;
    } cases[] = {{"1.0", true}, {"1.2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        // Each case starts from a cleared directory and a new server.
        NextCase();
        Publish();
        InstallClient(c.installed);
        Serve();
        // No start press: these cases end at the start button.
        Run({}, "", false);
        ExpectClientIs("1.2");
        EXPECT_TRUE(HasUi("[ui] button 1024 on"));
        EXPECT_EQ(LastUi(), "[ui] end");
        Lines game;
        // Launcher self-update requests are left out, so only game requests remain.
        for (const std::string& p : RequestedPaths())
            if (p.rfind("/VELDMOR/LauncherVersion/", 0) != 0) game.push_back(p);
        if (c.patchesFetched) {
            // More than one request: AutoPatch.ini plus patch data.
            EXPECT_GT(game.size(), 1u);
            EXPECT_EQ(EventsNamed({"LE_StartGamePatch"}), (Lines{"LE_StartGamePatch|", "LE_StartGamePatch|"}));
        } else {
            EXPECT_EQ(game, Lines{"/VELDMOR/AutoPatch/AutoPatch.ini"});
            EXPECT_TRUE(EventsNamed({"LE_StartGamePatch"}).empty());
        }
        // Both cases end with exactly one no-need report.
        EXPECT_EQ(EventsNamed({"LE_GamePatchNoNeed"}), Lines{"LE_GamePatchNoNeed|"});
    }
}

TEST_F(LauncherRunTest, RepairOnRequestFetchesOnlyTheBadFilesThenChecksForPatches) {
    Publish();
    // a.txt is damaged before the list is scanned, so the local list still names version 1.2.
    InstallClient("1.2", {{"client/a.txt", "damaged"}});
    Serve();
    // "yes" answers the repair confirmation box.
    Run({"-repaire"}, "yes", false);
    ExpectClientIs("1.2");
    EXPECT_EQ(Boxes(), Lines{"안내|게임을 복구하시겠습니까?"});
    Lines game;
    for (const std::string& p : RequestedPaths())
        if (p.rfind("/VELDMOR/GameVersion/Game_1.2/client/", 0) == 0) game.push_back(p);
    // Exactly one client file, the damaged one, is fetched from the 1.2 tree.
    EXPECT_EQ(game, Lines{"/VELDMOR/GameVersion/Game_1.2/client/a.txt"});
    Lines paths = RequestedPaths();
    ASSERT_FALSE(paths.empty());
    // The patch check comes after the repair, so its file is the last GET.
    EXPECT_EQ(paths.back(), "/VELDMOR/AutoPatch/AutoPatch.ini");
    EXPECT_EQ(EventsNamed({"LE_StartRepire", "LE_GameRepaireVersion", "LE_GameRepaireSuccess", "LE_GameCheckUpdate",
                           "LE_GamePatchNoNeed"}),
              (Lines{"LE_StartRepire|", "LE_GameRepaireVersion|1.2", "LE_GameRepaireSuccess|", "LE_GameCheckUpdate|",
                     "LE_GamePatchNoNeed|"}));
    EXPECT_TRUE(HasUi("[ui] button 1024 on"));
}

// The installed launcher image differs from the published one, so the launcher replaces itself and
// restarts.
TEST_F(LauncherRunTest, ASelfUpdateReplacesTheLauncherAndRestartsIntoACurrentOne) {
    Publish();
    InstallClient("1.2");
    // The installed launcher differs from the published one (a few bytes more).
    std::string image = ReadFile(LauncherDir() + "/DAVureruvo.exe");
    // The appended bytes make the installed image differ from the published one.
    WriteFile(LauncherDir() + "/DAVureruvo.exe", image + "older build");
    // Keeps the rewritten image executable for RunLauncher.
    fs::permissions(LauncherDir() + "/DAVureruvo.exe", fs::perms::owner_all);
    Serve();
    Run({}, "", false);
    // After the run the bytes equal the published image.
    EXPECT_EQ(ReadFile(LauncherDir() + "/DAVureruvo.exe"), image);
    Lines ui = UiLines();
    // Two "end" lines: one for the first process and one for the restarted launcher.
    EXPECT_EQ(std::count(ui.begin(), ui.end(), "[ui] end"), 2);
    EXPECT_TRUE(HasUi("[ui] button 1024 on"));
    // The exact order shows the first process succeeding, then the restarted one finding nothing
    // to update.
    EXPECT_EQ(EventsNamed({"LE_UpdateSelfSuccess", "LE_UpdateSelfNoNeed", "LE_GamePatchNoNeed"}),
              (Lines{"LE_UpdateSelfSuccess|", "LE_UpdateSelfNoNeed|", "LE_GamePatchNoNeed|"}));
    // The restart's user start moved the first run's log aside.
    EXPECT_NE(ReadFile(LauncherDir() + "/Launch.log.bak").find("NM_LAUNCHER_SELF_PATCH_DONE"), std::string::npos);
}

// Each case injects one failure and expects exactly one failure event, the listed boxes, and an
// end with or without the start button.
TEST_F(LauncherRunTest, EachFailureFamilyShowsItsBoxReportsOnceAndFollowsUp) {
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        std::string installed;  // "" none
        std::string answers;
        Lines failures;         // the failure events
        Lines boxes;
        bool endsWithStart;     // the work went on to the start button
    } cases[] = {
        {"self-update", {"/VELDMOR/LauncherVersion/version=404"}, "1.2", "yes",
         {"LE_UpdateSelfFail|down version"},
         {"안내|버전 업데이트 확인에 실패하였습니다.\\r\\n잠시 후 다시 시도하여 주세요."}, false},
        {"patch, repair declined", {}, "0.9", "no", {"LE_GamePatchFail|client version"},
         {"안내|게임 업데이트 실패.\\r\\n게임을 복구하시겠습니까?"}, false},
        {"install, through the repair", {"/VELDMOR/InstallVersion/version=404"}, "", "yes",
         {"LE_InstallByCPFail|down Verion"},
         {"안내|게임 설치에 실패하였습니다. 다른 방법을 통해 설치하시겠습니까?"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Publish();
        // "0.9" is no published version: the 1.0 files are installed and their list is relabelled.
        if (c.installed == "0.9") {
            InstallClient("1.0");
            std::string list = ReadFile(Root() + "/GameInfo.ini");
            // format_first_only replaces only the first "1.0" in the list. The escaped dot keeps
            // other text such as "1x0" from matching.
            WriteFile(Root() + "/GameInfo.ini", std::regex_replace(list, std::regex("1\\.0"), "0.9", std::regex_constants::format_first_only));
        } else if (!c.installed.empty()) {
            InstallClient(c.installed);
        }
        testsupport::UpdateServerOptions options;
        // The patch case has no faults: its failure comes from the unknown installed version
        // alone.
        options.faults = c.faults;
        Serve(options);
        Run({}, c.answers, false);
        // All five failure names are gathered, so an exact match means the expected family
        // reported once and no other family reported.
        EXPECT_EQ(EventsNamed({"LE_UpdateSelfFail", "LE_GamePatchFail", "LE_InstallByCPFail", "LE_RPInstallFail",
                               "LE_GameRepaireFail"}),
                  c.failures);
        EXPECT_EQ(Boxes(), c.boxes);
        // Only the install case, taken over by the repair install, reaches the start button.
        EXPECT_EQ(HasUi("[ui] button 1024 on"), c.endsWithStart);
        EXPECT_EQ(LastUi(), "[ui] end");
        if (c.endsWithStart) {
            ExpectClientIs("1.2");
            EXPECT_EQ(EventsNamed({"LE_StartRPInstall", "LE_RPInstallVersion", "LE_RPInstallSuccess"}),
                      (Lines{"LE_StartRPInstall|", "LE_RPInstallVersion|1.2", "LE_RPInstallSuccess|"}));
        }
    }
}

// Either the game executable or the runtime key is absent while the client is otherwise current.
TEST_F(LauncherRunTest, AMissingGameAndAMissingRuntime) {
    struct Case {
        const char* name;
        bool gameThere;
        bool runtimeThere;
        Lines boxes;
        Lines gameEvents;
    } cases[] = {
        {"game missing", false, true, {"안내|게임 시작 실패.\\r\\n잠시 후 다시 시도하여 주세요."}, {"LE_GameStartError|2"}},
        {"runtime missing, offer declined", true, false,
         {"안내|컴퓨터에 VC++ 프로그램이 없습니다.\\r\\n 확인 버튼을 눌러 프로그램을 설치 해 주세요."},
         {"LE_GameStartSuccess|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Publish();
        InstallClient("1.2");
        // Removing the game script leaves the rest of the 1.2 client and its list in place.
        if (!c.gameThere) fs::remove(Root() + "/client/Morvane.exe");
        // Without RegisterRuntime the registry directory is empty, because NextCase removed it.
        if (c.runtimeThere) RegisterRuntime();
        Serve();
        // Empty answers decline the runtime offer, and the start is pressed in both cases.
        Run({}, "", true);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(EventsNamed({"LE_GameStartError", "LE_GameStartSuccess"}), c.gameEvents);
        // With the game missing there is nothing to wait for, so started.txt is read at once.
        // GameStartLine is evaluated only when the game is there.
        EXPECT_EQ(c.gameThere ? GameStarted() : ReadFile(Root() + "/started.txt"), c.gameThere ? GameStartLine() : "");
        // Label 1021 shows the start failure text only in the game missing case.
        EXPECT_EQ(HasUi("[ui] label 1021 게임 시작 실패.\\r\\n잠시 후 다시 시도하여 주세요."), !c.gameThere);
        EXPECT_EQ(LastUi(), "[ui] end");
    }
}

}  // namespace
