#include "Procedure/ProcedureGameRepair.h"
#include "Procedure/ProcedureManager.h"
#include "common/ProcedureMessages.h"
#include "Procedure/ProcedureSelfPatch.h"
#include "Procedure/RepairFileCheck.h"
#include "download/QzChecksum_CRC.h"
#include "download/QzChecksum_MD5.h"
#include "platform/Text.h"
#include "tests/Procedure/GameRootTest.h"
#include "tools/publish/lib/VersionListWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Replaced;
using testsupport::WriteFileMakingDirs;

namespace {

// The game root fixture with version areas published from source trees.
class RepairTest : public GameRootTest {
protected:
    // Publishes the tree source as version into the server's area.
    void Publish(const std::string& area, const std::string& prefix, const std::string& version,
                 const std::map<std::string, std::string>& files, bool envelope = true) {
        const std::string source = m_dir / ("src-" + version);
        fs::remove_all(source);
        fs::create_directories(source);
        for (const auto& [path, data] : files) WriteFileMakingDirs(source + "/" + path, data);
        VersionAreaOptions options;
        options.prefix = prefix;
        options.envelope = envelope;
        std::string error;
        ASSERT_TRUE(PublishVersionArea(source, m_dir / ("server/VELDMOR/" + area), version, options, &error))
            << error;
    }
    // Installs files into the client directory with an installed list of version.
    void InstallClient(const std::string& version, const std::map<std::string, std::string>& files) {
        for (const auto& [path, data] : files) WriteFileMakingDirs(m_dir / ("game/" + path), data);
        std::vector<VersionListEntry> entries;
        ASSERT_TRUE(ScanTree(m_dir / "game", {"launcher"}, entries));
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const VersionListEntry& e) { return e.path.rfind("launcher\\", 0) == 0; }),
                      entries.end());
        testsupport::WriteFile(m_dir / "game/GameInfo.ini", FormatVersionList(version, entries));
    }
    // The entry loop's messages: file steps as "step:index", names as "name:path".
    std::vector<std::string> EntryMessages() const {
        std::vector<std::string> out;
        for (const auto& m : m_dialog.Messages()) {
            if (m.id == UM_FILE_LIST_STEP) out.push_back(std::to_string(m.wParam) + ":" + std::to_string(m.lParam));
            if (m.id == UM_FILE_LIST_NAME) out.push_back("name:" + m.text);
        }
        return out;
    }
    // What the loop reports for entry index (1-based) named path: in order, or fetched and replaced.
    static void ExpectEntry(std::vector<std::string>& out, size_t index, const std::string& path, bool differs) {
        const std::string i = std::to_string(index);
        out.push_back("1:" + i);
        out.push_back("name:" + path);
        if (differs) out.push_back("2:" + i);
        out.push_back("3:" + i);
        if (differs) out.push_back("4:" + i);
    }
};

const std::vector<uint32_t> kTransferMessages = {UM_DOWNLOAD_PROGRESS, UM_DOWNLOAD_SPEED};
const std::string kNewLauncher = "#!/bin/sh\nexit 7\n";

