// nginx as the update server, with the configuration a publisher is told to use
// (docs/nginx.conf): the file is taken as it is, only its listen port changed to a free one
// of 127.0.0.1, and nginx runs in the foreground for the whole suite. The launcher's
// procedures (self-update, install, the patch chain, repair) work through it on a game root
// whose launcher.ini points there, and its analytics events land in the analytics location.

#include "Procedure/ProcedureManager.h"
#include "common/ProcedureMessages.h"
#include "telemetry/BiReport.h"
#include "tests/demo/NginxProcess.h"
#include "tests/support/BuildDirs.h"
#include "tests/support/Faults.h"
#include "tests/support/LocalPort.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tools/publish/lib/TreePublisher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;

namespace {

std::string Bytes(size_t n, uint32_t seed) { return testsupport::RandomBytes(n, seed); }

std::string LauncherImage() {
    return testsupport::BinDir() + "/DAVureruvo.exe";
}

// nginx in the foreground with docs/nginx.conf, below its own prefix folder.
class Nginx : public testsupport::NginxProcess {
public:
    // The documented file with its listen port replaced; empty when the file does not hold
    // exactly one listen line to replace.
    static std::string Configuration(int port) {
        const std::string text = ReadFile(testsupport::SourceDir() + "/docs/nginx.conf");
        const std::regex listen(R"(\blisten\s+8620\s*;)");
        if (std::distance(std::sregex_iterator(text.begin(), text.end(), listen), std::sregex_iterator()) != 1)
            return "";
        return std::regex_replace(text, listen, "listen 127.0.0.1:" + std::to_string(port) + ";");
    }

    explicit Nginx(const std::string& prefix) : NginxProcess(prefix) {}

    bool Start() {
        return NginxProcess::Start([](int port, std::string& why) {
            std::string conf = Configuration(port);
            if (conf.empty()) why = "docs/nginx.conf has no single \"listen 8620;\" line";
            return conf;
        });
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port()); }
    std::string Www() const { return Prefix() + "/www"; }
    std::string AnalyticsLog() const { return ReadFile(Prefix() + "/logs/analytics.log"); }
};

