#pragma once
// The abstract update procedure. The procedure manager creates each procedure once,
// initialises it once with the dialog window, the settings file and its stop event, points
// it at a server base before each run, and runs it on a worker thread, where Run returns
// one result code.

#include "Procedure/ProcedureHost.h"
#include "Procedure/ProcedureKind.h"
#include "common/LogUnit.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The base address segment the fallback bases append ("%s/%s" of the default base and it).
inline constexpr const char* FALLBACK_BASE_SEGMENT = "VELDMOR";

class ProcedureBase {
public:
    virtual ~ProcedureBase() = default;

    // The procedure's kind.
    virtual ProcedureKind GetType() = 0;
    // Stores the window, the event and the host (the manager, whose download step, process
    // lookup and message boxes the procedure uses), reads base 1 from the settings file,
    // sets the three bases and the local paths. Called once, on the user-interface thread.
    virtual void Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                      platform::ManualResetEvent* stopEvent, ProcedureHost& host) = 0;
    // Does the procedure's work on the worker thread and returns its result code.
    virtual int Run() = 0;
    // Derives base 1's addresses from base.
    virtual void SetUrl(std::string base) = 0;

protected:
    // One server base kept as its two derived addresses.
    struct ServerBase {
        std::string fileAddress;      // a fixed file under the base
        std::string directoryPrefix;  // to which versions and names are appended
    };

    // The default base followed by "/VELDMOR": bases 2 and 3 of every procedure.
    static std::string FallbackBase();

    // Stores what every Init stores: the dialog window, the stop event and the host.
    void InitBase(platform::WindowHandle dialogWindow, platform::ManualResetEvent* stopEvent, ProcedureHost& host);
    // The host given to Init.
    ProcedureHost& Host() const { return *m_pHost; }

    // Sends a message to the dialog window when one was given; returns the result.
    platform::LResult SendToDialog(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    // Sends whether or not a dialog window was given (a null window drops it).
    platform::LResult SendAlways(uint32_t message, platform::WParam wParam, platform::LParam lParam);

    // The stop event, tested without waiting.
    bool IsStopSignalled() const;

    // Fetches the file that address(base) names to localPath from base 1, then 2, then 3;
    // true when one of them succeeded. expectedBytes: the size the caller's description
    // lists for the file, DOWNLOAD_SIZE_UNKNOWN when none does.
    bool FetchFromBases(const std::array<ServerBase, 3>& bases,
                        const std::function<std::string(const ServerBase&)>& address,
                        const std::string& localPath, int64_t expectedBytes = DOWNLOAD_SIZE_UNKNOWN);

    // FetchFromBases for release metadata: each base's file must pass the release check for
    // publishedPath (the path below the base, the same on every base).
    bool FetchReleaseFromBases(const std::array<ServerBase, 3>& bases,
                               const std::function<std::string(const ServerBase&)>& address,
                               const std::string& localPath, const std::string& publishedPath);

    // What the package passes of one procedure send and return.
    struct PackagePassWords {
        uint32_t totalMessage;   // after the size pass: the total package bytes, "%lf" text
        uint32_t countMessage;   // right after it: the number of packages
        uint32_t doneMessage;    // after each package: the bytes of the packages done, "%lf" text
        uint32_t indexMessage;   // right after it: the 1-based index of that package
        int sizePassFailure;     // a package line unreadable in the size pass
        int packagePassFailure;  // a package line unreadable in the package pass
        int stopped;             // the stop event was set before a package
        int fetchFailure;        // a package not fetched with its MD5 in three passes
        bool announceFetch;      // send UM_INSTALL_TIMER_START before each fetch, window or not
        const LogUnit& log;      // the unit that writes the failure lines
    };
    // RunPackagePasses' result when every package lies in the package directory.
    static constexpr int PACKAGES_READY = -1;

    // The size pass and the package pass over the package lines ("PackageNum", "Package%d"
    // of section "Packages") of the description at infoPath: sums the sizes and announces
    // the total, then brings every package into packageDir, fetching it from remoteDirs[k]
    // + "\" + name for base k unless it is already there with its MD5. A package name that
    // is absolute or climbs out of packageDir makes its line unreadable. Returns
    // PACKAGES_READY or the result that ends Run.
    int RunPackagePasses(const PackagePassWords& words, const std::string& infoPath,
                         const std::string& packageDir, const std::array<std::string, 3>& remoteDirs);

    platform::WindowHandle m_hDialogWnd;
    platform::ManualResetEvent* m_pStopEvent = nullptr;
    ProcedureHost* m_pHost = nullptr;
};

// Passes a narrow text as an lParam; valid while the text lives.
inline platform::LParam TextLParam(const std::string& text) {
    return reinterpret_cast<platform::LParam>(text.c_str());
}

// Passes a narrow text as a message parameter; valid while the text lives.
inline platform::WParam TextParam(const std::string& text) {
    return reinterpret_cast<platform::WParam>(text.c_str());
}
