#pragma once
// A game root for whole-launcher benchmarks: a published server tree of three game versions
// (eight 1 MiB files each, the install at the oldest) and launcher 1.0, a launcher directory
// holding the launcher of this build, and a registry in which the runtime is installed.

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace benchwork {

class BenchGameRoot {
public:
    BenchGameRoot();

    // The launcher directory (root/launcher); the server tree is served from WwwDir().
    std::string LauncherDir() const { return m_dir / "root/launcher"; }
    std::string WwwDir() const { return m_dir / "www"; }
    std::string Path(const std::string& relative) const { return m_dir / relative; }

    // Points every procedure at updateBase (ending in "/VELDMOR") and analytics at biBase.
    void WriteSettings(const std::string& updateBase, const std::string& biBase) const;
    // The headless environment of a run: the registry of this root, temporary files in it.
    std::vector<std::string> RunEnvironment() const;

private:
    testsupport::TempDir m_dir;
};

// The folder of this program's build (DAV_BIN_DIR when set).
std::string BinDir();

}  // namespace benchwork