// Runs a program and returns its exit code (-1 when it could not run to its end).
int ExitCodeOf(const std::string& program) {
    int status = std::system((program + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(RepairTest, BringsTheClientInLineWithTheList) {
    Publish("GameVersion", "Game_", "1.1",
            {{"b.dat", "same"}, {"c.dat", "new file"}, {"size.dat", "longer now"},
             {"crc.dat", "AAAA"}, {"Data/Maps/x.pak", "map"}, {"empty.dat", ""}});
    InstallClient("1.0", {{"a.dat", "left the list"}, {"b.dat", "same"}, {"size.dat", "short"},
                          {"crc.dat", "BBBB"}, {"empty.dat", ""}});
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_FAIL_CMP_GAMEINFO}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));

    EXPECT_FALSE(fs::exists(m_dir / "game/a.dat"));
    EXPECT_EQ(Game("b.dat"), "same");
    EXPECT_EQ(Game("c.dat"), "new file");
    EXPECT_EQ(Game("size.dat"), "longer now");
    EXPECT_EQ(Game("crc.dat"), "AAAA");
    EXPECT_EQ(Game("Data/Maps/x.pak"), "map");
    EXPECT_EQ(Game("GameInfo.ini"), ReadFile(m_dir / "server/VELDMOR/GameVersion/Game_1.1/GameInfo.ini"));
    EXPECT_TRUE(fs::is_empty(m_dir / "game/launcher/temp_game/game"));

    // Files in order were never fetched.
    std::vector<std::string> paths = RequestedPaths();
    std::vector<std::string> expected = {"/VELDMOR/GameVersion/version", "/VELDMOR/GameVersion/Game_1.1/GameInfo.ini",
                                         "/VELDMOR/GameVersion/Game_1.1/Data/Maps/x.pak",
                                         "/VELDMOR/GameVersion/Game_1.1/c.dat", "/VELDMOR/GameVersion/Game_1.1/crc.dat",
                                         "/VELDMOR/GameVersion/Game_1.1/size.dat"};
    EXPECT_EQ(paths, expected);

    // The messages in order: entries by path bytes (upper case first), four steps a file.
    // File steps are written as step * 100 + entry index.
    std::vector<std::pair<uint32_t, uint64_t>> seen;
    for (const auto& m : m_dialog.Messages()) {
        if (std::find(kTransferMessages.begin(), kTransferMessages.end(), m.id) != kTransferMessages.end()) continue;
        seen.emplace_back(m.id, m.id == UM_FILE_LIST_STEP ? m.wParam * 100 + static_cast<uint64_t>(m.lParam) : m.wParam);
    }
    const auto& msgs = m_dialog.Messages();
    auto text = [&](uint32_t id) {
        for (const auto& m : msgs) {
            if (m.id == id) return m.text;
        }
        return std::string("<none>");
    };
    EXPECT_EQ(text(UM_LATEST_VERSION), "1.1");
    EXPECT_EQ(text(UM_CURRENT_VERSION), "1.0");
    std::vector<std::pair<uint32_t, uint64_t>> want = {
        {UM_REPAIR_START, 0}, {UM_REPAIR_STARTED, 0}, {UM_LATEST_VERSION, 0}, {UM_CURRENT_VERSION, 0},
        {UM_FILE_LIST_COUNT, 6},
        // Data\Maps\x.pak: missing
        {UM_FILE_LIST_STEP, 101}, {UM_FILE_LIST_NAME, 0}, {UM_FILE_LIST_STEP, 201}, {UM_FILE_LIST_STEP, 301}, {UM_FILE_LIST_STEP, 401},
        // b.dat: in order
        {UM_FILE_LIST_STEP, 102}, {UM_FILE_LIST_NAME, 0}, {UM_FILE_LIST_STEP, 302},
        // c.dat: missing
        {UM_FILE_LIST_STEP, 103}, {UM_FILE_LIST_NAME, 0}, {UM_FILE_LIST_STEP, 203}, {UM_FILE_LIST_STEP, 303}, {UM_FILE_LIST_STEP, 403},
        // crc.dat: right size, wrong CRC-32
        {UM_FILE_LIST_STEP, 104}, {UM_FILE_LIST_NAME, 0}, {UM_FILE_LIST_STEP, 204}, {UM_FILE_LIST_STEP, 304}, {UM_FILE_LIST_STEP, 404},
        // empty.dat: size 0, in order without a CRC-32
        {UM_FILE_LIST_STEP, 105}, {UM_FILE_LIST_NAME, 0}, {UM_FILE_LIST_STEP, 305},
        // size.dat: wrong size
        {UM_FILE_LIST_STEP, 106}, {UM_FILE_LIST_NAME, 0}, {UM_FILE_LIST_STEP, 206}, {UM_FILE_LIST_STEP, 306}, {UM_FILE_LIST_STEP, 406},
        {UM_FILE_LIST_STEP, 406},
        // a.dat left the list: deleted once every entry is in place.
        {UM_REPAIR_CLEANUP_PERCENT, 50}, {UM_REPAIR_SUCCESS, 0},
    };
    // UM_REPAIR_STARTED comes from the starting thread and may pass the worker's first send.
    auto withoutStarted = [](std::vector<std::pair<uint32_t, uint64_t>> v) {
        v.erase(std::remove_if(v.begin(), v.end(), [](auto& p) { return p.first == UM_REPAIR_STARTED; }), v.end());
        for (auto& p : v) {
            if (p.first == UM_FILE_LIST_NAME || p.first == UM_LATEST_VERSION || p.first == UM_CURRENT_VERSION) p.second = 0;
        }
        return v;
    };
    EXPECT_EQ(withoutStarted(seen), withoutStarted(want));
}

