// The main dialog's side of the work in progress: starting the procedures, the reactions
// to their messages (the table is in DAVureruvoDlgReactions.cpp), the remaining-time timer,
// the follow-up routines and the game start.

#include "common/ProcedureMessages.h"
#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/Settings.h"
#include "common/FileDir.h"
#include "common/LayoutNames.h"
#include "common/Timings.h"
#include "common/UiTexts.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "ui/CDAVureruvoDlg.h"
#include "ui/ControlIds.h"
#include "ui/GameStart.h"
#include "ui/VXMsgBox.h"
#include "ui/WorkFormat.h"
#include "ui/WorkTexts.h"

#include <cmath>
#include <unordered_map>

using platform::LParam;
using platform::WParam;

namespace {

// Posted by the game-start thread to the dialog: wParam 1 started, 0 failed.
constexpr uint32_t UM_GAME_START_RESULT = 0x4A00;
// The remaining-time timer's period.
constexpr uint32_t kRemainingTimerMs = 1000;

// The milestone of each procedure kind's download events: self-update, install from
// packages, install through the repair, game patch, game repair.
constexpr int kMilestoneOfKind[5] = {0, 2, 1, 3, 4};

// The labels ResetDisplay empties.
constexpr int kResetLabels[] = {IDC_STATIC_VERSION,      IDC_STATIC_VERSION_VALUE, IDC_STATIC_LATEST,
                                IDC_STATIC_LATEST_VALUE, IDC_STATIC_DETAIL,        IDC_STATIC_DETAIL_VALUE,
                                IDC_STATIC_SPEED,        IDC_STATIC_SPEED_VALUE,   IDC_STATIC_PROGRESS,
                                IDC_STATIC_PERCENT};

// Message parameters carry addresses as integers; this turns one back into a pointer to
// NUL-terminated text, which may be null.
const char* TextParam(uint64_t value) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(value)); }

// The first integer of the array a parameter points at.
int FirstOfArray(LParam lParam) {
    // Unlike some progress messages whose lParam is the number itself, count messages point lParam
    // at an int array; a null pointer reads as a count of 0.
    const int* values = reinterpret_cast<const int*>(static_cast<uintptr_t>(lParam));
    return values ? values[0] : 0;
}

// Null text becomes an empty string, so callers can test for emptiness without a separate null
// check.
std::u16string Narrow(const char* text) { return text ? platform::AnsiToUtf16(text) : std::u16string(); }

