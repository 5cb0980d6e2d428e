#include "tests/reliability/DialogRun.h"

#include "common/ProcedureMessages.h"
#include "common/UiTexts.h"
#include "platform/ProcessInfo.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "tests/support/RecordingFrontend.h"
#include "tests/support/RecordingServices.h"
#include "ui/CDAVureruvoDlg.h"
#include "ui/WorkTexts.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace testsupport {
namespace {

// The limit on the dialog's run, as a timer of its window.
constexpr platform::WParam kTimeLimitTimer = 0x7E57;

// The launcher's own work services (the process-wide procedure manager), with the fixture's
// fallback bases set as soon as the procedures are initialised; every call recorded, and the
// analytics events recorded instead of sent.
class ChainServices : public RecordingServices {
public:
    ChainServices(std::shared_ptr<Log> log, std::function<void()> afterInit)
        : RecordingServices(std::move(log)), m_afterInit(std::move(afterInit)) {}

    void InitProcedures(platform::WindowHandle dialog) override {
        RecordingServices::InitProcedures(dialog);
        m_launcher->InitProcedures(dialog);
        m_afterInit();
    }
    bool BeginSelfUpdate() override {
        RecordingServices::BeginSelfUpdate();
        return m_launcher->BeginSelfUpdate();
    }
    bool BeginGamePatch(std::string url) override {
        RecordingServices::BeginGamePatch(url);
        return m_launcher->BeginGamePatch(url);
    }
    bool BeginRepair(std::string url) override {
        RecordingServices::BeginRepair(url);
        return m_launcher->BeginRepair(url);
    }
    bool BeginInstall(std::string url) override {
        RecordingServices::BeginInstall(url);
        return m_launcher->BeginInstall(url);
    }
    void ShutdownProcedures() override {
        RecordingServices::ShutdownProcedures();
        m_launcher->ShutdownProcedures();
    }

private:
    std::unique_ptr<DialogWorkServices> m_launcher = DefaultWorkServices();
    std::function<void()> m_afterInit;
};

// The message with which each procedure's worker starts, and its final messages: every
// worker that starts ends with one unless the dialog is closed before.
bool IsWorkerStart(uint32_t message) {
    return message == UM_SELF_UPDATE_START || message == UM_REPAIR_START || message == UM_PATCH_CHECK_START ||
           message == UM_INSTALL_START;
}

bool IsWorkerFinal(uint32_t message) {
    for (Work work : {Work::SelfUpdate, Work::Repair, Work::Install, Work::Patch}) {
        const std::vector<uint32_t>& finals = ChainFixture::FinalMessages(work);
        if (std::find(finals.begin(), finals.end(), message) != finals.end()) return true;
    }
    return false;
}

// The messages that end a procedure for the dialog: every worker's final messages, and the
// unpacking step's outcome of an install (its failure ends the dialog before the worker's).
bool IsFinal(uint32_t message) {
    return IsWorkerFinal(message) || message == UM_INSTALL_FAIL_FILE_MISSING || message == UM_INSTALL_FAIL_UNZIP_INNER ||
           message == UM_INSTALL_SUCCESS;
}

// The main dialog as the launcher runs it, watched: the first of the work's final messages
// is kept, and the message that ended each procedure recorded; the dialog is closed once its
// work has ended and every worker has sent its final message, or its time is up.
class WatchedDialog : public CDAVureruvoDlg {
public:
    WatchedDialog(std::unique_ptr<DialogWorkServices> services, std::vector<uint32_t> finals, uint32_t timeoutMs)
        : CDAVureruvoDlg(std::move(services)), m_finals(std::move(finals)), m_timeoutMs(timeoutMs) {}

    uint32_t finalMessage = 0;
    std::vector<uint32_t> finals;
    bool timedOut = false;

protected:
    bool OnInitDialog() override {
        const bool done = CDAVureruvoDlg::OnInitDialog();
        platform::SetTimer(GetSafeHwnd(), kTimeLimitTimer, m_timeoutMs);
        return done;
    }