TEST_F(RepairTest, EverythingInOrderStillInstallsTheNewList) {
    Publish("GameVersion", "Game_", "2.0", {{"a.dat", "x"}}, false);
    InstallClient("1.0", {{"a.dat", "x"}});
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_NO_NEED, UM_REPAIR_FAIL_DOWN_VERSION}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_NO_NEED));
    EXPECT_EQ(Game("GameInfo.ini"), ReadFile(m_dir / "server/VELDMOR/GameVersion/Game_2.0/GameInfo.ini"));
}

TEST_F(RepairTest, Md5MismatchIsFetchedThreeTimesThenFails) {
    Publish("GameVersion", "Game_", "1.1", {{"a.dat", "good content"}});
    InstallClient("1.0", {});
    StartServer();
    m_server->SetFaults({"/VELDMOR/GameVersion/Game_1.1/a.dat=flip:0"});
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_SUCCESS}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_FAIL_DOWN_FILE));
    m_server->WaitForRequests(5);
    std::vector<std::string> paths = RequestedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/VELDMOR/GameVersion/Game_1.1/a.dat"), 3);
    EXPECT_EQ(LogCount("DownFile Md5 Warning  \r\n"), 3);
    EXPECT_TRUE(fs::exists("temp_game/game/a.dat"));  // the temporary file stays
    EXPECT_FALSE(fs::exists(m_dir / "game/a.dat"));
    EXPECT_EQ(ReadFile(m_dir / "game/GameInfo.ini").find("Version=1.0") != std::string::npos, true);
}

TEST_F(RepairTest, AllBasesFailingMakesEighteenRequests) {
    Publish("GameVersion", "Game_", "1.1", {{"a.dat", "x"}});
    StartServer();
    m_server->SetFaults({"/VELDMOR/GameVersion/version=404"});
    ProcedureManager& m = InitManager();
    FallbacksTo(static_cast<ProcedureGameRepair*>(m.GetProcedure(PROCEDURE_GAME_REPAIR)), m_server->BaseUrl() + "/VELDMOR");
    ASSERT_TRUE(m.BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_FAIL_DOWN_VERSION}));
    EXPECT_EQ(m_server->WaitForRequests(18).size(), 18u);
    EXPECT_EQ(LogCount("start file download fail: 2 temp_game\\version <-- "), 3);
    EXPECT_EQ(LogCount("FILE=Procedure\\ProcedureRepair,LINE="), 1);
    EXPECT_EQ(LogCount(",DownloadFile Error version  Path =temp_game\\version\r\n"), 1);
}

TEST_F(RepairTest, AFailingFirstBaseFallsBackToTheSecond) {
    Publish("GameVersion", "Game_", "1.1", {{"a.dat", "x"}});
    InstallClient("1.0", {});
    StartServer();
    ProcedureManager& m = InitManager();
    FallbacksTo(static_cast<ProcedureGameRepair*>(m.GetProcedure(PROCEDURE_GAME_REPAIR)), m_server->BaseUrl() + "/VELDMOR");
    ASSERT_TRUE(m.BeginRepair(m_server->BaseUrl() + "/MISSING"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_VERSION, UM_REPAIR_FAIL_DOWN_FILE}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));
    EXPECT_EQ(Game("a.dat"), "x");
    // Every fetch tried base 1 six times before base 2 served it.
    std::vector<std::string> paths = RequestedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/MISSING/GameVersion/version"), 6);
}