// Looks up the reaction-table entry for a message; null means the message is not a work message.
const CDAVureruvoDlg::Reaction* FindReaction(uint32_t message) {
    // The index is built once, on the first lookup. If two reactions share a message, the later
    // one overwrites the earlier in the map, so only the later one ever runs.
    static const auto index = [] {
        std::unordered_map<uint32_t, const CDAVureruvoDlg::Reaction*> map;
        for (const auto& reaction : CDAVureruvoDlg::Reactions()) map[reaction.message] = &reaction;
        return map;
    }();
    auto it = index.find(message);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace

// ---- Start and end ----

void CDAVureruvoDlg::StartWork() {
    // The launcher-start event goes out first, before any procedure can report. Display and kind
    // are reset before the manager gets the window, so self-update messages land on a clean state
    // with zeroed milestones.
    m_services->ReportEventOnOwnThread(EV_LAUNCHER_START, u"");
    ResetDisplay();
    SetKind(PROGRESS_KIND_SELF_UPDATE);
    m_services->InitProcedures(m_hWnd);
    // Work counts as running only if the self-update actually began; on failure the flag stays
    // false.
    m_bWorkRunning = m_services->BeginSelfUpdate();
}

// The game-start threads are joined before the procedures shut down, because each thread still
// calls the services and posts to the window.
void CDAVureruvoDlg::EndWork() {
    for (auto& thread : m_gameStartThreads) thread->Join();
    m_gameStartThreads.clear();
    m_gameStartsPending = 0;
    if (m_bTimerRunning) m_bTimerRunning = false;
    m_services->ShutdownProcedures();
    // A restart command line is set only by RestartLauncher. Queued reports get their bounded
    // grace first, then the new launcher starts as the very last step.
    if (!m_restartCommandLine.empty()) {
        m_services->FinishReports();
        platform::Process launcher;
        if (!platform::StartProcess(m_restartCommandLine, "", launcher)) {
            LOG_DIALOG.Fail(__LINE__, "CreateProcess Error, restart %s", m_restartCommandLine.c_str());
        }
    }
}

// The dialog counts as busy while any of three things holds: a procedure runs, a game-start result
// is still awaited, or a reaction or game-start check is inside its busy bracket.
bool CDAVureruvoDlg::IsWorkRunning() const { return m_bWorkRunning || m_gameStartsPending > 0 || m_busyDepth > 0; }

// Busy sections can nest, so only the outermost LeaveBusy, which brings the depth to 0, replays
// the presses deferred meanwhile.
void CDAVureruvoDlg::LeaveBusy() {
    if (--m_busyDepth > 0) return;
    // The list is taken out and emptied before posting. This way, presses deferred by a later busy
    // section start a fresh list.
    std::vector<uint16_t> deferred = std::move(m_deferredCommands);
    m_deferredCommands.clear();
    // Presses are posted, not sent, so each runs after the current handler returns. Each is
    // re-posted with only its command id: the notification code and lParam arrive as 0.
    for (uint16_t command : deferred) platform::PostToWindow(m_hWnd, platform::kMsgCommand, command, 0);
}

// ---- Messages ----

bool CDAVureruvoDlg::OnWorkMessage(uint32_t message, WParam wParam, LParam lParam, platform::LResult& result) {
    // While busy, every command is caught here, before the game-start result and the reaction
    // table are checked.
    if (message == platform::kMsgCommand && m_busyDepth > 0) {
        // A press while a reaction waits (for an event, a box) is handled once it is over.
        m_deferredCommands.push_back(static_cast<uint16_t>(wParam & 0xFFFF));
        result = 0;
        return true;
    }
    // The game-start thread's outcome comes back as this message, so its handling runs on the
    // dialog thread.
    if (message == UM_GAME_START_RESULT) {
        OnGameStartResult(wParam != 0);
        result = 0;
        return true;
    }
    const Reaction* reaction = FindReaction(message);
    if (reaction == nullptr) return false;
    RunReaction(*reaction, wParam, lParam);
    result = 0;
    return true;
}

// Steps run in table order inside one busy bracket. Presses that arrive while a step shows a box
// or waits are held until the last step is done.
void CDAVureruvoDlg::RunReaction(const Reaction& reaction, WParam wParam, LParam lParam) {
    EnterBusy();
    for (const ReactionStep& step : reaction.steps) {
        switch (step.op) {
        case StepOp::Update: (this->*step.update)(wParam, lParam); break;
        case StepOp::Call: (this->*step.routine)(); break;
        case StepOp::Status: SetStatus(step.text); break;
        case StepOp::Event: ReportRule(*step.event, step.text); break;
        case StepOp::SetKind: SetKind(step.kind); break;
        case StepOp::StopTimer: StopRemainingTimer(); break;
        case StepOp::Log: WriteLog("%s", step.log); break;
        }
    }
    LeaveBusy();
}

void CDAVureruvoDlg::ReportRule(const EventRule& rule, std::u16string_view stepText) {
    // The event name depends on the current procedure kind. A kind outside 0 to 4, or a rule with
    // no name for this kind, sends no event. Because of this early return, the later lookup in
    // kMilestoneOfKind only runs with an index in range.
    const char16_t* name = m_procedureKind >= 0 && m_procedureKind < 5 ? rule.names[m_procedureKind] : nullptr;
    if (name == nullptr) return;
    std::u16string detail;
    switch (rule.detail) {
    case EventDetail::Empty: break;
    case EventDetail::StepText: detail = stepText; break;
    case EventDetail::LatestVersion: detail = m_strLatestVersion; break;
    case EventDetail::Percent: {
        // A download event goes out each time the percentage has gone 10 points past the
        // last one reported.
        int& milestone = m_milestones[rule.milestone >= 0 ? rule.milestone : kMilestoneOfKind[m_procedureKind]];
        // Worked example: with the milestone at 0, a percent of 9 sends nothing. A percent of 12
        // sends an event and moves the milestone to 12, so the next event needs 22.
        if (m_percent < milestone + 10) return;
        detail = MilestoneText(m_percent);
        milestone = static_cast<int>(m_percent);
        break;
    }
    }
    // Blocking rules go through ReportEvent and the rest through ReportEventAsync. Which one is
    // used is decided by the rule, not by the call site.
    if (rule.mode == EventMode::Blocking)
        m_services->ReportEvent(name, detail);
    else
        m_services->ReportEventAsync(name, detail);
}

// ---- Display and state ----

void CDAVureruvoDlg::SetLabel(int id, std::u16string_view text) { m_model.SetText(id, text); }

void CDAVureruvoDlg::SetStatus(std::u16string_view text) { SetLabel(IDC_STATIC_STATUS, text); }

void CDAVureruvoDlg::SetProgress(double percent) {
    // The value is clamped before the cast, and the cast truncates: 99.9 shows as 99.
    m_model.SetPosition(IDC_PROGRESS, static_cast<int>(ClampPercent(percent)));
}

// Only the labels, versions, file-list count and patch and transfer counters are cleared. The
// install byte totals, speed, percent, unzip and apply counters keep their values.
void CDAVureruvoDlg::ResetDisplay() {
    for (int id : kResetLabels) SetLabel(id, u"");
    m_fileListCount = 0;
    m_strLatestVersion.clear();
    m_strNowVersion.clear();
    m_patchTotalBytes = m_patchDoneBytes = 0;
    m_transferReceived = m_transferTotal = 0;
    m_patchPackageCount = m_patchPackageIndex = 0;
    SetStatus(TEXT_GAME_NOT_FOUND);
}

// Only the speed labels are cleared. The progress bar and the other labels keep their last values
// for the player to see.
void CDAVureruvoDlg::EndOfWork() {
    SetLabel(IDC_STATIC_SPEED, u"");
    SetLabel(IDC_STATIC_SPEED_VALUE, u"");
    m_model.SetEnabled(IDC_BTN_START, true);
    m_bWorkRunning = false;
}

void CDAVureruvoDlg::SetKind(int kind) {
    m_procedureKind = kind;
    // Every kind change zeroes all milestones, so the new procedure's download events start again
    // from 0.
    m_milestones.fill(0);
}

void CDAVureruvoDlg::StartRemainingTimer() {
    // The flag records whether the timer was actually created.
    m_bTimerRunning = platform::SetTimer(m_hWnd, IDT_REMAINING_TIME, kRemainingTimerMs);
}

void CDAVureruvoDlg::StopRemainingTimer() {
    platform::KillTimer(m_hWnd, IDT_REMAINING_TIME);
    m_bTimerRunning = false;
}

void CDAVureruvoDlg::OnTimer(uint64_t timerId) {
    if (timerId == IDT_REMAINING_TIME) OnRemainingTimeTick();
}

void CDAVureruvoDlg::OnRemainingTimeTick() {
    // Until a positive speed has arrived, ticks show nothing; this guard also keeps the division
    // below from using zero.
    if (m_speed <= 0) return;
    // Worked example: a total of 1000000, overall done of 400000 and speed of 200000 give (1000000
    // − 400000) / 200000 = 3.
    m_remainingSeconds = (m_installTotalBytes - m_overallDoneBytes) / m_speed;
    SetLabel(IDC_STATIC_DETAIL_VALUE, TimeSpanText(m_remainingSeconds));
    SetLabel(IDC_STATIC_PERCENT, PercentSizesText(PercentOf(m_overallDoneBytes, m_installTotalBytes),
                                                  m_overallDoneBytes, m_installTotalBytes));
}

// ---- Follow-up routines ----

void CDAVureruvoDlg::StartGamePatch() {
    // The kind is set before the reset, so patch events get their own names and zeroed milestones.
    SetKind(PROGRESS_KIND_PATCH);
    ResetDisplay();
    SetStatus(TEXT_CHECKING_UPDATE);
    // The flag is set only when the patch actually began. Otherwise it keeps its previous value.
    if (m_services->BeginGamePatch(ReadSetting(SETTING_UPDATE_URL))) m_bWorkRunning = true;
}

void CDAVureruvoDlg::StartRepair() {
    // The caller sets the kind first, because this does not set it.
    if (m_services->BeginRepair(ReadSetting(SETTING_REPAIRE_URL))) m_bWorkRunning = true;
}

void CDAVureruvoDlg::StartInstall() {
    if (m_services->BeginInstall(ReadSetting(SETTING_INSTALL_URL))) m_bWorkRunning = true;
}

void CDAVureruvoDlg::ChooseAfterSelfUpdate() {
    // With no client version list the game counts as not installed, so a full install runs.
    // Otherwise, a requested repair is asked about first, and in all remaining cases the patch
    // runs.
    if (!FileExists(CLIENT_VERSION_LIST)) {
        m_services->ReportEvent(EV_INSTALL_WITH_MODE, DETAIL_COMPRESSION);
        SetKind(PROGRESS_KIND_INSTALL);
        StartInstall();
    } else if (m_bRepair) {
        AskRepair();
    } else {
        StartGamePatch();
    }
}

void CDAVureruvoDlg::FailAndClose(std::u16string_view status, std::u16string_view box) {
    // The flag is cleared before the modal box, so this dialog no longer counts a procedure as
    // running while the box is up.
    m_bWorkRunning = false;
    SetStatus(status);
    VXMsgBox::Show(box, TEXT_CAPTION_NOTICE, m_hWnd);
    CloseDialog();
}

void CDAVureruvoDlg::OnSelfUpdateFailed() { FailAndClose(TEXT_VERSION_CHECK_FAILED, TEXT_BOX_SELF_UPDATE_FAILED); }

void CDAVureruvoDlg::RestartLauncher() {
    m_bWorkRunning = false;
    // The progress bar is filled to show the self-update is complete.
    m_model.SetPosition(IDC_PROGRESS, 100);
    // The new launcher replaces this process's working copy, which it can do only once this
    // process has ended; it waits about two seconds for that. So it is started at the very
    // end of this process's work (EndWork), not while the dialog still closes.
    m_restartCommandLine = LAUNCHER_EXE_NAME;
    // The repair switch is passed on, so the restarted launcher asks about the repair again.
    if (m_bRepair) m_restartCommandLine += std::string(" ") + SWITCH_REPAIR;
    WriteLog("%s", LOG_SELF_PATCH_DONE);
    CloseDialog();
}

void CDAVureruvoDlg::OfferRepair(std::u16string_view question, int kind) {
    // If the player confirms, the repair kind is set before the repair starts. If the repair then
    // fails to begin, the dialog stays open with no work running; declining closes it.
    if (VXMsgBox::Show(question, TEXT_CAPTION_NOTICE, m_hWnd) == VXMB_CONFIRM) {
        SetKind(kind);
        StartRepair();
    } else {
        CloseDialog();
    }
}

void CDAVureruvoDlg::OnPatchFailed() {
    m_bWorkRunning = false;
    SetStatus(TEXT_VERSION_CHECK_FAILED);
    // A failed patch offers a plain repair, while a failed install offers the
    // install-through-repair kind.
    OfferRepair(TEXT_BOX_PATCH_FAILED, PROGRESS_KIND_REPAIR);
}

void CDAVureruvoDlg::AskRepair() { OfferRepair(TEXT_BOX_ASK_REPAIR, PROGRESS_KIND_REPAIR); }

void CDAVureruvoDlg::OnInstallFailed() {
    m_bWorkRunning = false;
    SetStatus(TEXT_INSTALL_FAILED);
    OfferRepair(TEXT_BOX_INSTALL_FAILED, PROGRESS_KIND_REPAIR_INSTALL);
}

void CDAVureruvoDlg::OnRepairFailed() { FailAndClose(TEXT_REPAIR_FAILED, TEXT_BOX_REPAIR_FAILED); }

void CDAVureruvoDlg::OnRepairConfirmed() {
    // While a procedure runs no repair can start, and its events keep their kind's names: the
    // player is told, and asks again once the work has ended.
    if (m_bWorkRunning) {
        WriteLog("repair asked for while procedure kind %d runs, not started", m_procedureKind);
        VXMsgBox::Show(TEXT_BOX_REPAIR_WHILE_BUSY, TEXT_CAPTION_NOTICE, m_hWnd);
        return;
    }
    // The plain repair kind is set on every confirmed request, whatever kind ran before.
    SetKind(PROGRESS_KIND_REPAIR);
    StartRepair();
}

// ---- Updates from the messages' parameters ----

void CDAVureruvoDlg::OnPatchUpdateStart(WParam, LParam) {
    // A new patch starts from empty speed and detail labels and 0%, so figures from an earlier run
    // do not mix with this one.
    for (int id : {IDC_STATIC_SPEED, IDC_STATIC_SPEED_VALUE, IDC_STATIC_DETAIL, IDC_STATIC_DETAIL_VALUE}) SetLabel(id, u"");
    SetLabel(IDC_STATIC_PERCENT, TEXT_ZERO_PERCENT);
    m_patchTotalBytes = m_patchDoneBytes = 0;
    m_transferReceived = m_transferTotal = 0;
    m_fileListCount = 0;
    m_patchPackageCount = m_patchPackageIndex = 0;
    m_applyCount = m_applyIndex = 0;
}

void CDAVureruvoDlg::OnPatchFileCount(WParam, LParam lParam) {
    // The detail label starts at file 1 of the count, before any progress message has arrived.
    m_applyCount = FirstOfArray(lParam);
    SetProgress(0);
    SetLabel(IDC_STATIC_PROGRESS, TEXT_PROGRESS_CAPTION);
    SetLabel(IDC_STATIC_PERCENT, PercentText(0));
    SetLabel(IDC_STATIC_DETAIL, TEXT_FILE_COUNT_CAPTION);
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(1, m_applyCount));
}

