// Downloader benchmark over loopback, against the update server and against nginx:
//  1. one large file (1 GiB by default): the curl downloader against "curl -s -o" on the
//     same URL; throughput ratio (target at least 0.9) and the downloader's peak memory
//     above the program's baseline (target under 32 MiB);
//  2. many small files (1,000 of 4 KiB) fetched one after another by one downloader,
//     against one curl process fetching the same URLs over one connection.
// Usage: bench_download [--mib N] [--files N] [--rounds N] [--keep]
// Needs dav-serve beside this program and nginx on the PATH (or /usr/sbin/nginx).

#include "bench/BenchTable.h"
#include "bench/support/RandomFile.h"
#include "download/AutoDownload_Curl.h"
#include "download/CurlGlobal.h"
#include "download/DownloadState.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp so each child gets this process's environment, including the PATH that
// finds curl and a bare "nginx".
extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds on the steady clock, which changes to the system clock do not affect.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A child process, killed (SIGTERM, then SIGKILL) when the object goes.
class Child {
public:
    // Spawns argv[0], searched on PATH, with standard output sent to stdoutPath (created or
    // truncated, mode 0644); standard input and error are inherited. The const_cast only satisfies
    // posix_spawnp's char* const[] parameter, and the strings need to live only for the call.
    bool Start(const std::vector<std::string>& argv, const std::string& stdoutPath = "/dev/null") {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Resetting to -1 after a failed spawn keeps Wait and the destructor from acting on a
        // process that never started.
        if (rc != 0) m_pid = -1;
        return rc == 0;
    }
    // Waits for the end; the exit status (-1 when killed or not started).
    int Wait() {
        // m_pid <= 0 covers both a child never started and one already reaped by an earlier Wait.
        if (m_pid <= 0) return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Clearing the pid once reaped keeps the destructor from signalling a pid that may by then
        // belong to another process.
        m_pid = -1;
        // A child ended by a signal also gives -1, so callers treat it as a failure like any
        // nonzero exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Asks politely with SIGTERM, polls up to 50 times 20 ms apart (about one second), then sends
    // SIGKILL and waits so no zombie is left behind.
    ~Child() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = -1;
};

// Runs a command to its end; its wall time in seconds, or a negative value on failure.
double TimeCommand(const std::vector<std::string>& argv) {
    // The clock starts before the spawn, so process start-up counts in the time, just as it does
    // for the downloader's own set-up in the callers.
    Child child;
    auto start = Clock::now();
    if (!child.Start(argv)) return -1;
    int rc = child.Wait();
    double seconds = SecondsSince(start);
    // A nonzero exit yields -1; callers test t > 0 to see success.
    return rc == 0 ? seconds : -1;
}

// Binding with port 0 makes the kernel pick an unused loopback port, read back with getsockname;
// the socket is closed so the server can bind that port itself.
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

bool PortAnswers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

bool WaitForPort(int port) {
    // 200 tries 25 ms apart give a server about five seconds to start listening.
    for (int i = 0; i < 200; ++i) {
        if (PortAnswers(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Kilobytes of a "VmRSS:"-style line of /proc/self/status.
long StatusKiB(const char* key) {
    // Finds the line starting with key and parses the number after it; strtol skips the padding,
    // so "VmRSS:   10240 kB" gives 10240. Returns -1 when no line matches.
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
    return -1;
}

void ResetPeakRss() {
    // Writing "5" to clear_refs resets the kernel's peak resident size (VmHWM) to the current
    // size, so a later VmHWM read covers only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The notify window of a real run: a hidden window on a user-interface thread of its own
// that reads progress and rate at every notification, as the relay window does.
class RelayThread {
public:
    // The thread creates the window and then pumps messages; the constructor blocks on m_ready so
    // Window() never hands out a handle before it exists.
    RelayThread() {
        m_thread.Start([this] {
            m_window = platform::MakeWindow("BENCH_RELAY", [this](platform::WindowHandle, uint32_t message,
                                                                  platform::WParam, platform::LParam lParam) {
                // For a progress message lParam carries the downloader, whose progress and speed
                // are read on this thread while the download runs elsewhere.
                if (message == DL_PROGRESS) {
                    auto* dl = reinterpret_cast<CAutoDownload*>(lParam);
                    int64_t total = 0, received = 0;
                    if (dl->GetProgress(total, received)) m_lastSpeed = dl->GetSpeed();
                    ++m_progressMessages;
                }
                return platform::LResult{1};
            });
            m_ready.Set();
            while (!m_quit.load()) platform::PumpMessages(50);
            platform::DestroyWindow(m_window);
        });
        m_ready.Wait(UINT32_MAX);
    }
    // m_quit is set before the wake-up so the woken loop sees it and exits; the window is then
    // destroyed on its own thread before Join returns.
    ~RelayThread() {
        m_quit.store(true);
        platform::WakeOwnerThread(m_window);
        m_thread.Join();
    }
    platform::WindowHandle Window() const { return m_window; }
    uint64_t ProgressMessages() const { return m_progressMessages.load(); }

private:
    platform::Thread m_thread;
    platform::WindowHandle m_window;
    platform::ManualResetEvent m_ready;
    std::atomic<bool> m_quit{false};
    std::atomic<uint64_t> m_progressMessages{0};
    int m_lastSpeed = 0;
};

// Prepares, runs and waits for one download; success means the state's class is DLC_DONE. Reset
// runs on success and on a failed run alike so the same object can be prepared again, as
// BenchSmallFiles does for every file; a failed Prepare returns before any of that.
bool Download(CAutoDownload& dl, const std::string& url, const std::string& dest, platform::WindowHandle window) {
    if (!dl.Prepare(url.c_str(), dest.c_str(), window, 3)) return false;
    dl.Run();
    dl.Wait(true);
    bool ok = DownloadStateClass(dl.GetState()) == DLC_DONE;
    dl.Reset();
    return ok;
}

struct Server {
    std::string name;
    std::string base;  // "http://127.0.0.1:PORT"
};

// The best (shortest) of the rounds' times: what a run achieves when the machine lets it.
double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Defaults: a 1 GiB file, 1,000 small files, 3 rounds; --keep leaves the work directory in place.
struct Options {
    uint64_t mib = 1024;
    int files = 1000;
    int rounds = 3;
    bool keep = false;
};

// Set by Check on any failure; main stops before the benchmarks when a server did not start and
// returns 1 at the end otherwise.
bool g_failed = false;

uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    uint64_t size = fs::file_size(path, error);
    // A missing or unreadable file gives 0, which then fails every size comparison.
    return error ? 0 : size;
}

// Only prints and records the failure; the run goes on so the remaining figures still appear.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        g_failed = true;
    }
}

// Each round times curl first and then the downloader on the same URL, and the best time of each
// side gives its rate. Peak memory is the largest VmHWM minus the pre-download VmRSS over all
// rounds.
void BenchLargeFile(const Server& server, const Options& opt, RelayThread& relay) {
    const std::string url = server.base + "/big.bin";
    const uint64_t bytes = opt.mib << 20;
    std::vector<double> ours, theirs;
    long peakAboveBaseKiB = 0;
    for (int round = 0; round < opt.rounds; ++round) {
        // Removing the file before each side's run makes the size check reflect that run alone.
        fs::remove("out/big-curl.bin");
        double t = TimeCommand({"curl", "-s", "-o", "out/big-curl.bin", url});
        Check(t > 0 && SizeOf("out/big-curl.bin") == bytes, server.name + ": curl -s -o");
        theirs.push_back(t);
        fs::remove("out/big-curl.bin");

        fs::remove("out/big.bin");
        // A fresh downloader per round, built before the baseline is taken, so its own
        // construction is not counted in the peak.
        CAutoDownload_Curl dl;
        long baseline = StatusKiB("VmRSS:");
        ResetPeakRss();
        auto start = Clock::now();
        bool ok = Download(dl, url, "out/big.bin", relay.Window());
        ours.push_back(SecondsSince(start));
        peakAboveBaseKiB = std::max(peakAboveBaseKiB, StatusKiB("VmHWM:") - baseline);
        Check(ok && SizeOf("out/big.bin") == bytes, server.name + ": CAutoDownload_Curl");
        fs::remove("out/big.bin");
    }
    // Bytes over seconds over 2^20 gives MiB/s: 1 GiB best done in 4 s gives 256 MiB/s.
    double oursRate = static_cast<double>(bytes) / Best(ours) / (1 << 20);
    double theirRate = static_cast<double>(bytes) / Best(theirs) / (1 << 20);
    double ratio = oursRate / theirRate;
    std::printf("%-9s %5llu MiB  downloader %7.1f MiB/s  curl -s -o %7.1f MiB/s  ratio %.3f %s  peak +%.1f MiB %s\n",
                server.name.c_str(), static_cast<unsigned long long>(opt.mib), oursRate, theirRate, ratio,
                ratio >= 0.9 ? "(ok)" : "(BELOW 0.9)", peakAboveBaseKiB / 1024.0,
                peakAboveBaseKiB < 32 * 1024 ? "(ok)" : "(OVER 32 MiB)");
    std::fflush(stdout);
    const std::string size = std::to_string(opt.mib) + " MiB";
    benchtable::AtLeast(size + " download from " + server.name + " against curl", benchtable::Figure(oursRate, "MiB/s"),
                        benchtable::Figure(theirRate, "MiB/s"), ratio, 0.9);
    benchtable::WithinLimit(size + " download from " + server.name + ", memory", peakAboveBaseKiB / 1024.0, "MiB", 32);
}

// Per round: curl fetches every file from one config in one process, then one reused downloader
// fetches them in turn, once with the relay window and once without. Only the relay-window rate
// gets a table row.
void BenchSmallFiles(const Server& server, const Options& opt, RelayThread& relay) {
    std::vector<double> ours, alone, theirs;
    for (int round = 0; round < opt.rounds; ++round) {
        fs::remove_all("out/small");
        fs::create_directories("out/small");
        {
            // Scoped so the config stream is flushed and closed before curl reads the file.
            std::ofstream config("out/curl-small.cfg");
            for (int i = 0; i < opt.files; ++i) {
                char name[32];
                // Same f%04d names main writes, so f0000.bin to f0999.bin for the default count.
                std::snprintf(name, sizeof name, "f%04d.bin", i);
                config << "url = \"" << server.base << "/small/" << name << "\"\n"
                       << "output = \"out/small/" << name << "\"\n";
            }
        }
        double t = TimeCommand({"curl", "-s", "--config", "out/curl-small.cfg"});
        Check(t > 0, server.name + ": curl --config");
        theirs.push_back(t);

        // With the relay window, as in the launcher, and without one (the downloader alone).
        for (bool withRelay : {true, false}) {
            fs::remove_all("out/small");
            fs::create_directories("out/small");
            CAutoDownload_Curl dl;
            int done = 0;
            // An empty handle means no notify window at all.
            platform::WindowHandle window = withRelay ? relay.Window() : platform::WindowHandle{};
            auto start = Clock::now();
            for (int i = 0; i < opt.files; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "f%04d.bin", i);
                // The bool adds 0 or 1, so done counts successful downloads.
                done += Download(dl, server.base + "/small/" + name, std::string("out/small/") + name, window);
            }
            (withRelay ? ours : alone).push_back(SecondsSince(start));
            Check(done == opt.files, server.name + ": small files by the downloader");
        }
    }
    double oursRate = opt.files / Best(ours);
    double aloneRate = opt.files / Best(alone);
    double theirRate = opt.files / Best(theirs);
    std::printf("%-9s %5d x 4 KiB  downloader %6.0f files/s (ratio %.2f), without notify window %6.0f files/s "
                "(ratio %.2f); curl, one process and connection %6.0f files/s\n",
                server.name.c_str(), opt.files, oursRate, oursRate / theirRate, aloneRate, aloneRate / theirRate,
                theirRate);
    std::fflush(stdout);
    benchtable::AtLeast(std::to_string(opt.files) + " x 4 KiB from " + server.name + " via the relay window",
                        benchtable::Figure(oursRate, "files/s", 0), benchtable::Figure(theirRate, "files/s", 0),
                        oursRate / theirRate, 0.9);
}

// daemon off keeps nginx in the foreground so the spawned pid is its master and Child's SIGTERM
// stops it; the pid file, error log and every temp path sit in dir. The large keepalive_requests
// lets a curl process reuse one connection for every small file.
std::string WriteNginxConfig(const std::string& dir, const std::string& root, int port) {
    const std::string path = dir + "/nginx.conf";
    std::ofstream conf(path);
    conf << "worker_processes 1;\n"
         << "daemon off;\n"
         << "master_process on;\n"
         << "user root;\n"
         << "pid " << dir << "/nginx.pid;\n"
         << "error_log " << dir << "/nginx-error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  sendfile on;\n"
         << "  keepalive_requests 100000;\n"
         << "  client_body_temp_path " << dir << "/client_body;\n"
         << "  proxy_temp_path " << dir << "/proxy;\n"
         << "  fastcgi_temp_path " << dir << "/fastcgi;\n"
         << "  uwsgi_temp_path " << dir << "/uwsgi;\n"
         << "  scgi_temp_path " << dir << "/scgi;\n"
         << "  types { application/octet-stream bin; }\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port << ";\n"
         << "    root " << root << ";\n"
         << "  }\n"
         << "}\n";
    return path;
}

// The first executable found among fixed paths, else the bare name for posix_spawnp to search on
// PATH.
std::string FindNginx() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
        if (access(candidate, X_OK) == 0) return candidate;
    return "nginx";
}

}  // namespace

