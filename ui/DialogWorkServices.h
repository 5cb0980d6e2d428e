#pragma once
// What the main dialog asks of the rest of the launcher while work is in progress: the
// procedure manager and the analytics events. The launcher uses DefaultWorkServices();
// tests of the dialog alone hand in their own.

#include "platform/Window.h"

#include <memory>
#include <string>
#include <string_view>

class DialogWorkServices {
public:
    virtual ~DialogWorkServices() = default;

    // The procedure manager: initialised with the dialog window (its boxes owned by it),
    // the procedures started with their server base, shut down after the dialog ended.
    virtual void InitProcedures(platform::WindowHandle dialog) = 0;
    virtual bool BeginSelfUpdate() = 0;
    virtual bool BeginGamePatch(std::string baseUrl) = 0;
    virtual bool BeginRepair(std::string baseUrl) = 0;
    virtual bool BeginInstall(std::string baseUrl) = 0;
    virtual void ShutdownProcedures() = 0;

    // An analytics event. Both kinds return at once (the names keep the design's two ways of
    // reporting); events reach the service in the order reported.
    virtual void ReportEvent(std::u16string_view name, std::u16string_view detail) = 0;
    virtual void ReportEventAsync(std::u16string_view name, std::u16string_view detail) = 0;
    // An event reported from a thread of its own, which may be any thread (the launcher-start
    // event at initialisation).
    virtual void ReportEventOnOwnThread(std::u16string_view name, std::u16string_view detail) = 0;
    // Waits (for a bounded time) until the events reported so far have gone out: before
    // something that must follow them, the game start. Any thread may call it.
    virtual void FlushReports() = 0;
    // Lets the events still under way go out (for a bounded time) before the process ends.
    virtual void FinishReports() = 0;
};

// The procedure manager of the process and the ordered analytics reports.
std::unique_ptr<DialogWorkServices> DefaultWorkServices();