void CDAVureruvoDlg::OnPatchFileProgress(WParam, LParam lParam) {
    // Here lParam is the index itself, not a pointer.
    m_applyIndex = static_cast<int>(lParam);
    // Worked example: file 5 of 20 gives 5/20 of the way, which is what the bar, the percent label
    // and the download milestones use.
    m_percent = PercentOf(m_applyIndex, m_applyCount);
    SetProgress(m_percent);
    SetLabel(IDC_STATIC_PROGRESS, TEXT_PROGRESS_CAPTION);
    SetLabel(IDC_STATIC_PERCENT, PercentText(m_percent));
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(m_applyIndex, m_applyCount));
}

void CDAVureruvoDlg::OnUnzipCount(WParam, LParam lParam) {
    m_unzipCount = FirstOfArray(lParam);
    SetLabel(IDC_STATIC_DETAIL, TEXT_UNZIP_CAPTION);
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(1, m_unzipCount));
}

void CDAVureruvoDlg::OnUnzipProgress(WParam, LParam lParam) {
    m_unzipIndex = static_cast<int>(lParam);
    SetLabel(IDC_STATIC_DETAIL, TEXT_UNZIP_CAPTION);
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(m_unzipIndex, m_unzipCount));
}

void CDAVureruvoDlg::OnDownloadSpeed(WParam wParam, LParam lParam) {
    // wParam carries the speed as a number, used by the remaining-time figure. lParam points at
    // ready-made text for the label.
    m_speed = static_cast<int>(wParam);
    SetLabel(IDC_STATIC_SPEED, TEXT_SPEED_CAPTION);
    const char* sizeText = TextParam(static_cast<uint64_t>(lParam));
    SetLabel(IDC_STATIC_SPEED_VALUE, SpeedText(sizeText ? sizeText : ""));
}