TEST_F(RepairTest, APathTheInstalledListNamesTwiceStaysWhileTheNewListNamesIt) {
    Publish("GameVersion", "Game_", "1.1", {{"a.dat", "kept"}}, false);
    testsupport::WriteFile(m_dir / "game/a.dat", "kept");
    testsupport::WriteFile(m_dir / "game/b.dat", "gone");
    testsupport::WriteFile(m_dir / "game/GameInfo.ini",
                           "[Version]\nVersion=1.0\n[FileList]\nFileCount=4\n"
                           "File0=a.dat,00000000000000000000000000000000,00000000,4,0\n"
                           "File1=a.dat,00000000000000000000000000000000,00000000,4,0\n"
                           "File2=b.dat,00000000000000000000000000000000,00000000,4,0\n"
                           "File3=b.dat,00000000000000000000000000000000,00000000,4,0\n");
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_NO_NEED, UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_NO_NEED));  // a.dat was never deleted and fetched again
    EXPECT_EQ(Game("a.dat"), "kept");
    EXPECT_FALSE(fs::exists(m_dir / "game/b.dat"));
    // One path left the list: one cleanup step, at half way.
    std::vector<uint64_t> cleanup;
    for (const auto& m : m_dialog.Messages()) {
        if (m.id == UM_REPAIR_CLEANUP_PERCENT) cleanup.push_back(m.wParam);
    }
    EXPECT_EQ(cleanup, (std::vector<uint64_t>{50}));
}

TEST_F(RepairTest, AListPathLeavingTheRootIsRefused) {
    // A hand-made list: the publisher refuses to write such a path.
    fs::create_directories(m_dir / "server/VELDMOR/GameVersion/Game_6");
    testsupport::WriteFile(m_dir / "server/VELDMOR/GameVersion/version", "6");
    testsupport::WriteFile(m_dir / "server/VELDMOR/GameVersion/Game_6/GameInfo.ini",
                           "[Version]\nVersion=6\n[FileList]\nFileCount=2\n"
                           "File0=ok.dat,00000000000000000000000000000000,00000000,1,0\n"
                           "File1=..\\..\\x,00000000000000000000000000000000,00000000,1,0\n");
    InstallClient("5", {{"keep.dat", "k"}});
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_FAIL_CMP_GAMEINFO, UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_SUCCESS}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_FAIL_CMP_GAMEINFO));
    EXPECT_FALSE(fs::exists(m_dir / "x"));
    EXPECT_FALSE(fs::exists(m_dir / "game/ok.dat"));
    EXPECT_EQ(Game("keep.dat"), "k");
    EXPECT_EQ(LogCount("unsafe path in file list refused: ..\\..\\x"), 1);
}

// A replaced program keeps its mode and a new one comes as a program, so both still start.
TEST_F(RepairTest, ReplacedAndNewProgramsStillStart) {
    Publish("GameVersion", "Game_", "1.1",
            {{"client/Morvane.exe", "#!/bin/sh\nexit 5\n"}, {"client/tool.sh", "#!/bin/sh\nexit 6\n"},
             {"client/data.txt", "data"}});
    InstallClient("1.0", {{"client/Morvane.exe", "#!/bin/sh\nexit 1\n"}});
    ::chmod((m_dir / "game/client/Morvane.exe").c_str(), 0755);
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_FAIL_REPLACE_FILE}));
    ASSERT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));
    EXPECT_EQ(ExitCodeOf(m_dir / "game/client/Morvane.exe"), 5);
    EXPECT_EQ(ExitCodeOf(m_dir / "game/client/tool.sh"), 6);
    EXPECT_EQ(ModeOf(m_dir / "game/client/data.txt"), 0644u);
}

