#pragma once
// The launcher's main dialog: a skinned 1280 x 720 window with eleven labels, a progress
// bar, the start, close and minimise buttons and six buttons created at run time (five web
// links and the client repair). It runs modally on the user-interface thread; the work in
// progress reaches it as window messages.

#include "platform/Thread.h"
#include "platform/Window.h"
#include "ui/DialogModel.h"
#include "ui/DialogWorkServices.h"
#include "ui/PackageProgress.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDAVureruvoDlg : private DialogModelObserver {
public:
    // services: the procedure manager and the analytics events the dialog works with.
    explicit CDAVureruvoDlg(std::unique_ptr<DialogWorkServices> services = DefaultWorkServices());
    virtual ~CDAVureruvoDlg();
    CDAVureruvoDlg(const CDAVureruvoDlg&) = delete;
    CDAVureruvoDlg& operator=(const CDAVureruvoDlg&) = delete;

    // Creates the window on the calling thread (which becomes the user-interface thread),
    // initialises it, runs it modally and destroys it. Returns the result it ended with
    // (IDCANCEL whenever the launcher closes it).
    platform::LResult DoModal();

    // The dialog's window while DoModal runs, else the null handle.
    platform::WindowHandle GetSafeHwnd() const { return m_hWnd; }
    DialogModel& Model() { return m_model; }
    const DialogModel& Model() const { return m_model; }

    // Ends the dialog with the cancel result (user-interface thread).
    void CloseDialog();

    // The repair flag: "-repaire" on the command line, read at initialisation.
    bool RepairRequested() const { return m_bRepair; }

    // Which procedure the progress belongs to (PROGRESS_KIND_...).
    int ProcedureKind() const { return m_procedureKind; }
    // True while the remaining-time timer runs.
    bool RemainingTimerRunning() const { return m_bTimerRunning; }


protected:
    // Builds the controls and the window's look; then starts the work.
    virtual bool OnInitDialog();
    // Every message passes here: the work's messages first, then the dialog's own.
    virtual platform::LResult WindowProc(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    // Sees each posted message before it is handled; true consumes it (Escape).
    virtual bool PreTranslateMessage(const platform::Message& msg);
    void OnCommand(uint16_t command);

    void OnCloseCommand();
    void OnMinimize();
    void OnWebLink(uint16_t command);
    void OnRepairCommand();

    // ---- The work in progress (DAVureruvoDlgWork.cpp) ----
    // Starts the work at the end of initialisation (launcher-start event, display reset,
    // procedure manager and the self-update).
    void StartWork();
    // Handles a message of the work; false when the message is not one of them.
    bool OnWorkMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam, platform::LResult& result);
    // Timers of the dialog (the remaining-time timer).
    void OnTimer(uint64_t timerId);
    // True while a procedure or the game start still runs.
    bool IsWorkRunning() const;
    // The start button (the game start).
    void OnStartGame();
    // The user confirmed the client repair.
    void OnRepairConfirmed();
    // Ends the work once the dialog has ended: game-start threads joined, the procedure
    // manager shut down.
    void EndWork();

public:
    // ---- The reactions to the work's messages, read from one table ----
    using Updater = void (CDAVureruvoDlg::*)(platform::WParam, platform::LParam);
    using Routine = void (CDAVureruvoDlg::*)();
    enum class EventMode { Blocking, Async };
    // Where an event's detail comes from.
    enum class EventDetail { Empty, StepText, LatestVersion, Percent };
    // An analytics event of a reaction: its name for each procedure kind (null: no event
    // for that kind), how it is sent, its detail, and for percentages the milestone.
    struct EventRule {
        EventMode mode;
        std::array<const char16_t*, 5> names;
        EventDetail detail;
        int milestone = -1;  // -1: the milestone of the procedure kind
    };
    enum class StepOp { Update, Call, Status, Event, SetKind, StopTimer, Log };
    struct ReactionStep {
        StepOp op;
        Updater update = nullptr;          // Update
        Routine routine = nullptr;         // Call
        std::u16string_view text;          // Status: the status line; Event: the detail
        const EventRule* event = nullptr;  // Event
        int kind = 0;                      // SetKind
        const char* log = nullptr;         // Log
    };
    struct Reaction {
        uint32_t message;
        std::vector<ReactionStep> steps;
    };
    // Every message the dialog reacts to, with its steps in order.
    static const std::vector<Reaction>& Reactions();