void CDAVureruvoDlg::OnDownloadProgress(WParam wParam, LParam lParam) {
    m_transferReceived = static_cast<int64_t>(wParam);
    m_transferTotal = lParam;
    // Overall progress is the install bytes already done plus the current transfer. For example,
    // 300000 done plus 50000 received gives 350000, which the timer uses.
    m_overallDoneBytes = m_installDoneBytes + static_cast<double>(m_transferReceived);
}

void CDAVureruvoDlg::OnLatestVersion(WParam wParam, LParam) {
    SetLabel(IDC_STATIC_LATEST, TEXT_LATEST_CAPTION);
    // The value is kept for events whose detail is the latest version.
    m_strLatestVersion = Narrow(TextParam(wParam));
    SetLabel(IDC_STATIC_LATEST_VALUE, m_strLatestVersion);
}

void CDAVureruvoDlg::OnCurrentVersion(WParam wParam, LParam) {
    std::u16string version = Narrow(TextParam(wParam));
    // A null or empty version is shown as the unknown-version text.
    if (version.empty()) version = TEXT_UNKNOWN_VERSION;
    SetLabel(IDC_STATIC_VERSION, TEXT_VERSION_CAPTION);
    m_strNowVersion = version;
    SetLabel(IDC_STATIC_VERSION_VALUE, m_strNowVersion);
}