TEST_F(RepairTest, SelfUpdateReplacesTheLauncherThenFindsNothing) {
    testsupport::WriteFile("DAVureruvo.exe", "#!/bin/sh\nexit 3\n");
    ::chmod("DAVureruvo.exe", 0755);
    Publish("LauncherVersion", "Launcher_", "1.0.1", {{"DAVureruvo.exe", kNewLauncher}, {"res/skin.dat", "s"}});
    StartServer();
    testsupport::WriteFile("launcher.ini", "[launcher]\nlauncherUrl=" + m_server->BaseUrl() + "/VELDMOR\n");
    ProcedureManager& m = InitManager();
    ASSERT_TRUE(m.BeginSelfUpdate());
    ASSERT_TRUE(m_dialog.WaitFor({UM_SELF_UPDATE_SUCCESS, UM_SELF_UPDATE_NO_NEED, UM_SELF_UPDATE_FAIL_DOWN_VERSION,
                                  UM_SELF_UPDATE_FAIL_DOWN_FILE}));
    EXPECT_TRUE(m_dialog.Received(UM_SELF_UPDATE_SUCCESS));
    EXPECT_EQ(ReadFile("DAVureruvo.exe"), kNewLauncher);
    EXPECT_EQ(ExitCodeOf("./DAVureruvo.exe"), 7);  // the updated launcher still starts
    EXPECT_EQ(ReadFile("res/skin.dat"), "s");
    EXPECT_TRUE(fs::exists("GameInfo.ini"));

    // A second self-update starts once the first worker has ended.
    bool started = false;
    for (int i = 0; i < 500 && !(started = m.BeginSelfUpdate()); ++i) platform::PumpMessages(10);
    ASSERT_TRUE(started);
    ASSERT_TRUE(m_dialog.WaitFor({UM_SELF_UPDATE_NO_NEED}));
    EXPECT_EQ(m_dialog.Ids(kTransferMessages).back(), UM_SELF_UPDATE_NO_NEED);
}

// More entries than are checked ahead, a few of them differing at scattered places: the
// checks run on the pool, yet the loop reports every entry in list order and fetches
// exactly the ones that differ, in that order.
TEST_F(RepairTest, ChecksAheadKeepTheEntryOrderOfTheMessages) {
    const size_t count = RepairCheckAhead::CHECK_AHEAD * 2 + 22;
    std::map<std::string, std::string> published, installed;
    std::set<size_t> differing = {0, 7, RepairCheckAhead::CHECK_AHEAD, RepairCheckAhead::CHECK_AHEAD + 1, count - 1};
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03zu.dat", i);
        published[name] = "content " + std::to_string(i);
        if (i == 7) continue;                                                  // missing
        if (i == RepairCheckAhead::CHECK_AHEAD) installed[name] = "CONTENT " + std::to_string(i);  // same size
        else if (differing.count(i)) installed[name] = "other";                // other size
        else installed[name] = published[name];
    }
    Publish("GameVersion", "Game_", "1.1", published);
    InstallClient("1.0", installed);
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));

    std::vector<std::string> want;
    std::vector<std::string> fetched = {"/VELDMOR/GameVersion/version", "/VELDMOR/GameVersion/Game_1.1/GameInfo.ini"};
    size_t index = 0;
    for (const auto& [path, data] : published) {
        ExpectEntry(want, index + 1, path, differing.count(index) != 0);
        if (differing.count(index)) fetched.push_back("/VELDMOR/GameVersion/Game_1.1/" + path);
        EXPECT_EQ(Game(path), data);
        ++index;
    }
    want.push_back("4:" + std::to_string(count));
    EXPECT_EQ(EntryMessages(), want);
    EXPECT_EQ(RequestedPaths(), fetched);
}

