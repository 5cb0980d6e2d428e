#pragma once
// nginx in the foreground for a test, below its own prefix folder, on a free port of
// 127.0.0.1, with a configuration the test writes for that port.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class NginxProcess {
public:
    // The configuration for a port; empty when none can be made (why says so).
    using Configuration = std::function<std::string(int port, std::string& why)>;

    explicit NginxProcess(const std::string& prefix) : m_prefix(prefix) {}
    ~NginxProcess() { Stop(); }
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // Writes the configuration for a free port as <prefix>/nginx.conf and starts nginx;
    // true once it accepts connections.
    bool Start(const Configuration& configuration);
    // Stops it gracefully (SIGQUIT), and by force when it does not end within 10 s.
    void Stop();

    int Port() const { return m_port; }
    const std::string& Why() const { return m_why; }
    const std::string& Prefix() const { return m_prefix; }

    // The request lines ("GET /path HTTP/1.1") of the access log with a status of 400 or
    // more.
    std::vector<std::string> FailedRequests() const;
    int AccessLogLines() const;

private:
    std::string m_prefix;
    std::string m_why;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace testsupport