void CDAVureruvoDlg::OnFileListCount(WParam wParam, LParam) { m_fileListCount = static_cast<int>(wParam); }

void CDAVureruvoDlg::OnFileListStep(WParam wParam, LParam lParam) {
    const int step = static_cast<int>(wParam);
    const int index = static_cast<int>(lParam);
    // Each file counts as four steps. Worked example: 10 files, file 3 at step 2 gives (2 + 4·2) /
    // (4·10) = 10/40, a quarter of the way.
    m_percent = PercentOf(step + 4.0 * (index - 1), 4.0 * m_fileListCount);
    SetProgress(m_percent);
    SetLabel(IDC_STATIC_PROGRESS, TEXT_PROGRESS_CAPTION);
    SetLabel(IDC_STATIC_PERCENT, PercentText(m_percent));
    SetLabel(IDC_STATIC_DETAIL, TEXT_FILE_CAPTION);
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(index, m_fileListCount));
}

void CDAVureruvoDlg::OnFileListName(WParam wParam, LParam) {
    std::u16string status(TEXT_FILE_REPAIR_PREFIX);
    status += TEXT_STATUS_PAIR_SEPARATOR;
    // Only the last path component of the name is shown after the prefix.
    status += LastPathComponent(Narrow(TextParam(wParam)));
    SetStatus(status);
}

