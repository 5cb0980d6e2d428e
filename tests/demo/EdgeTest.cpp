// Many launchers behind the documented caching edge (docs/nginx-edge.conf, taken as it is
// with its listen port and its origin's port changed): the update server is the origin and
// its request log shows what reached it. Ten headless launchers with game roots of their own
// install and patch the same release at once; each immutable file reaches the origin once.
// Then a new release is published on the origin while launchers keep starting: it reaches
// them once the edge's lifetime of the version files has passed, and every start ends at
// exactly one release, the old or the new.

#include "tests/demo/NginxProcess.h"
#include "tests/support/LauncherRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "tools/publish/lib/TreePublisher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;
using Files = std::map<std::string, std::string>;

namespace {

constexpr int kLaunchers = 10;

std::string BinDir() {
    const char* bin = std::getenv("DAV_BIN_DIR");
    return bin ? bin : "build/bin";
}

std::string Noise(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

// A release of the game: every version changes the data a little and adds a file.
Files GameVersion(int minor) {
    std::string world = Noise(300000, 1);
    for (int v = 1; v <= minor; ++v) world.replace(v * 20000, 4096, Noise(4096, 10 + v));
    Files files = {{"client/Morvane.exe", "#!/bin/sh\necho 1.0." + std::to_string(minor) + "\n"},
                   {"client/Data/world.pak", world}};
    for (int v = 1; v <= minor; ++v) files["client/Data/map" + std::to_string(v) + ".bin"] = Noise(60000, 20 + v);
    return files;
}

// nginx with docs/nginx-edge.conf in front of the origin on originPort.
class Edge : public testsupport::NginxProcess {
public:
    explicit Edge(const std::string& prefix) : NginxProcess(prefix) {}

    bool Start(int originPort) {
        fs::create_directories(Prefix() + "/cache");
        return NginxProcess::Start([originPort](int port, std::string& why) {
            const char* source = std::getenv("DAV_SOURCE_DIR");
            const std::string text = ReadFile(std::string(source ? source : ".") + "/docs/nginx-edge.conf");
            const std::regex listen(R"(\blisten\s+8621\s*;)");
            const std::regex origin(R"(\bserver\s+127\.0\.0\.1:8620\s*;)");
            if (!std::regex_search(text, listen) || !std::regex_search(text, origin)) {
                why = "docs/nginx-edge.conf lacks its \"listen 8621;\" or its origin line";
                return std::string();
            }
            const std::string listening =
                std::regex_replace(text, listen, "listen 127.0.0.1:" + std::to_string(port) + ";");
            return std::regex_replace(listening, origin, "server 127.0.0.1:" + std::to_string(originPort) + ";");
        });
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port()); }
};

class EdgeTest : public testing::Test {
protected:
    void SetUp() override {
        if (::system("command -v nginx >/dev/null 2>&1") != 0) GTEST_SKIP() << "nginx is not installed";
        for (int minor = 0; minor <= 3; ++minor)
            for (const auto& [path, data] : GameVersion(minor))
                WriteFileMakingDirs(m_dir / ("src/1.0." + std::to_string(minor) + "/" + path), data);
        fs::create_directories(m_dir / "src/launcher");
        fs::copy_file(BinDir() + "/DAVureruvo.exe", m_dir / "src/launcher/DAVureruvo.exe");
        ASSERT_NO_FATAL_FAILURE(Publish(2));
        m_origin = std::make_unique<testsupport::UpdateServer>(m_dir / "www");
        ASSERT_TRUE(m_origin->Started());
        m_edge = std::make_unique<Edge>(m_dir / "edge");
        ASSERT_TRUE(m_edge->Start(m_origin->Port())) << m_edge->Why();
    }

    // Publishes versions 1.0.0 to 1.0.<newest> on the origin; new players install 1.0.0.
    void Publish(int newest) {
        PublishRequest request;
        request.outDir = m_dir / "www/VELDMOR";
        for (int minor = 0; minor <= newest; ++minor) {
            const std::string v = "1.0." + std::to_string(minor);
            request.game.push_back({v, m_dir / ("src/" + v)});
        }
        request.installVersion = "1.0.0";
        request.launcher = VersionSource{"1.0", m_dir / "src/launcher"};
        std::string error;
        ASSERT_TRUE(PublishTree(request, {}, &error)) << error;
    }