// A list naming one file twice (here in two spellings, with another entry between them in
// path order): once the first entry has put the file in place, the second finds it in
// order, as when the entries are checked one after the other, although its check may have
// run ahead on the old file.
TEST_F(RepairTest, AFileListedTwiceIsFetchedOnce) {
    const std::string x = "xx new";
    std::string md5, crc;
    ASSERT_TRUE(QzChecksum_MD5::Instance().DigestStringText(x, md5));
    ASSERT_TRUE(QzChecksum_CRC::Instance().DigestStringText(x, crc));
    const std::string same = "same";
    std::string sameMd5, sameCrc;
    ASSERT_TRUE(QzChecksum_MD5::Instance().DigestStringText(same, sameMd5));
    ASSERT_TRUE(QzChecksum_CRC::Instance().DigestStringText(same, sameCrc));
    fs::create_directories(m_dir / "server/VELDMOR/GameVersion/Game_6/d");
    testsupport::WriteFile(m_dir / "server/VELDMOR/GameVersion/version", "6");
    testsupport::WriteFile(m_dir / "server/VELDMOR/GameVersion/Game_6/d/x.dat", x);
    testsupport::WriteFile(m_dir / "server/VELDMOR/GameVersion/Game_6/GameInfo.ini",
                           "[Version]\nVersion=6\n[FileList]\nFileCount=3\n"
                           "File0=d\\x.dat," + md5 + "," + crc + ",6,0\n"
                           "File1=d0.dat," + sameMd5 + "," + sameCrc + ",4,0\n"
                           "File2=d/x.dat," + md5 + "," + crc + ",6,0\n");
    InstallClient("5", {{"d/x.dat", "xx old"}, {"d0.dat", same}});
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_FAIL_CMP_GAMEINFO}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));
    EXPECT_EQ(Game("d/x.dat"), x);

    std::vector<std::string> want;
    ExpectEntry(want, 1, "d/x.dat", true);
    ExpectEntry(want, 2, "d0.dat", false);
    ExpectEntry(want, 3, "d\\x.dat", false);
    want.push_back("4:3");
    EXPECT_EQ(EntryMessages(), want);
    std::vector<std::string> paths = RequestedPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/VELDMOR/GameVersion/Game_6/d/x.dat"), 1);
}

}  // namespace

namespace {

// A list is read as its format says, but one whose count and entries disagree may have been
// damaged or cut on the way: the repair goes on with what it names and deletes nothing on its
// word. A list with no version or no usable entry is refused.
TEST_F(RepairTest, AListThatIsNotWholeDeletesNothing) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> damage;
        bool refused;
    };
    const Case cases[] = {
        {"cut after its first entry", [](const std::string& list) { return list.substr(0, list.find("File1=")); },
         false},
        {"a gap in its keys", [](const std::string& list) { return Replaced(list, "File1=", "Skipped1="); }, false},
        {"an entry of four fields", [](const std::string& list) { return Replaced(list, ",1,0\r\nFile2", ",1\r\nFile2"); },
         false},
        // A count that reads too low leaves entry keys beyond it, which are ignored.
        {"its count changed to one less", [](const std::string& list) { return Replaced(list, "FileCount=3", "FileCount=2"); },
         false},
        {"its first byte changed", [](const std::string& list) { return "\xA4" + list.substr(1); }, true},
        {"its count changed to a letter",
         [](const std::string& list) { return Replaced(list, "FileCount=3", "FileCount=?"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<std::string, std::string> files = {{"a.dat", "a"}, {"b.dat", "b"}, {"c.dat", "c"}};
        Publish("GameVersion", "Game_", "1.1", files, false);
        const std::string served = m_dir / "server/VELDMOR/GameVersion/Game_1.1/GameInfo.ini";
        testsupport::WriteFile(served, c.damage(ReadFile(served)));
        InstallClient("1.0", files);
        const std::string installed = Game("GameInfo.ini");
        StartServer();
        ProcedureManager& m = InitManager();
        FallbacksTo(static_cast<ProcedureGameRepair*>(m.GetProcedure(PROCEDURE_GAME_REPAIR)),
                    m_server->BaseUrl() + "/VELDMOR");
        ASSERT_TRUE(m.BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
        ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_FAIL_CMP_GAMEINFO, UM_REPAIR_SUCCESS, UM_REPAIR_NO_NEED}));
        for (const auto& [path, data] : files) EXPECT_EQ(Game(path), data);
        if (c.refused) {
            EXPECT_TRUE(m_dialog.Received(UM_REPAIR_FAIL_CMP_GAMEINFO));
            EXPECT_EQ(LogCount("file list without version or entries refused"), 1);
            EXPECT_EQ(Game("GameInfo.ini"), installed);
        } else {
            EXPECT_TRUE(m_dialog.Received(UM_REPAIR_NO_NEED));
            EXPECT_EQ(LogCount("file list not whole, files that left it are kept"), 1);
        }
        ProcedureManager::Instance().Shutdown();
        m_dialog.Clear();
        m_server.reset();
        fs::remove("Launch.log");
    }
}