void CDAVureruvoDlg::OnPatchDownloadTotal(WParam, LParam lParam) {
    // Byte sizes arrive as decimal text, which lParam points at, and are parsed into numbers here.
    m_patchTotalBytes = ParseDecimalText(TextParam(static_cast<uint64_t>(lParam)));
    SetProgress(0);
    SetLabel(IDC_STATIC_PROGRESS, TEXT_PROGRESS_CAPTION);
    SetLabel(IDC_STATIC_PERCENT, PercentText(0));
}

void CDAVureruvoDlg::OnPatchDownloadDone(WParam, LParam lParam) {
    m_patchDoneBytes = ParseDecimalText(TextParam(static_cast<uint64_t>(lParam)));
    m_percent = PercentOf(m_patchDoneBytes, m_patchTotalBytes);
    SetProgress(m_percent);
    SetLabel(IDC_STATIC_PROGRESS, TEXT_PROGRESS_CAPTION);
    SetLabel(IDC_STATIC_PERCENT, PercentText(m_percent));
}

void CDAVureruvoDlg::OnPatchPackageCount(WParam, LParam lParam) {
    m_patchPackageCount = static_cast<int>(lParam);
    SetLabel(IDC_STATIC_DETAIL, TEXT_DOWNLOAD_CAPTION);
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(1, m_patchPackageCount));
}

void CDAVureruvoDlg::OnPatchPackageIndex(WParam, LParam lParam) {
    m_patchPackageIndex = static_cast<int>(lParam);
    SetLabel(IDC_STATIC_DETAIL, TEXT_DOWNLOAD_CAPTION);
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(m_patchPackageIndex, m_patchPackageCount));
}

void CDAVureruvoDlg::OnRepairStartButton(WParam, LParam) {
    // Only the plain repair kind disables the start button; the install-through-repair kind leaves
    // it as it is.
    if (m_procedureKind == PROGRESS_KIND_REPAIR) m_model.SetEnabled(IDC_BTN_START, false);
}

void CDAVureruvoDlg::OnRepairStartStatus(WParam, LParam) {
    if (m_procedureKind == PROGRESS_KIND_REPAIR_INSTALL) SetStatus(TEXT_LAUNCHER_RUNNING);
    if (m_procedureKind == PROGRESS_KIND_REPAIR) SetStatus(TEXT_REPAIRING);
}

void CDAVureruvoDlg::OnInstallDownloadTotal(WParam, LParam lParam) {
    m_installTotalBytes = ParseDecimalText(TextParam(static_cast<uint64_t>(lParam)));
    SetProgress(0);
    SetLabel(IDC_STATIC_PROGRESS, TEXT_PROGRESS_CAPTION);
    // The label shows 0% and 0 done against the parsed total before any bytes arrive.
    SetLabel(IDC_STATIC_PERCENT, PercentSizesText(0, 0, m_installTotalBytes));
}