// The client in three versions (a changed executable, a data file changed in places, one
// replaced whole, one added, one deleted) and the launcher's files, published below nginx's
// www/ folder with the install page of the first version.
class NginxTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<testsupport::TempDir>();
        const testsupport::TempDir& dir = *s_dir;
        const std::string world = Bytes(300000, 1);
        std::string world2 = world;
        world2.replace(100000, 4096, Bytes(4096, 2));
        std::map<std::string, std::map<std::string, std::string>> versions = {
            {"1.0.0",
             {{"client/Morvane.exe", "#!/bin/sh\necho 1.0.0\n"},
              {"client/Data/world.pak", world},
              {"client/Data/music.bank", Bytes(50000, 3)},
              {"client/Data/intro.video", Bytes(20000, 4)}}},
            {"1.0.1",
             {{"client/Morvane.exe", "#!/bin/sh\necho 1.0.1\n"},
              {"client/Data/world.pak", world2},
              {"client/Data/music.bank", Bytes(50000, 5)},
              {"client/Data/intro.video", Bytes(20000, 4)},
              {"client/Data/maps/harbor.map", Bytes(30000, 6)}}},
            {"1.0.2",
             {{"client/Morvane.exe", "#!/bin/sh\necho 1.0.2\n"},
              {"client/Data/world.pak", world2},
              {"client/Data/music.bank", Bytes(50000, 5)},
              {"client/Data/maps/harbor.map", Bytes(30000, 6)}}},
        };
        PublishRequest request;
        request.outDir = dir / "nginx/www/VELDMOR";
        for (const auto& [version, files] : versions) {
            for (const auto& [path, data] : files) WriteFileMakingDirs(dir / ("src/" + version + "/" + path), data);
            request.game.push_back({version, dir / ("src/" + version)});
        }
        request.installVersion = "1.0.0";
        // The launcher area holds the real launcher, so a launcher started from a game root
        // updates itself to a program that runs.
        fs::create_directories(dir / "launcher-src");
        fs::copy_file(LauncherImage(), dir / "launcher-src/DAVureruvo.exe");
        WriteFileMakingDirs(dir / "launcher-src/LauncherNotes.txt", "notes");
        request.launcher = VersionSource{"2", dir / "launcher-src"};
        request.patch.packageBytes = 100 * 1024;  // several packages per patch
        std::string error;
        s_published = PublishTree(request, nullptr, &error);
        EXPECT_TRUE(s_published) << error;

        s_nginx = std::make_unique<Nginx>(dir / "nginx");
        if (::system("command -v nginx >/dev/null 2>&1") != 0) return;  // each test skips
        s_started = s_nginx->Start();
        EXPECT_TRUE(s_started) << s_nginx->Why();
    }
    static void TearDownTestSuite() {
        s_nginx.reset();
        s_dir.reset();
    }

    void SetUp() override {
        if (s_nginx == nullptr || !s_started) GTEST_SKIP() << "nginx is not installed or did not start";
        ASSERT_TRUE(s_published);
        fs::create_directories(m_dir / "game/launcher");
        m_cd = std::make_unique<testsupport::ScopedCurrentDir>(m_dir / "game/launcher");
        // Every kind of work, and the analytics, at nginx.
        const std::string base = s_nginx->BaseUrl() + "/VELDMOR";
        WriteFile("launcher.ini", "[update]\r\nupdateUrl=" + base + "\r\n[repaire]\r\nrepaireUrl=" + base +
                                      "\r\n[install]\r\ninstallUrl=" + base + "\r\n[game]\r\ngameUrl=" + base +
                                      "\r\n[launcher]\r\nlauncherUrl=" + base + "\r\n[bi]\r\nbiUrl=" +
                                      s_nginx->BaseUrl() + "\r\n");
        m_accessLinesBefore = s_nginx->AccessLogLines();
        ProcedureManager& m = ProcedureManager::Instance();
        m.SetMessageBox([](std::u16string_view, std::u16string_view, platform::WindowHandle) { return 2; });
        m.Init(m_dialog.Handle());
    }
    void TearDown() override {
        ProcedureManager::Instance().Shutdown();
        ProcedureManager::Instance().SetMessageBox({});
        m_cd.reset();
        if (s_started) {
            EXPECT_EQ(s_nginx->FailedRequests(), std::vector<std::string>{});
        }
    }

    // The client part of the game root, without the launcher's folder.
    std::map<std::string, std::string> Client() {
        auto files = testsupport::ReadTree(m_dir / "game");
        std::erase_if(files, [](const auto& f) { return f.first.rfind("launcher/", 0) == 0; });
        files.erase("GameInfo.ini");
        return files;
    }
    static std::map<std::string, std::string> Version(const std::string& version) {
        return testsupport::ReadTree(*s_dir / ("src/" + version));
    }
    // The requests logged since the test began, once there are at least expected of them or
    // after 2 s (nginx logs a request just after its answer).
    int NewRequests(int expected) const {
        for (int i = 0; i < 100 && s_nginx->AccessLogLines() - m_accessLinesBefore < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return s_nginx->AccessLogLines() - m_accessLinesBefore;
    }

    static inline std::unique_ptr<testsupport::TempDir> s_dir;
    static inline std::unique_ptr<Nginx> s_nginx;
    static inline bool s_started = false;
    static inline bool s_published = false;

    testsupport::TempDir m_dir;
    std::unique_ptr<testsupport::ScopedCurrentDir> m_cd;
    testsupport::ScopedEnv m_tmp{"TMPDIR", m_dir.Path().c_str()};
    testsupport::ScopedEnv m_registry{"DAVURERUVO_REGISTRY", (m_dir / "registry").c_str()};
    testsupport::ScopedFreeSpace m_space{uint64_t{1} << 40};
    testsupport::RecordingWindow m_dialog{{UM_LATEST_VERSION, UM_CURRENT_VERSION, UM_FILE_LIST_NAME}, {}};
    int m_accessLinesBefore = 0;
};