// Files that left the list go only once every new entry is in place: a list whose path was
// changed on the way fails at that fetch and leaves the installed file.
TEST_F(RepairTest, FilesThatLeftTheListGoOnlyOnceTheNewOnesAreInPlace) {
    const std::map<std::string, std::string> files = {{"a.dat", "a"}, {"b.dat", "b"}, {"c.dat", "c"}};
    Publish("GameVersion", "Game_", "1.1", files, false);
    const std::string served = m_dir / "server/VELDMOR/GameVersion/Game_1.1/GameInfo.ini";
    testsupport::WriteFile(served, Replaced(ReadFile(served), "b.dat,", "b.dax,"));
    InstallClient("1.0", files);
    const std::string installed = Game("GameInfo.ini");
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_SUCCESS, UM_REPAIR_NO_NEED}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_FAIL_DOWN_FILE));
    for (const auto& [path, data] : files) EXPECT_EQ(Game(path), data);
    EXPECT_EQ(Game("GameInfo.ini"), installed);
}

// The installed list and the new one name the same file in two spellings: the file is found
// in order and never deleted, by the game repair and by the self-update alike.
TEST_F(RepairTest, APathSpelledDifferentlyInTwoListsNamesTheSameFile) {
    const std::string chinese = platform::Utf8ToAnsi("数据\\中文.pak");
    const std::string trail5C = platform::Utf8ToAnsi("乗\\乗.pak");  // each 乗 ends in byte 0x5C
    struct Case {
        const char* what;
        bool selfUpdate;
        std::string disk;       // the file's path on disk and on the server (UTF-8)
        std::string installed;  // its spelling in the installed list (narrow)
        std::string listed;     // its spelling in the new list (narrow)
    } cases[] = {
        {"separators", false, "client/Data/a.pak", "client\\Data\\a.pak", "client/Data/a.pak"},
        {"repeated separators", false, "client/Data/a.pak", "client\\Data\\a.pak", "client\\\\Data//a.pak"},
        {"a leading .\\", false, "a.pak", "a.pak", ".\\a.pak"},
        {"case", false, "client/Data/a.pak", "client\\Data\\a.pak", "CLIENT\\data\\A.PAK"},
        {"Chinese names", false, "数据/中文.pak", chinese, platform::Utf8ToAnsi("数据/中文.pak")},
        {"a second byte 0x5C", false, "乗/乗.pak", trail5C, platform::Utf8ToAnsi("乗/乗.pak")},
        {"the launcher named .\\DAVureruvo.exe", true, "DAVureruvo.exe", "DAVureruvo.exe", ".\\DAVureruvo.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(m_dir / "game")) {
            if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
        }
        fs::remove_all(m_dir / "server");
        fs::remove("GameInfo.ini");
        const std::string area = c.selfUpdate ? "LauncherVersion" : "GameVersion";
        const std::string prefix = c.selfUpdate ? "Launcher_" : "Game_";
        Publish(area, prefix, "1.1", {{c.disk, "data"}}, false);
        const std::string served = m_dir / ("server/VELDMOR/" + area + "/" + prefix + "1.1/GameInfo.ini");
        std::string published = platform::Utf8ToAnsi(c.disk);
        std::replace(published.begin(), published.end(), '/', '\\');
        const std::string list = ReadFile(served);
        testsupport::WriteFile(served, Replaced(list, published + ",", c.listed + ","));
        const std::string local = c.selfUpdate ? c.disk : m_dir / ("game/" + c.disk);
        WriteFileMakingDirs(local, "data");
        const std::string installedList = c.selfUpdate ? std::string("GameInfo.ini") : m_dir / "game/GameInfo.ini";
        testsupport::WriteFile(installedList,
                               Replaced(Replaced(list, "Version=1.1", "Version=1.0"), published + ",", c.installed + ","));
        StartServer();
        testsupport::WriteFile("launcher.ini", "[launcher]\nlauncherUrl=" + m_server->BaseUrl() + "/VELDMOR\n");
        ProcedureManager& m = InitManager();
        if (c.selfUpdate) {
            ASSERT_TRUE(m.BeginSelfUpdate());
            ASSERT_TRUE(m_dialog.WaitFor({UM_SELF_UPDATE_NO_NEED, UM_SELF_UPDATE_SUCCESS, UM_SELF_UPDATE_FAIL_DOWN_FILE,
                                          UM_SELF_UPDATE_FAIL_CMP_GAMEINFO}));
            EXPECT_TRUE(m_dialog.Received(UM_SELF_UPDATE_NO_NEED));
        } else {
            ASSERT_TRUE(m.BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
            ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_NO_NEED, UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE,
                                          UM_REPAIR_FAIL_CMP_GAMEINFO}));
            EXPECT_TRUE(m_dialog.Received(UM_REPAIR_NO_NEED));
        }
        EXPECT_EQ(ReadFile(local), "data");
        EXPECT_EQ(RequestedPaths().size(), 2u) << "the version and the list, no file";
        ProcedureManager::Instance().Shutdown();
        m_dialog.Clear();
        m_server.reset();
        fs::remove("Launch.log");
    }
}