void CDAVureruvoDlg::OnInstallPackageCount(WParam, LParam lParam) {
    m_installPackageCount = static_cast<int>(lParam);
    SetLabel(IDC_STATIC_DETAIL, TEXT_DOWNLOAD_CAPTION);
    SetLabel(IDC_STATIC_DETAIL_VALUE, CountText(1, m_installPackageCount));
}

void CDAVureruvoDlg::OnInstallDownloadDone(WParam, LParam lParam) {
    m_installDoneBytes = ParseDecimalText(TextParam(static_cast<uint64_t>(lParam)));
    // Percent, bar and label all come from the parsed done and total sizes, which also drive the
    // milestones.
    m_percent = PercentOf(m_installDoneBytes, m_installTotalBytes);
    SetProgress(m_percent);
    SetLabel(IDC_STATIC_PROGRESS, TEXT_PROGRESS_CAPTION);
    SetLabel(IDC_STATIC_PERCENT, PercentSizesText(m_percent, m_installDoneBytes, m_installTotalBytes));
}

void CDAVureruvoDlg::OnInstallRemaining(WParam, LParam) {
    SetLabel(IDC_STATIC_DETAIL, TEXT_REMAINING_CAPTION);
    // The value stored here is not shown directly; the timer recomputes its figure from overall
    // progress on each tick.
    const double left = m_installTotalBytes - m_installDoneBytes;
    if (m_speed > 0 && left > 0)
        m_remainingSeconds = left / m_speed;  // shown by the timer
    else
        SetLabel(IDC_STATIC_DETAIL_VALUE, u"");
}

void CDAVureruvoDlg::OnInstallPackageIndex(WParam, LParam lParam) { m_installPackageIndex = static_cast<int>(lParam); }

void CDAVureruvoDlg::OnInstallTimerStart(WParam, LParam) {
    // Only the first such message starts the timer, as long as the flag stays set.
    if (m_bTimerStarted) return;
    StartRemainingTimer();
    m_bTimerStarted = true;
}

// ---- The game start ----

void CDAVureruvoDlg::OnStartGame() {
    // The runtime check, the box and the installer wait are all busy, so presses during them are
    // deferred.
    EnterBusy();
    if (!IsRuntimeInstalled()) {
        WriteLog("%s", LOG_RUNTIME_MISSING);
        if (VXMsgBox::Show(TEXT_BOX_NO_RUNTIME, TEXT_CAPTION_NOTICE, m_hWnd) == VXMB_CONFIRM) {
            // Presses that arrive meanwhile wait for the installer.
            RunRuntimeInstaller(GetTimings().ui.installerWaitMs);
        }
    }
    LeaveBusy();

    // The game starts on a thread of its own, which hands its outcome back to this thread:
    // the status line, the box and the end of the dialog happen here, never on that thread.
    auto thread = std::make_unique<platform::Thread>();
    // The thread captures only the window handle and the services pointer, never this, and reports
    // back by posting.
    platform::WindowHandle dialog = m_hWnd;
    DialogWorkServices* services = m_services.get();
    // The count rises before the thread starts, so IsWorkRunning is already true by the time the
    // thread could finish.
    ++m_gameStartsPending;
    bool started = thread->Start([dialog, services] {
        int error = 0;
        bool ok = StartGameProcess(error);
        if (ok)
            services->ReportEventAsync(EV_GAME_START_SUCCESS, u"");
        else
            services->ReportEventAsync(EV_GAME_START_ERROR, platform::AnsiToUtf16(std::to_string(error)));
        platform::PostToWindow(dialog, UM_GAME_START_RESULT, ok ? 1 : 0, 0);
    });
    if (!started) {
        // If the thread fails to start, the count is taken back down and the dialog stays open.
        --m_gameStartsPending;
        LOG_DIALOG.Fail(__LINE__, "CreateThread Error, game start");
        return;
    }
    // The thread object is kept until EndWork joins it.
    m_gameStartThreads.push_back(std::move(thread));
}

void CDAVureruvoDlg::OnGameStartResult(bool started) {
    // The count never drops below zero, for example if EndWork has already reset it.
    if (m_gameStartsPending > 0) --m_gameStartsPending;
    if (started)
        CloseDialog();
    else
        FailAndClose(TEXT_GAME_START_FAILED, TEXT_GAME_START_FAILED);
}
