// Repair benchmark: the game repair run on a client tree of 5,000 files (2 GiB by default,
// sizes log-uniform from 4 KiB up) that is entirely in order, so the run is the version
// downloads and the size-and-CRC check of every file, with every message of the entry loop
// going to a dialog window on the user-interface thread. The tree is read once first, so
// the check runs warm. Compared with the check as a plain single-threaded loop of zlib's
// crc32 over the same entries (size, then CRC-32 text): target at most 0.5 of its time.
// Every figure is the best of --rounds runs; the two alternate so a busy machine slows both.
// Usage: bench_repair [--files N] [--mib N] [--rounds N] [--keep]
// Needs dav-serve beside this program.

#include "Procedure/ProcedureManager.h"
#include "common/ProcedureMessages.h"
#include "bench/BenchTable.h"
#include "bench/support/RandomFile.h"
#include "tests/support/UpdateServer.h"
#include "platform/Window.h"
#include "tools/publish/lib/VersionListWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int files = 5000;
    uint64_t mib = 2048;
    int rounds = 3;
    bool keep = false;
};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The single-threaded check: each entry's size, then zlib's crc32 over 1 MiB blocks and
// the digest text compared. True when every entry is in order.
bool ZlibCheck(const std::string& root, const std::vector<VersionListEntry>& entries) {
    static std::vector<unsigned char> buffer(1 << 20);
    for (const VersionListEntry& e : entries) {
        std::string path = root + e.path;
        std::replace(path.begin(), path.end(), '\\', '/');
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_size != e.size) {
            ::close(fd);
            return false;
        }
        uLong crc = crc32(0, nullptr, 0);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0) {
                ::close(fd);
                return false;
            }
            if (n == 0) break;
            crc = crc32_z(crc, buffer.data(), size_t(n));
        }
        ::close(fd);
        char text[9];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X", unsigned(crc & 0xFF), unsigned((crc >> 8) & 0xFF),
                      unsigned((crc >> 16) & 0xFF), unsigned((crc >> 24) & 0xFF));
        if (e.size != 0 && e.crc != text) return false;
    }
    return true;
}

// One repair run through the procedure manager, with this thread as the user-interface
// thread; its wall time, or a negative value when it did not end with "no file replaced".
double RepairOnce(const std::string& base, uint64_t& messages) {
    messages = 0;
    uint32_t final = 0;
    platform::WindowHandle dialog = platform::MakeWindow(
        "BENCH_DIALOG", [&](platform::WindowHandle window, uint32_t message, platform::WParam, platform::LParam) {
            ++messages;
            if (message >= UM_REPAIR_FAIL_DOWN_VERSION && message <= UM_REPAIR_SUCCESS) {
                final = message;
                platform::EndModal(window, 0);
            }
            return platform::LResult{1};
        });
    ProcedureManager& manager = ProcedureManager::Instance();
    manager.Init(dialog);
    const auto start = Clock::now();
    if (!manager.BeginRepair(base)) return -1;
    platform::RunModal(dialog);
    const double seconds = SecondsSince(start);
    manager.Shutdown();
    platform::DestroyWindow(dialog);
    return final == UM_REPAIR_NO_NEED ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc) opt.files = std::max(1, std::atoi(argv[++i]));
        else if (a == "--mib" && i + 1 < argc) opt.mib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc) opt.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep") opt.keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--files N] [--mib N] [--rounds N] [--keep]\n", argv[0]);
            return 2;
        }
    }
    const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
    const char* tmp = std::getenv("TMPDIR");
    const fs::path work = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
                          ("dav-bench-repair-" + std::to_string(::getpid()));
    const std::string game = (work / "game").string();
    fs::create_directories(work / "game/launcher");

    // Sizes log-uniform between 4 KiB and 2 MiB, scaled to the total asked for.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(std::log(4096.0), std::log(2097152.0));
    std::vector<double> sizes;
    double sum = 0;
    for (int i = 0; i < opt.files; ++i) sum += sizes.emplace_back(std::exp(exponent(random)));
    const double scale = double(opt.mib << 20) / sum;
    std::printf("writing %d files, %llu MiB, under %s\n", opt.files, static_cast<unsigned long long>(opt.mib),
                game.c_str());
    std::fflush(stdout);
    for (int i = 0; i < opt.files; ++i) {
        const fs::path dir = work / "game" / ("d" + std::to_string(i % 50));
        fs::create_directories(dir);
        if (!benchsupport::WriteRandomFile((dir / ("f" + std::to_string(i) + ".dat")).string(), uint64_t(sizes[size_t(i)] * scale),
                             uint64_t(i) + 1)) {
            std::fprintf(stderr, "cannot write the tree\n");
            return 1;
        }
    }
    // The list (its digests read the whole tree once, so the checks below run warm).
    std::vector<VersionListEntry> entries;
    std::string error;
    if (!ScanTree(game, {}, entries, &error)) {
        std::fprintf(stderr, "scan: %s\n", error.c_str());
        return 1;
    }
    const std::string list = FormatVersionList("1", entries);
    const fs::path area = work / "server/VELDMOR/GameVersion";
    fs::create_directories(area / "Game_1");
    std::ofstream(area / "version") << "1";
    std::ofstream(area / "Game_1/GameInfo.ini") << list;
    std::ofstream(work / "game/GameInfo.ini") << list;

    setenv("DAV_BIN_DIR", binDir.c_str(), 1);
    auto server = std::make_unique<testsupport::UpdateServer>((work / "server").string());
    if (!server->Started()) {
        std::fprintf(stderr, "dav-serve did not start\n");
        return 1;
    }
    if (chdir((work / "game/launcher").c_str()) != 0) return 1;
    const std::string base = server->BaseUrl() + "/VELDMOR";

    double ours = 1e30;
    double theirs = 1e30;
    uint64_t messages = 0;
    bool failed = false;
    for (int r = 0; r < opt.rounds; ++r) {
        const double t = RepairOnce(base, messages);
        if (t < 0) failed = true;
        else ours = std::min(ours, t);
        const auto start = Clock::now();
        if (!ZlibCheck(game + "/", entries)) failed = true;
        theirs = std::min(theirs, SecondsSince(start));
    }
    server.reset();
    if (chdir("/") != 0) return 1;
    if (!opt.keep) fs::remove_all(work);
    if (failed) {
        std::printf("FAILED: the repair did not find every file in order\n");
        return 1;
    }
    const double mib = double(opt.mib);
    std::printf("repair of %d files, %.0f MiB, warm: %.3f s (%.0f MiB/s, %llu messages to the dialog); "
                "single-threaded zlib check %.3f s (%.0f MiB/s); ratio %.2f\n",
                opt.files, mib, ours, mib / ours, static_cast<unsigned long long>(messages), theirs, mib / theirs,
                ours / theirs);
    benchtable::AtMost("repair check of " + std::to_string(opt.files) + " files, " + std::to_string(opt.mib) +
                           " MiB warm, time",
                       benchtable::Figure(ours, "s", 3), benchtable::Figure(theirs, "s", 3), ours / theirs, 0.5);
    return 0;
}