// A Chinese name, one of its characters ending in byte 0x5C, is fetched under its own name
// and put in place under it.
TEST_F(RepairTest, AChineseNameIsFetchedAndPutInPlace) {
    Publish("GameVersion", "Game_", "1.1", {{"数据/乗.pak", "map"}});
    InstallClient("1.0", {});
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_FAIL_CMP_GAMEINFO}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));
    EXPECT_EQ(ReadFile(m_dir / "game/数据/乗.pak"), "map");
}

// A correct file of 5 GiB (sparse here) listed at its size is in order: sizes are read whole.
// Its CRC-32 is read twice (here and by the repair), about 45 s on a loaded machine.
using RepairSoakTest = RepairTest;
TEST_F(RepairSoakTest, AFileOfFiveGibibytesInOrderIsNotFetched) {
    constexpr int64_t kSize = int64_t{5} << 30;
    const std::string local = m_dir / "game/client/huge.pak";
    WriteFileMakingDirs(local, "");
    fs::resize_file(local, kSize);
    VersionListEntry entry;
    entry.path = "client\\huge.pak";
    entry.size = kSize;
    entry.md5 = std::string(32, '0');  // never fetched, so never compared
    ASSERT_TRUE(QzChecksum_CRC::Instance().DigestFileText(local, entry.crc));
    testsupport::WriteFile(m_dir / "game/GameInfo.ini", FormatVersionList("1.0", {entry}));
    WriteFileMakingDirs(m_dir / "server/VELDMOR/GameVersion/version", "1.1");
    WriteFileMakingDirs(m_dir / "server/VELDMOR/GameVersion/Game_1.1/GameInfo.ini", FormatVersionList("1.1", {entry}));
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_NO_NEED, UM_REPAIR_SUCCESS, UM_REPAIR_FAIL_DOWN_FILE}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_NO_NEED));
    EXPECT_EQ(RequestedPaths().size(), 2u) << "the version and the list, no file";
    EXPECT_EQ(int64_t(fs::file_size(local)), kSize);
}

TEST_F(RepairTest, AFileThatBecameADirectoryMakesRoomForTheEntriesBelowIt) {
    Publish("GameVersion", "Game_", "1.2", {{"Data/x.pak", "x"}, {"old.dat", "o"}}, false);
    InstallClient("1.1", {{"Data", "a file"}, {"old.dat", "o"}, {"gone.dat", "g"}});
    StartServer();
    ASSERT_TRUE(InitManager().BeginRepair(m_server->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_FAIL_REPLACE_FILE, UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_SUCCESS}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));
    EXPECT_EQ(Game("Data/x.pak"), "x");
    EXPECT_EQ(Game("old.dat"), "o");
    EXPECT_FALSE(fs::exists(m_dir / "game/gone.dat"));
}

}  // namespace