protected:
    void RunReaction(const Reaction& reaction, platform::WParam wParam, platform::LParam lParam);
    void ReportRule(const EventRule& rule, std::u16string_view stepText);

    // Display and state.
    void ResetDisplay();
    void SetProgress(double percent);
    void EndOfWork();
    void SetKind(int kind);
    void SetLabel(int id, std::u16string_view text);
    void SetStatus(std::u16string_view text);
    void StartRemainingTimer();
    void StopRemainingTimer();

    // Follow-up routines.
    void StartGamePatch();
    // True when the repair started.
    bool StartRepair();
    void StartInstall();
    void ChooseAfterSelfUpdate();
    void OnSelfUpdateFailed();
    void RestartLauncher();
    void OnPatchFailed();
    void AskRepair();
    void OnInstallFailed();
    void OnRepairFailed();
    // The box offering a repair: confirmed, the repair starts with kind; else the dialog ends.
    void OfferRepair(std::u16string_view question, int kind);
    // A failure without a retry: the status line, the box, the end of the dialog.
    void FailAndClose(std::u16string_view status, std::u16string_view box);

    // Updates of fields and labels from a message's parameters.
    void OnPatchUpdateStart(platform::WParam, platform::LParam);
    void OnPatchFileCount(platform::WParam, platform::LParam);
    void OnPatchFileProgress(platform::WParam, platform::LParam);
    void OnUnzipCount(platform::WParam, platform::LParam);
    void OnUnzipProgress(platform::WParam, platform::LParam);
    void OnDownloadSpeed(platform::WParam, platform::LParam);
    void OnDownloadProgress(platform::WParam, platform::LParam);
    void OnLatestVersion(platform::WParam, platform::LParam);
    void OnCurrentVersion(platform::WParam, platform::LParam);
    void OnFileListCount(platform::WParam, platform::LParam);
    void OnFileListStep(platform::WParam, platform::LParam);
    void OnFileListName(platform::WParam, platform::LParam);
    void OnPatchDownloadTotal(platform::WParam, platform::LParam);
    void OnPatchDownloadDone(platform::WParam, platform::LParam);
    void OnPatchPackageCount(platform::WParam, platform::LParam);
    void OnPatchPackageIndex(platform::WParam, platform::LParam);
    void OnRepairStartButton(platform::WParam, platform::LParam);
    void OnRepairStartStatus(platform::WParam, platform::LParam);
    void OnInstallDownloadTotal(platform::WParam, platform::LParam);
    void OnInstallPackageCount(platform::WParam, platform::LParam);
    void OnInstallDownloadDone(platform::WParam, platform::LParam);
    void OnInstallRemaining(platform::WParam, platform::LParam);
    void OnInstallPackageIndex(platform::WParam, platform::LParam);
    void OnInstallTimerStart(platform::WParam, platform::LParam);
    void OnRemainingTimeTick();
    // The bar and the percentage of the package pass under way.
    void ShowPackageBytes();

    // The game start: the result the game-start thread hands back.
    void OnGameStartResult(bool started);

private:
    // DialogModelObserver: forwards what a user would see to the front-end.
    void OnTextChanged(const UiControl& control) override;
    void OnPositionChanged(const UiControl& control) override;
    void OnEnabledChanged(const UiControl& control) override;
    void OnAppearanceChanged() override;

    void BuildControls();
    void PlaceButton(int id, int x, int y, const ButtonSkin& skin);

    // Commands that arrive while a reaction or a wait is under way are handled after it.
    void EnterBusy() { ++m_busyDepth; }
    void LeaveBusy();

    platform::WindowHandle m_hWnd;
    DialogModel m_model;
    bool m_bRepair = false;
    std::unique_ptr<DialogWorkServices> m_services;

    // The progress state of the work.
    int m_procedureKind = 0;
    std::array<int, 5> m_milestones{};
    int m_applyCount = 0, m_applyIndex = 0;
    int m_unzipCount = 0, m_unzipIndex = 0;
    int m_fileListCount = 0;
    double m_patchTotalBytes = 0, m_patchDoneBytes = 0;
    int m_patchPackageCount = 0, m_patchPackageIndex = 0;
    int64_t m_transferReceived = 0, m_transferTotal = 0;
    double m_installTotalBytes = 0, m_installDoneBytes = 0;
    int m_installPackageCount = 0, m_installPackageIndex = 0;
    PackageProgress m_packageProgress;  // the bytes of the package pass under way
    bool m_bTimerStarted = false;
    bool m_bTimerRunning = false;
    std::u16string m_strLatestVersion, m_strNowVersion;
    double m_percent = 0;  // the percentage of the message being handled

    bool m_bWorkRunning = false;
    std::string m_restartCommandLine;  // the launcher to start once the work has ended
    int m_busyDepth = 0;
    std::vector<uint16_t> m_deferredCommands;
    std::atomic<int> m_gameStartsPending{0};
    std::vector<std::unique_ptr<platform::Thread>> m_gameStartThreads;
};

// Values of CDAVureruvoDlg::ProcedureKind().
inline constexpr int PROGRESS_KIND_SELF_UPDATE = 0;
inline constexpr int PROGRESS_KIND_INSTALL = 1;
inline constexpr int PROGRESS_KIND_REPAIR_INSTALL = 2;
inline constexpr int PROGRESS_KIND_PATCH = 3;
inline constexpr int PROGRESS_KIND_REPAIR = 4;
