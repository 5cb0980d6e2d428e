/*
 * Runs nginx under a prefix folder on a free local port, with a configuration that a caller's
 * callback builds for that port, then stops it and reads its access log. Start hands the port and
 * m_why to the callback, writes nginx.conf, spawns nginx and polls until the port accepts
 * connections. m_pid holds the running process and is -1 once it has ended, so Stop does nothing
 * when called again or after a failed start.
 */
#include "tests/demo/NginxProcess.h"

#include "tests/support/Faults.h"
#include "tests/support/LocalPort.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

bool NginxProcess::Start(const Configuration& configuration) {
    m_port = FreePort();
    const std::string conf = configuration(m_port, m_why);
    // An empty configuration means the callback refused; m_why then holds its reason and nothing
    // is spawned.
    if (conf.empty()) return false;
    fs::create_directories(m_prefix + "/logs");
    fs::create_directories(m_prefix + "/temp");
    WriteFile(m_prefix + "/nginx.conf", conf);
    // One process: as root, worker processes would drop to an unprivileged user that
    // cannot read the test's private folders.
    m_pid = SpawnProgram({"nginx", "-p", m_prefix + "/", "-c", "nginx.conf", "-e", m_prefix + "/logs/error.log", "-g",
                          "daemon off; master_process off;"},
                         {}, m_prefix, m_prefix + "/nginx.out");
    // Polls at most 200 times, 50 ms apart (about 10 s), and stops early if nginx has already
    // exited.
    for (int i = 0; i < 200 && m_pid > 0; ++i) {
        if (Accepting(m_port)) return true;
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Stop still runs because nginx may be alive without listening.
    m_why = "nginx did not start: " + ReadFile(m_prefix + "/nginx.out") + ReadFile(m_prefix + "/logs/error.log");
    Stop();
    return false;
}

void NginxProcess::Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGQUIT);
    // SIGQUIT asks for a graceful shutdown; after about 10 s nginx is killed and reaped.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::vector<std::string> NginxProcess::FailedRequests() const {
    std::vector<std::string> failed;
    std::istringstream in(ReadFile(m_prefix + "/logs/access.log"));
    const std::regex line(R"re("([^"]*)" (\d{3}) )re");
    std::smatch m;
    for (std::string text; std::getline(in, text);) {
        // The regex takes the quoted request and the three-digit status after it: from "GET /x
        // HTTP/1.1" 404 it keeps GET /x HTTP/1.1, since 404 is at least 400.
        if (std::regex_search(text, m, line) && std::stoi(m[2]) >= 400) failed.push_back(m[1]);
    }
    return failed;
}

// Counts newlines, so a last line without one is not counted.
int NginxProcess::AccessLogLines() const { return CountOccurrences(ReadFile(m_prefix + "/logs/access.log"), "\n"); }

}  // namespace testsupport