TEST_F(NginxTest, TheLauncherUpdatesItselfThroughIt) {
    WriteFile("DAVureruvo.exe", "the launcher, version 1");
    ASSERT_TRUE(ProcedureManager::Instance().BeginSelfUpdate());
    ASSERT_TRUE(m_dialog.WaitFor({UM_SELF_UPDATE_SUCCESS, UM_SELF_UPDATE_NO_NEED, UM_SELF_UPDATE_FAIL_DOWN_VERSION,
                                  UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, UM_SELF_UPDATE_FAIL_DOWN_FILE}));
    EXPECT_TRUE(m_dialog.Received(UM_SELF_UPDATE_SUCCESS));
    EXPECT_EQ(ReadFile("DAVureruvo.exe"), ReadFile(*s_dir / "launcher-src/DAVureruvo.exe"));
    EXPECT_EQ(ReadFile("LauncherNotes.txt"), "notes");
    EXPECT_EQ(ReadFile("GameInfo.ini"), ReadFile(s_nginx->Www() + "/VELDMOR/LauncherVersion/Launcher_2/GameInfo.ini"));
    // The version, the list and the two files: every request answered at once.
    EXPECT_EQ(NewRequests(4), 4);
}

TEST_F(NginxTest, ARepairMendsTheDamagedClientThroughIt) {
    // The newest client, one file damaged in place (same size) and one missing.
    for (const auto& [path, data] : Version("1.0.2")) WriteFileMakingDirs(m_dir / ("game/" + path), data);
    fs::copy_file(s_nginx->Www() + "/VELDMOR/GameVersion/Game_1.0.2/GameInfo.ini", m_dir / "game/GameInfo.ini");
    std::string damaged = ReadFile(m_dir / "game/client/Data/world.pak");
    damaged[5000] ^= 0x55;
    WriteFile(m_dir / "game/client/Data/world.pak", damaged);
    fs::remove(m_dir / "game/client/Morvane.exe");

    ASSERT_TRUE(ProcedureManager::Instance().BeginRepair(s_nginx->BaseUrl() + "/VELDMOR"));
    ASSERT_TRUE(m_dialog.WaitFor({UM_REPAIR_SUCCESS, UM_REPAIR_NO_NEED, UM_REPAIR_FAIL_DOWN_VERSION,
                                  UM_REPAIR_FAIL_DOWN_GAMEINFO, UM_REPAIR_FAIL_DOWN_FILE}));
    EXPECT_TRUE(m_dialog.Received(UM_REPAIR_SUCCESS));
    EXPECT_EQ(Client(), Version("1.0.2"));
    // The version, the list and the two files that were wrong.
    EXPECT_EQ(NewRequests(4), 4);
}

TEST_F(NginxTest, InstallThenThePatchChainThroughIt) {
    const std::string base = s_nginx->BaseUrl() + "/VELDMOR";
    ProcedureManager& m = ProcedureManager::Instance();
    ASSERT_TRUE(m.BeginInstall(base));
    ASSERT_TRUE(m_dialog.WaitFor({UM_INSTALL_DONE, UM_INSTALL_FAIL_DOWN_VERSION, UM_INSTALL_FAIL_DOWN_INI,
                                  UM_INSTALL_FAIL_DOWN_PACKAGE, UM_INSTALL_FAIL_UNZIP_PACKAGE}));
    ASSERT_TRUE(m_dialog.Received(UM_INSTALL_DONE));
    EXPECT_EQ(Client(), Version("1.0.0"));

    // Both patches, 1.0.0 -> 1.0.1 -> 1.0.2: deltas, a whole file, an added and a deleted one.
    ASSERT_TRUE(m.BeginGamePatch(base));
    ASSERT_TRUE(m_dialog.WaitFor({UM_PATCH_DONE, UM_PATCH_NO_NEED, UM_PATCH_FAIL_PATCH_FILE, UM_PATCH_FAIL_CLIENT_VERSION,
                                  UM_PATCH_FAIL_DOWN_PATCH_FILE, UM_PATCH_FAIL_FILE_UPDATE}));
    EXPECT_TRUE(m_dialog.Received(UM_PATCH_DONE));
    EXPECT_EQ(Client(), Version("1.0.2"));
    EXPECT_NE(ReadFile(m_dir / "game/GameInfo.ini").find("Version=1.0.2"), std::string::npos);
}

