/*
 * Builds a benchmark game root in a temporary directory. The constructor writes three game
 * versions of deterministic data and publishes them with launcher 1.0. It also installs the built
 * launcher and its published GameInfo.ini, and records the runtime in the root's registry.
 * WriteSettings and RunEnvironment then aim a launcher run at a server and at that registry.
 */
#include "bench/work/BenchGameRoot.h"

#include "platform/Registry.h"
#include "tools/publish/lib/TreePublisher.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace benchwork {
namespace {

std::string Data(size_t n, unsigned seed) {
    std::string data(n, '\0');
    // Seed v*8+f gives each of the 24 files its own bytes; the i/4093 term keeps a file from being
    // one 256-byte pattern repeated.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7919 + seed * 31 + i / 4093) & 0xFF);
    return data;
}

}  // namespace

std::string BinDir() {
    const char* bin = std::getenv("DAV_BIN_DIR");
    // DAV_BIN_DIR wins; otherwise the folder of the running executable, read through
    // /proc/self/exe.
    return bin ? bin : fs::canonical("/proc/self/exe").parent_path().string();
}

BenchGameRoot::BenchGameRoot() {
    PublishRequest request;
    request.outDir = m_dir / "www/VELDMOR";
    for (unsigned v = 0; v < 3; ++v) {
        const std::string src = m_dir / ("src/" + std::to_string(v));
        fs::create_directories(src + "/client");
        testsupport::WriteFile(src + "/client/Morvane.exe", "#!/bin/sh\nexit 0\n");
        for (unsigned f = 0; f < 8; ++f)
            testsupport::WriteFile(src + "/client/data" + std::to_string(f) + ".bin", Data(1 << 20, v * 8 + f));
        // Versions 1.0, 1.1 and 1.2, each with eight data files and a client that is a script
        // exiting at once.
        request.game.push_back({"1." + std::to_string(v), src});
    }
    request.installVersion = "1.0";
    fs::create_directories(m_dir / "src/launcher");
    fs::copy_file(BinDir() + "/DAVureruvo.exe", m_dir / "src/launcher/DAVureruvo.exe");
    request.launcher = VersionSource{"1.0", m_dir / "src/launcher"};
    std::string error;
    // Without the published tree no benchmark can run, so a failure ends the process.
    if (!PublishTree(request, {}, &error)) {
        std::fprintf(stderr, "publish: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string launcher = LauncherDir();
    fs::create_directories(launcher);
    fs::copy_file(BinDir() + "/DAVureruvo.exe", launcher + "/DAVureruvo.exe");
    fs::copy_file(m_dir / "www/VELDMOR/LauncherVersion/Launcher_1.0/GameInfo.ini", launcher + "/GameInfo.ini");

    // Registry writes land in the root's registry directory only while this variable is set;
    // RunEnvironment hands the launcher the same path.
    setenv("DAVURERUVO_REGISTRY", (m_dir / "registry").c_str(), 1);
    platform::RegistryKey key;
    key.Create(platform::RegistryHive::LocalMachine,
               "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{F65DB027}");
    key.WriteString("DisplayName", u"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.30501");
    unsetenv("DAVURERUVO_REGISTRY");
}

void BenchGameRoot::WriteSettings(const std::string& updateBase, const std::string& biBase) const {
    // Every procedure's section gets the same updateBase; only the [bi] section differs.
    testsupport::WriteFile(LauncherDir() + "/launcher.ini",
                           "[update]\nupdateUrl=" + updateBase + "\n[install]\ninstallUrl=" + updateBase +
                               "\n[repaire]\nrepaireUrl=" + updateBase + "\n[launcher]\nlauncherUrl=" + updateBase +
                               "\n[bi]\nbiUrl=" + biBase + "\n");
}

std::vector<std::string> BenchGameRoot::RunEnvironment() const {
    return {"DAVURERUVO_UI=headless", "DAVURERUVO_REGISTRY=" + (m_dir / "registry"), "TMPDIR=" + m_dir.Path()};
}

}  // namespace benchwork
