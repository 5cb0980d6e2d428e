// The demo script (demo/run-demo, what `./run demo` runs after building), headless, on a
// free port through its --port override, in a work folder of the test.

#include "tests/support/BuildDirs.h"
#include "tests/support/LocalPort.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using Clock = std::chrono::steady_clock;

namespace {

class DemoScriptTest : public testing::Test {
protected:
    static std::string Source() { return testsupport::SourceDir(); }
    static std::string Bin() { return testsupport::BinDir(); }

    // Starts the demo with args (after --bin and --headless); its output goes to out.txt.
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {Source() + "/demo/run-demo", "--bin", Bin(), "--headless"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = testsupport::SpawnProgram(argv, {}, m_dir.Path(), m_dir / "out.txt");
        EXPECT_GT(pid, 0);
        return pid;
    }
    // The exit status, or -1 when it did not end within timeoutMs (it is then stopped as
    // by Ctrl-C, and killed when that does not end it either).
    static int Wait(pid_t pid, int timeoutMs) {
        int status = 0;
        auto ended = [&](int ms) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
            while (Clock::now() < deadline) {
                if (::waitpid(pid, &status, WNOHANG) == pid) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        };
        if (ended(timeoutMs)) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::kill(pid, SIGINT);
        if (!ended(15000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    int Run(const std::vector<std::string>& args, int timeoutMs = 120000) { return Wait(Start(args), timeoutMs); }
    std::string Output() const { return ReadFile(m_dir / "out.txt"); }
    bool WaitOutput(const std::string& text, int timeoutMs) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The demo's launcher processes, and with withServers also the processes whose command
    // line names the test's folder (the demo's server).
    std::vector<pid_t> DemoPids(bool withServers = false) const {
        std::vector<pid_t> pids = testsupport::ProcessesRunningFrom(m_dir / "work/root/launcher/");
        if (!withServers) return pids;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const pid_t pid = std::atoi(e.path().filename().c_str());
            if (pid > 0 && pid != ::getpid() &&
                ReadFile(e.path() / "cmdline").find(m_dir.Path() + "/work/") != std::string::npos)
                pids.push_back(pid);
        }
        return pids;
    }
    int LauncherProcesses() const { return int(DemoPids().size()); }
    // Nothing a failed test started may outlive it.
    void TearDown() override {
        for (pid_t pid : DemoPids(true)) ::kill(pid, SIGKILL);
    }

    testsupport::TempDir m_dir;
};

TEST_F(DemoScriptTest, TheWholeJobTwiceThenARepair) {
    const int port = testsupport::FreePort();
    const std::vector<std::string> args = {"--port", std::to_string(port), "--work", m_dir / "work", "--timeout", "120"};
    // Twice in a row: the second run starts from a fresh root. The launcher runs without a
    // launcher.ini only on the built-in port, which a test cannot count on being free.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        fs::remove(m_dir / "out.txt");
        ASSERT_EQ(Run(args), 0) << Output();
        const std::string out = Output();
        for (const char* line : {"front-end:          headless", "installed version:  1.0.2", "files in the list:  7",
                                 "Morvane demo client 1.0.2 started",
                                 "arguments: -screen-width 1280 -screen-height 720 -screen-fullscreen 0",
                                 "/work/root/client", "demo: OK"}) {
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        }
        // Self-update and restart, install, both patches, the game start: all reported.
        for (const char* event : {"LE_UpdateSelfSuccess", "LE_InstallSuccess", "LE_GameStartSuccess"}) {
            EXPECT_NE(out.find(event), std::string::npos) << event << "\n" << out;
        }
        EXPECT_EQ(ReadFile(m_dir / "work/root/launcher/LauncherNotes.txt").empty(), false);
        if (run == 1) {
            testsupport::WriteFile(m_dir / "work/root/left-by-run-1", "");
        } else {
            EXPECT_FALSE(fs::exists(m_dir / "work/root/left-by-run-1"));
        }
    }

    // The repair keeps the root, damages a file and mends it.
    fs::remove(m_dir / "out.txt");
    std::vector<std::string> repair = args;
    repair.push_back("--repair");
    ASSERT_EQ(Run(repair), 0) << Output();
    EXPECT_NE(Output().find("using the game root of the previous run"), std::string::npos) << Output();
    EXPECT_NE(Output().find("repaired:           client/Data/world.pak is as published again"), std::string::npos)
        << Output();
    EXPECT_NE(Output().find("demo: OK"), std::string::npos) << Output();
    EXPECT_EQ(ReadFile(m_dir / "work/root/client/Data/world.pak"), ReadFile(m_dir / "work/src/1.0.2/client/Data/world.pak"));
    EXPECT_EQ(LauncherProcesses(), 0);
    EXPECT_FALSE(testsupport::Accepting(port));
    // Every run verified the signed tree.
    EXPECT_NE(Output().find("signed 9 metadata files"), std::string::npos) << Output();
    EXPECT_EQ(ReadFile(m_dir / "work/root/launcher/Launch.log").find("not verified"), std::string::npos);

    // A hostile mirror's launcher file and list: refused, nothing changed, and said so.
    fs::remove(m_dir / "out.txt");
    std::vector<std::string> tamper = args;
    tamper.push_back("--tamper");
    ASSERT_EQ(Run(tamper), 0) << Output();
    for (const char* line : {"refusal logged:", "release signature wrong", "box shown:",
                             "demo: OK (the tampered release was refused and nothing was changed)"}) {
        EXPECT_NE(Output().find(line), std::string::npos) << line << "\n" << Output();
    }
    EXPECT_EQ(LauncherProcesses(), 0);
}

TEST_F(DemoScriptTest, BadInputEndsAtOnceWithAClearMessage) {
    testsupport::WriteFile(m_dir / "a-file", "");
    fs::create_directories(m_dir / "empty-bin");
    testsupport::UpdateServer busy(m_dir.Path());  // another server holds the port
    ASSERT_TRUE(busy.Started());
    const std::string busyPort = std::to_string(busy.Port());
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"port in use", {"--port", busyPort, "--work", m_dir / "work"}, 1,
         "port " + busyPort + " of 127.0.0.1 is in use by another program"},
        {"work folder not writable", {"--work", m_dir / "a-file/work"}, 1, "cannot write the work folder"},
        {"port out of range", {"--port", "70000"}, 1, "--port needs a number from 1 to 65535"},
        {"unknown switch", {"--bogus"}, 2, "usage: ./run demo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_dir / "out.txt");
        EXPECT_EQ(Run(c.args, 60000), c.status);
        EXPECT_NE(Output().find(c.message), std::string::npos) << Output();
        EXPECT_EQ(LauncherProcesses(), 0);
    }
    // The tools not built yet.
    fs::remove(m_dir / "out.txt");
    pid_t pid = testsupport::SpawnProgram({Source() + "/demo/run-demo", "--bin", m_dir / "empty-bin"}, {},
                                          m_dir.Path(), m_dir / "out.txt");
    EXPECT_EQ(Wait(pid, 60000), 1);
    EXPECT_NE(Output().find("is missing: build first"), std::string::npos) << Output();
}

TEST_F(DemoScriptTest, InterruptStopsTheLauncherAndTheServer) {
    const int port = testsupport::FreePort();
    pid_t pid = Start({"--port", std::to_string(port), "--work", m_dir / "work", "--slow", "1"});
    ASSERT_TRUE(WaitOutput("the launcher runs headless", 60000)) << Output();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (LauncherProcesses() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(testsupport::Accepting(port));
    ::kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid, 30000), 130) << Output();
    EXPECT_NE(Output().find("interrupted; stopping the launcher and the server"), std::string::npos) << Output();
    EXPECT_EQ(LauncherProcesses(), 0);
    EXPECT_FALSE(testsupport::Accepting(port));
}

}  // namespace