// The launcher itself, headless, from a fresh game root: self-update and restart, install,
// both patches and the game; then a damaged file mended by a start with -repaire.
TEST_F(NginxTest, TheLauncherDoesItsWholeJobThroughIt) {
    const std::string launcher = m_dir / "game/launcher/";
    fs::copy_file(LauncherImage(), launcher + "DAVureruvo.exe");
    // The game's runtime recorded as present, so the start goes ahead without a box.
    WriteFileMakingDirs(m_dir / "registry/HKEY_LOCAL_MACHINE/SOFTWARE/WOW6432Node/Microsoft/Windows/CurrentVersion/"
                                "Uninstall/{5F0C1C6E-0D6B-4C3A-9E1B-2B1D0C8E7A11}/DisplayName.sz",
                        "Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.40664");
    auto start = [&](const std::vector<std::string>& args, const std::string& answers) {
        std::vector<std::string> argv = {launcher + "DAVureruvo.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = testsupport::SpawnProgram(
            argv, {"DAVURERUVO_UI=headless", "DAVURERUVO_START=1", "DAVURERUVO_ANSWERS=" + answers,
                   "DAVURERUVO_REGISTRY=" + m_dir / "registry"},
            launcher, m_dir / "out.txt");
        ASSERT_GT(pid, 0);
        ::waitpid(pid, nullptr, 0);  // the user start; its working copy goes on
        EXPECT_TRUE(testsupport::WaitNoneRunningFrom(launcher, 60000)) << ReadFile(launcher + "Launch.log");
        for (pid_t left : testsupport::ProcessesRunningFrom(launcher)) ::kill(left, SIGKILL);
    };
    auto gameSaid = [&](const std::string& text) {
        for (int i = 0; i < 100 && ReadFile(m_dir / "out.txt").find(text) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return testsupport::CountOccurrences(ReadFile(m_dir / "out.txt"), text);
    };

    start({}, "");
    EXPECT_EQ(Client(), Version("1.0.2"));
    EXPECT_EQ(ReadFile(launcher + "LauncherNotes.txt"), "notes");  // the self-update's file
    EXPECT_EQ(gameSaid("\n1.0.2\n"), 1) << ReadFile(m_dir / "out.txt");

    std::string damaged = ReadFile(m_dir / "game/client/Data/world.pak");
    damaged[123] ^= 0x0F;
    WriteFile(m_dir / "game/client/Data/world.pak", damaged);
    start({"-repaire"}, "yes");
    EXPECT_EQ(Client(), Version("1.0.2"));
    EXPECT_EQ(gameSaid("\n1.0.2\n"), 2) << ReadFile(m_dir / "out.txt");
}

TEST_F(NginxTest, TheAnalyticsLocationTakesTheLaunchersEvents) {
    ReportEvent(u"LE_NginxCheck", u"through nginx");
    std::string log;
    for (int i = 0; i < 250 && (log = s_nginx->AnalyticsLog()).find("LE_NginxCheck") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(log.find("type="), std::string::npos) << log;
    EXPECT_NE(log.find("LE_NginxCheck"), std::string::npos) << log;
    EXPECT_EQ(testsupport::CountOccurrences(log, "LE_NginxCheck"), 1) << "one attempt was enough";
}

}  // namespace
