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
#include "Procedure/ProcedureMessages.h"
#include "bench/BenchTable.h"
#include "platform/Window.h"
#include "tools/publish/lib/VersionListWriter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

bool WriteRandomFile(const std::string& path, uint64_t size, uint64_t seed) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::vector<uint64_t> block(1 << 17);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint64_t left = size; left > 0;) {
        for (uint64_t& w : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        const size_t n = size_t(std::min<uint64_t>(left, block.size() * 8));
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        left -= n;
    }
    return std::fclose(f) == 0;
}

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

bool WaitForPort(int port) {
    for (int i = 0; i < 200; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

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
    platform::WindowHandle dialog = platform::CreateWindow(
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
        if (!WriteRandomFile((dir / ("f" + std::to_string(i) + ".dat")).string(), uint64_t(sizes[size_t(i)] * scale),
                             uint64_t(i) + 1)) {
            std::fprintf(stderr, "cannot write the tree\n");
            return 1;
        }
    }
    // The list (its digests read the whole tree once, so the checks below run warm).
    std::vector<VersionListEntry> entries;
    std::string error;
    if (!ScanTree(game, {"launcher"}, entries, &error)) {
        std::fprintf(stderr, "scan: %s\n", error.c_str());
        return 1;
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const VersionListEntry& e) { return e.path.rfind("launcher\\", 0) == 0; }),
                  entries.end());
    const std::string list = FormatVersionList("1", entries);
    const fs::path area = work / "server/VELDMOR/GameVersion";
    fs::create_directories(area / "Game_1");
    std::ofstream(area / "version") << "1";
    std::ofstream(area / "Game_1/GameInfo.ini") << list;
    std::ofstream(work / "game/GameInfo.ini") << list;

    const int port = FreePort();
    pid_t server = -1;
    {
        const std::string serve = (binDir / "dav-serve").string();
        const std::string portText = std::to_string(port);
        const std::string root = (work / "server").string();
        const std::string log = (work / "requests.log").string();
        char* args[] = {const_cast<char*>(serve.c_str()), const_cast<char*>("--port"), const_cast<char*>(portText.c_str()),
                        const_cast<char*>("--log"), const_cast<char*>(log.c_str()), const_cast<char*>(root.c_str()),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&server, args[0], &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0 || !WaitForPort(port)) {
            std::fprintf(stderr, "dav-serve did not start\n");
            return 1;
        }
    }
    if (chdir((work / "game/launcher").c_str()) != 0) return 1;
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/VELDMOR";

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
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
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