// Any unknown or incomplete argument prints the usage and exits with 2.
int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--mib" && i + 1 < argc) opt.mib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--files" && i + 1 < argc) opt.files = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) opt.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep") opt.keep = true;
        else {
            std::printf("usage: %s [--mib N] [--files N] [--rounds N] [--keep]\n", argv[0]);
            return 2;
        }
    }

    // dav-serve is expected in the directory of this executable, found through /proc/self/exe.
    const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
    const std::string serve = (binDir / "dav-serve").string();
    char pattern[] = "/tmp/dav-bench-download-XXXXXX";
    // mkdtemp creates a unique directory, readable only by the owner; the permissions call then
    // opens it for reading and traversal by other users.
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string work = pattern;
    const std::string root = work + "/root";
    fs::create_directories(root + "/small");
    fs::create_directories(work + "/run/out");
    fs::create_directories(work + "/run/temp_d");
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

    std::printf("writing %llu MiB and %d small files under %s\n", static_cast<unsigned long long>(opt.mib), opt.files,
                root.c_str());
    std::fflush(stdout);
    benchsupport::WriteRandomFile(root + "/big.bin", opt.mib << 20, 1);
    for (int i = 0; i < opt.files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        benchsupport::WriteRandomFile(root + "/small/" + name, 4096, 100 + i);
    }
    // Every relative "out/..." path used by the benchmarks resolves under work/run from here on.
    if (chdir((work + "/run").c_str()) != 0) return 1;

    // Both servers log to files in the work directory; nothing outside it is touched.
    int servePort = FreePort();
    Child serveProcess;
    // Start and readiness are checked together: a spawn that fails or a port that never answers
    // within about five seconds both count as a failed start.
    Check(serveProcess.Start({serve, "--port", std::to_string(servePort), "--log", work + "/serve-requests.log", root},
                             work + "/serve-stdout.log") &&
              WaitForPort(servePort),
          "dav-serve start (" + serve + ")");

    int nginxPort = FreePort();
    fs::create_directories(work + "/nginx");
    const std::string conf = WriteNginxConfig(work + "/nginx", root, nginxPort);
    Child nginxProcess;
    Check(nginxProcess.Start({FindNginx(), "-p", work + "/nginx", "-c", conf, "-e", work + "/nginx/nginx-error.log"},
                             work + "/nginx/stdout.log") &&
              WaitForPort(nginxPort),
          "nginx start");
    // Without both servers no comparison can be made, so the run stops; the Child destructors stop
    // whichever server did start.
    if (g_failed) return 1;

    // Global curl set-up before any downloader exists; cleanup follows the block so the relay
    // thread and every downloader are gone first.
    CurlGlobalInit();
    {
        RelayThread relay;
        const Server servers[] = {{"dav-serve", "http://127.0.0.1:" + std::to_string(servePort)},
                                  {"nginx", "http://127.0.0.1:" + std::to_string(nginxPort)}};
        // All large-file runs, on both servers, come before any small-file run.
        for (const Server& server : servers) BenchLargeFile(server, opt, relay);
        for (const Server& server : servers) BenchSmallFiles(server, opt, relay);
        std::printf("progress notifications handled by the relay thread: %llu\n",
                    static_cast<unsigned long long>(relay.ProgressMessages()));
    }
    CurlGlobalCleanup();

    // Leaving the work directory before deleting it, since the current directory lies inside it.
    if (chdir("/") != 0) return 1;
    if (!opt.keep) fs::remove_all(work);
    return g_failed ? 1 : 0;
}
