// The launcher's own work services: the process-wide procedure manager, and analytics
// events delivered in order by one sender. No report waits for the analytics service, so
// its distance or silence never holds the work: the events reported so far are waited for
// (for a bounded time) only before what must follow them, the game start and the end of
// the process or its restart.

#include "Procedure/ProcedureManager.h"
#include "telemetry/BiEventQueue.h"
#include "telemetry/BiReport.h"
#include "common/Timings.h"
#include "ui/DialogWorkServices.h"
#include "ui/VXMsgBox.h"

namespace {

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
        bi::QueueEvent(name, detail);
    }
    void ReportEventAsync(std::u16string_view name, std::u16string_view detail) override {
        bi::QueueEvent(name, detail);
    }
    void ReportEventOnOwnThread(std::u16string_view name, std::u16string_view detail) override {
        bi::QueueEvent(name, detail);
    }
    void FlushReports() override { bi::WaitForQueuedEvents(GetTimings().bi.exitGraceMs); }
    void FinishReports() override {
        const uint32_t grace = GetTimings().bi.exitGraceMs;
        bi::FinishQueuedEvents(grace);
        FinishPendingReports(grace);
    }
};

}  // namespace

std::unique_ptr<DialogWorkServices> DefaultWorkServices() { return std::make_unique<ManagerServices>(); }