    // A game root of its own for launcher i, its launcher current and pointed at the edge.
    std::string MakeRoot(int i) {
        const std::string launcher = m_dir / ("c" + std::to_string(i) + "/launcher");
        fs::create_directories(launcher);
        fs::copy_file(BinDir() + "/DAVureruvo.exe", launcher + "/DAVureruvo.exe");
        fs::copy_file(m_dir / "www/VELDMOR/LauncherVersion/Launcher_1.0/GameInfo.ini", launcher + "/GameInfo.ini");
        const std::string base = m_edge->BaseUrl() + "/VELDMOR";
        WriteFile(launcher + "/launcher.ini", "[update]\nupdateUrl=" + base + "\n[install]\ninstallUrl=" + base +
                                                  "\n[launcher]\nlauncherUrl=" + base + "\n[bi]\nbiUrl=" +
                                                  m_edge->BaseUrl() + "\n");
        return launcher;
    }
    bool Run(const std::string& launcher) {
        const std::string root = fs::path(launcher).parent_path();
        fs::create_directories(root + "/tmp");
        return testsupport::RunLauncher(launcher, {},
                                        {"DAVURERUVO_UI=headless", "DAVURERUVO_REGISTRY=" + root + "/registry",
                                         "TMPDIR=" + root + "/tmp"},
                                        root + "/out.txt", std::chrono::seconds(120))
            .ended;
    }
    // The minor version a game root's client is exactly at, or -1 when it matches none.
    static int ClientVersion(const std::string& launcher) {
        const std::string root = fs::path(launcher).parent_path();
        for (int minor = 0; minor <= 3; ++minor) {
            bool all = ReadFile(root + "/GameInfo.ini").find("1.0." + std::to_string(minor)) != std::string::npos;
            Files files = GameVersion(minor);
            for (const auto& [path, data] : files) all = all && ReadFile(root + "/" + path) == data;
            std::error_code ec;
            size_t count = 0;
            for (const auto& e : fs::recursive_directory_iterator(root + "/client", ec))
                if (e.is_regular_file()) ++count;
            if (all && count == files.size()) return minor;
        }
        return -1;
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<testsupport::UpdateServer> m_origin;
    std::unique_ptr<Edge> m_edge;
};

TEST_F(EdgeTest, ManyLaunchersOneOriginFetchThenANewReleaseReachesThem) {
    std::vector<std::string> launchers;
    for (int i = 0; i < kLaunchers; ++i) launchers.push_back(MakeRoot(i));
    {
        std::vector<std::thread> runs;
        std::vector<char> ended(kLaunchers, 0);
        for (int i = 0; i < kLaunchers; ++i) runs.emplace_back([&, i] { ended[i] = Run(launchers[i]); });
        for (auto& run : runs) run.join();
        for (int i = 0; i < kLaunchers; ++i) {
            EXPECT_TRUE(ended[i]) << i;
            EXPECT_EQ(ClientVersion(launchers[i]), 2) << ReadFile(fs::path(launchers[i]) / "Launch.log");
        }
    }
    // Each file of a versioned folder reached the origin once: one request, all its bytes.
    std::map<std::string, int> fetched;
    for (const auto& r : m_origin->Requests()) {
        const bool mutableFile = r.path.ends_with("/version") || r.path.ends_with("/AutoPatch.ini");
        if (r.method == "GET" && !mutableFile && r.path.rfind("/VELDMOR/", 0) == 0) ++fetched[r.path];
    }
    EXPECT_FALSE(fetched.empty());
    for (const auto& [path, count] : fetched) {
        EXPECT_EQ(count, 1) << path;
        const auto size = fs::file_size(m_dir / ("www" + path));
        uint64_t bytes = 0;
        for (const auto& r : m_origin->Requests())
            if (r.path == path) bytes += r.bodyBytes;
        EXPECT_EQ(bytes, size) << path;
    }

    // A new release on the origin: launchers starting meanwhile end at the old release or
    // the new one, never between; once the version files' lifetime has passed, at the new.
    ASSERT_NO_FATAL_FAILURE(Publish(3));
    int reachedAfter = 0;
    for (int start = 0; start < 60; ++start) {
        ASSERT_TRUE(Run(launchers[0]));
        const int version = ClientVersion(launchers[0]);
        ASSERT_TRUE(version == 2 || version == 3) << ReadFile(fs::path(launchers[0]) / "Launch.log");
        if (version == 3) {
            reachedAfter = start + 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_GT(reachedAfter, 0) << "the new release never reached the launcher";
    ASSERT_TRUE(Run(launchers[1]));
    EXPECT_EQ(ClientVersion(launchers[1]), 3);
}

}  // namespace
