#pragma once
// Work services for tests of the main dialog (the test links dav_ui): every call is recorded
// as a line, in order, and the procedure starts answer as told. Safe to call from any thread.

#include "ui/DialogWorkServices.h"

#include "platform/Text.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RecordingServices : public DialogWorkServices {
public:
    // Shared with the test, which keeps reading it after the dialog took ownership.
    struct Log {
        std::mutex mutex;
        std::vector<std::string> lines;
        bool beginResult = true;
        void Add(std::string line) {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        }
        std::vector<std::string> Lines() {
            std::lock_guard lock(mutex);
            return lines;
        }
        // The lines that begin with prefix.
        std::vector<std::string> Starting(const std::string& prefix) {
            std::vector<std::string> found;
            for (const std::string& line : Lines())
                if (line.rfind(prefix, 0) == 0) found.push_back(line);
            return found;
        }
        void Clear() {
            std::lock_guard lock(mutex);
            lines.clear();
        }
    };

    explicit RecordingServices(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    void InitProcedures(platform::WindowHandle) override { m_log->Add("init"); }
    bool BeginSelfUpdate() override { return Begin("begin self-update"); }
    bool BeginGamePatch(std::string url) override { return Begin("begin patch " + url); }
    bool BeginRepair(std::string url) override { return Begin("begin repair " + url); }
    bool BeginInstall(std::string url) override { return Begin("begin install " + url); }
    void ShutdownProcedures() override { m_log->Add("shutdown"); }
    void ReportEvent(std::u16string_view name, std::u16string_view detail) override { Event("event", name, detail); }
    void ReportEventAsync(std::u16string_view name, std::u16string_view detail) override {
        Event("async", name, detail);
    }
    void ReportEventOnOwnThread(std::u16string_view name, std::u16string_view detail) override {
        Event("thread", name, detail);
    }
    void FlushReports() override { m_log->Add("flush reports"); }
    void FinishReports() override { m_log->Add("finish reports"); }

private:
    bool Begin(std::string line) {
        m_log->Add(std::move(line));
        std::lock_guard lock(m_log->mutex);
        return m_log->beginResult;
    }
    void Event(const char* kind, std::u16string_view name, std::u16string_view detail) {
        m_log->Add(std::string(kind) + " " + platform::Utf16ToUtf8(name) + "|" + platform::Utf16ToUtf8(detail));
    }
    std::shared_ptr<Log> m_log;
};
