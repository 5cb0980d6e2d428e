#pragma once
// The one object through which the main dialog runs the update procedures. It owns the
// procedures, the downloader they all use, a stop event, the worker thread of the current
// procedure and a hidden relay window that passes the downloader's progress on to the
// dialog. Each Begin... starts a procedure on a new worker thread, which announces the
// start to the dialog, runs the procedure and turns its result into one final message.
//
// One worker downloads at a time. A Begin... made from the dialog's reaction to a worker's
// final message starts the next procedure while that worker finishes its send; one made
// while a worker is still at work (the repair button during a patch) is refused.

#include "Procedure/ProcedureBase.h"
#include "Procedure/ReleaseGate.h"
#include "common/LayoutNames.h"
#include "download/AutoDownload.h"
#include "platform/Process.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The class name of the hidden relay window.
inline constexpr const char* RELAY_WINDOW_CLASS = "DOWNLOAD_CMD_WINDOW_CLASS";
// Fewer free bytes than this on the destination's volume stop a download.
inline constexpr uint64_t MIN_FREE_BYTES = 2147483648ULL;
// The speed message goes to the dialog at most once per this many milliseconds.
inline constexpr uint32_t SPEED_RELAY_INTERVAL_MS = 1000;

class ProcedureManager : public ProcedureHost {
public:
    // Shows a message box over owner and returns 1 for confirm, 2 for cancel.
    using MessageBoxFn =
        std::function<int(std::u16string_view text, std::u16string_view caption, platform::WindowHandle owner)>;
    // Makes the downloader (tests may hand in another one).
    using DownloaderFactory = std::function<std::unique_ptr<CAutoDownload>()>;

    // The process-wide instance.
    static ProcedureManager& Instance();

    // Stores the dialog window, creates the stop event, initialises every procedure in
    // ascending kind order and creates the hidden relay window (owned by the calling thread,
    // the user-interface thread).
    void Init(platform::WindowHandle dialogWindow);

    // Start a procedure on a new worker. BeginSelfUpdate refuses (false) while the previous
    // worker has not ended; the others refuse while a worker is still at work (not yet in
    // its final send). BeginRepair first runs the running-game check. False as well when the
    // worker thread cannot be created (logged).
    bool BeginSelfUpdate();
    bool BeginGamePatch(std::string baseUrl);
    bool BeginRepair(std::string baseUrl);
    bool BeginInstall(std::string baseUrl);

    // ProcedureHost: the file download step, the process lookup and the message boxes that
    // the procedures use on their worker thread (boxes may be asked for from any thread).
    bool DownloadFile(const std::string& url, const std::string& localPath, int tag,
                      int64_t expectedBytes = DOWNLOAD_SIZE_UNKNOWN) override;
    bool DownloadReleaseFile(const std::string& url, const std::string& localPath, int tag,
                             const std::string& publishedPath) override;
    std::optional<platform::Process> FindProcessByName(const std::string& name) override;
    int ShowMessageBox(std::u16string_view text, std::u16string_view caption) override;
    void EndOfDownloads() override;

    // Ends the manager's work: stops a running worker at its next check (its downloads fail
    // at once), waits for it, destroys the relay window, deletes the procedures and the
    // downloader. Called on the user-interface thread when the dialog has closed; also run
    // by the destructor. The manager can be initialised again afterwards (tests).
    void Shutdown();

    // The procedure registered under kind (null when none).
    ProcedureBase* GetProcedure(ProcedureKind kind);
    platform::WindowHandle GetRelayWindow() const { return m_hRelayWnd; }
    platform::WindowHandle GetDialogWindow() const { return m_hDialogWnd; }
    bool GetUseCurlLabel() const { return m_bUseCurlLabel; }

    // How message boxes are shown (the user interface sets its box; tests record them).
    void SetMessageBox(MessageBoxFn fn);
    // The release public key (raw bytes; empty: releases are not verified) and the clock that
    // judges signature expiry (tests; the system's by default). Set before Init.
    void SetReleaseKey(std::string_view publicKey) { m_releaseGate.SetKey(publicKey); }
    void SetReleaseClock(std::function<int64_t()> clock) { m_releaseGate.SetClock(std::move(clock)); }
    // Replaces the downloader before Init (tests).
    void SetDownloaderFactory(DownloaderFactory factory);
    // Registers a procedure under kind, replacing one there (the concrete procedures are
    // registered by the constructor).
    void RegisterProcedure(ProcedureKind kind, std::unique_ptr<ProcedureBase> procedure);

    ~ProcedureManager() override;
    ProcedureManager(const ProcedureManager&) = delete;
    ProcedureManager& operator=(const ProcedureManager&) = delete;

private:
    ProcedureManager();

    // Fills the registry in its order and creates the downloader.
    void CreateProcedures();
    // True (logged) when a new start must be refused: a worker is still at work, or, with
    // refuseUnlessEnded, has not ended at all.
    bool RefuseNewWorker(bool refuseUnlessEnded);
    // Refuses as above; otherwise readies the stop event and parks the previous worker's
    // thread to be joined once it has ended.
    bool PrepareNewWorker(bool refuseUnlessEnded);
    // Starts the worker body for kind.
    bool StartWorker(ProcedureKind kind);
    void WorkerBody(ProcedureKind kind, uint64_t generation);
    // Marks the worker numbered generation as finishing (never a number older than one
    // marked before).
    void MarkFinishing(uint64_t generation);
    bool CurrentWorkerFinishing() const { return m_finishingGeneration == m_workerGeneration; }
    // Joins parked worker threads that have ended (all of them when waitAll).
    void ReapWorkers(bool waitAll);

    static platform::LResult RelayWindowProc(platform::WindowHandle window, uint32_t message,
                                             platform::WParam wParam, platform::LParam lParam);

    platform::WindowHandle m_hDialogWnd;
    std::unique_ptr<platform::Thread> m_workerThread;
    std::vector<std::unique_ptr<platform::Thread>> m_finishingWorkers;
    std::unique_ptr<platform::ManualResetEvent> m_stopEvent;
    std::unique_ptr<CAutoDownload> m_pDownloader;
    platform::WindowHandle m_hRelayWnd;
    bool m_bUseCurlLabel = true;
    std::map<ProcedureKind, std::unique_ptr<ProcedureBase>> m_procedures;

    // Workers are numbered as they start. A worker marks its number finishing when it
    // downloads nothing more (before its final send, or earlier through EndOfDownloads);
    // the current worker is finishing when the two numbers agree.
    std::atomic<uint64_t> m_workerGeneration{0};
    std::atomic<uint64_t> m_finishingGeneration{0};
    // Set by Shutdown: downloads fail at once so a running worker ends quickly.
    std::atomic<bool> m_bShuttingDown{false};
    MessageBoxFn m_messageBox;
    DownloaderFactory m_downloaderFactory;
    ReleaseGate m_releaseGate;
};