    platform::LResult WindowProc(uint32_t message, platform::WParam wParam, platform::LParam lParam) override {
        if (message == platform::kMsgTimer && wParam == kTimeLimitTimer) {
            timedOut = true;
            CloseDialog();
            return 0;
        }
        if (finalMessage == 0 && std::find(m_finals.begin(), m_finals.end(), message) != m_finals.end()) {
            finalMessage = message;
        }
        if (IsFinal(message)) finals.push_back(message);
        if (IsWorkerStart(message)) ++m_workers;
        if (IsWorkerFinal(message)) --m_workers;
        const platform::LResult result = CDAVureruvoDlg::WindowProc(message, wParam, lParam);
        // The work has ended and no reaction is under way: the player closes the launcher. An
        // install's unpacking starts the patch before the install's worker has sent its own
        // final message; closing waits for it, or the shutdown would stop that worker first.
        if (message >= platform::kMsgUser && !IsWorkRunning() && m_workers <= 0) CloseDialog();
        return result;
    }

private:
    std::vector<uint32_t> m_finals;
    uint32_t m_timeoutMs;
    int m_workers = 0;  // workers started that have not sent their final message
};

// The text after the first blank of each line that begins with one of prefixes.
std::vector<std::string> After(const std::vector<std::string>& lines, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        for (const char* prefix : prefixes) {
            if (line.rfind(std::string(prefix) + " ", 0) == 0) found.push_back(line.substr(line.find(' ') + 1));
        }
    }
    return found;
}

}  // namespace

DialogOutcome RunInDialog(ChainFixture& chain, Work work, const std::string& fallback, uint32_t timeoutMs) {
    ScopedRecordingFrontend frontend;
    auto log = std::make_shared<RecordingServices::Log>();
    const char* const repairArgs[] = {"VXLaunch.bin", "-runbin", "-repaire"};
    if (work == Work::Repair) {
        platform::SetCommandLine(3, repairArgs);
        frontend->answers = {true};  // the offer of the repair the switch asks for
    }
    WatchedDialog dialog(std::make_unique<ChainServices>(log, [&] { chain.SetFallbacks(fallback); }),
                         ChainFixture::FinalMessages(work), timeoutMs);

    const auto start = std::chrono::steady_clock::now();
    dialog.DoModal();
    DialogOutcome outcome;
    outcome.run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (work == Work::Repair) platform::SetCommandLine(0, nullptr);

    outcome.run.finalMessage = dialog.finalMessage;
    outcome.finals = dialog.finals;
    outcome.run.log = chain.TakeLog();
    outcome.timedOut = dialog.timedOut;
    outcome.boxes = After(frontend->Events(), {"msgbox"});
    outcome.events = After(log->Lines(), {"event", "async", "thread"});
    return outcome;
}

std::string BoxLine(std::u16string_view text) {
    return platform::Utf16ToUtf8(TEXT_CAPTION_NOTICE) + "|" + platform::Utf16ToUtf8(text);
}

std::string EventLine(const char16_t* name, const char16_t* detail) {
    return platform::Utf16ToUtf8(name) + "|" + platform::Utf16ToUtf8(detail);
}

std::vector<std::string> FailureEvents(const std::vector<std::string>& events) {
    static const char16_t* const kFailureEvents[] = {EV_UPDATE_SELF_FAIL, EV_GAME_REPAIR_FAIL, EV_RP_INSTALL_FAIL,
                                                     EV_GAME_PATCH_FAIL, EV_INSTALL_BY_CP_FAIL};
    std::vector<std::string> failures;
    for (const std::string& event : events) {
        for (const char16_t* name : kFailureEvents) {
            if (event.rfind(platform::Utf16ToUtf8(name) + "|", 0) == 0) failures.push_back(event);
        }
    }
    return failures;
}

}  // namespace testsupport
