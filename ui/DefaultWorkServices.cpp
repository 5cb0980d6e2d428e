// The launcher's own work services: the process-wide procedure manager, and analytics
// events delivered in order by one sender. A blocking event waits for its delivery while
// the user-interface thread keeps serving its windows, so the window keeps painting and
// answering; once a wait has run out (a silent analytics host), later blocking events wait
// only briefly, so a whole run takes at most a few seconds longer than with a working host.

#include "Procedure/ProcedureManager.h"
#include "platform/Clock.h"
#include "telemetry/BiEventQueue.h"
#include "telemetry/BiReport.h"
#include "common/Timings.h"
#include "ui/DialogWorkServices.h"
#include "ui/VXMsgBox.h"

namespace {

// How long the waiting thread sleeps at most between looks at its windows.
constexpr uint32_t kServeSliceMs = 10;

class ManagerServices : public DialogWorkServices {
public:
    void InitProcedures(platform::WindowHandle dialog) override {
        ProcedureManager& manager = ProcedureManager::Instance();
        manager.SetMessageBox(&VXMsgBox::Show);
        manager.Init(dialog);
    }
    bool BeginSelfUpdate() override { return ProcedureManager::Instance().BeginSelfUpdate(); }
    bool BeginGamePatch(std::string baseUrl) override {
        return ProcedureManager::Instance().BeginGamePatch(std::move(baseUrl));
    }
    bool BeginRepair(std::string baseUrl) override { return ProcedureManager::Instance().BeginRepair(std::move(baseUrl)); }
    bool BeginInstall(std::string baseUrl) override {
        return ProcedureManager::Instance().BeginInstall(std::move(baseUrl));
    }
    void ShutdownProcedures() override {
        ProcedureManager& manager = ProcedureManager::Instance();
        manager.Shutdown();
        manager.SetMessageBox({});
    }

    void ReportEvent(std::u16string_view name, std::u16string_view detail) override {
        const uint64_t ticket = bi::QueueEvent(name, detail);
        const BiTimeouts limits = GetTimings().bi;
        const uint32_t budget = m_hostSlow ? limits.slowServiceWaitMs : limits.totalMs;
        const uint32_t start = platform::GetTickCount();
        while (!bi::IsEventHandled(ticket)) {
            if (platform::GetTickCount() - start >= budget) {
                m_hostSlow = true;  // the event goes out later, still in its place
                return;
            }
            platform::PumpMessages(kServeSliceMs);
        }
        m_hostSlow = false;
    }
    void ReportEventAsync(std::u16string_view name, std::u16string_view detail) override {
        bi::QueueEvent(name, detail);
    }
    void ReportEventOnOwnThread(std::u16string_view name, std::u16string_view detail) override {
        bi::QueueEvent(name, detail);
    }
    void FinishReports() override {
        const uint32_t grace = GetTimings().bi.exitGraceMs;
        bi::FinishQueuedEvents(grace);
        FinishPendingReports(grace);
    }

private:
    bool m_hostSlow = false;
};

}  // namespace

std::unique_ptr<DialogWorkServices> DefaultWorkServices() { return std::make_unique<ManagerServices>(); }
