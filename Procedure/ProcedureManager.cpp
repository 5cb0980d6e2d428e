/*
 * Runs the update procedures on worker threads and serves as their host for downloads, process
 * lookup and message boxes. A Begin... call passes the refusal checks, then StartWorker numbers
 * the new worker and runs WorkerBody. WorkerBody sends the start message, runs the procedure and
 * maps its result through the tables below to one final message. The worker numbers and the
 * finishing mark let a new start go ahead while the old worker is still inside its final send;
 * that old thread is parked and later joined by ReapWorkers. The single downloader reports
 * progress to the hidden relay window, which forwards it to the dialog.
 */
#include "Procedure/ProcedureManager.h"

#include "Procedure/AddressEncoding.h"
#include "Procedure/ProcedureGameInstall.h"
#include "Procedure/ProcedureGamePatch.h"
#include "Procedure/ProcedureGameRepair.h"
#include "common/ProcedureMessages.h"
#include "Procedure/ProcedureSelfPatch.h"
#include "Procedure/RunningGame.h"
#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/Settings.h"
#include "common/FileDir.h"
#include "common/ResultCodes.h"
#include "common/TextHelpers.h"
#include "common/Timings.h"
#include "common/UiTexts.h"
#include "download/DownloaderFactory.h"
#include "download/DownloadState.h"
#include "download/ReleaseSignature.h"
#include "platform/Clock.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdint>
#include <span>

namespace {

// A procedure result and the final message it becomes.
struct ResultMessage {
    // The code a procedure's Run returns; matched exactly in WorkerBody.
    int result;
    uint32_t message;
};

// The tables are constants with nothing to destroy, so a worker still running while the
// process exits never reads freed memory.
constexpr ResultMessage kSelfUpdateResults[] = {
    {REPAIR_FAIL_DOWN_VERSION, UM_SELF_UPDATE_FAIL_DOWN_VERSION},
    {REPAIR_FAIL_READ_VERSION, UM_SELF_UPDATE_FAIL_READ_VERSION},
    {REPAIR_FAIL_DOWN_GAMEINFO, UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO},
    {REPAIR_FAIL_CMP_GAMEINFO, UM_SELF_UPDATE_FAIL_CMP_GAMEINFO},
    {REPAIR_FAIL_CREATE_DIR, UM_SELF_UPDATE_FAIL_CREATE_DIR},
    {REPAIR_FAIL_DOWN_FILE, UM_SELF_UPDATE_FAIL_DOWN_FILE},
    {REPAIR_FAIL_REPLACE_FILE, UM_SELF_UPDATE_FAIL_REPLACE_FILE},
    {REPAIR_FAIL_REPLACE_GAMEINFO, UM_SELF_UPDATE_FAIL_REPLACE_GAMEINFO},
    {REPAIR_NO_NEED, UM_SELF_UPDATE_NO_NEED},
    {REPAIR_SUCCESS, UM_SELF_UPDATE_SUCCESS},
};
constexpr ResultMessage kRepairResults[] = {
    {REPAIR_FAIL_DOWN_VERSION, UM_REPAIR_FAIL_DOWN_VERSION},
    {REPAIR_FAIL_READ_VERSION, UM_REPAIR_FAIL_READ_VERSION},
    {REPAIR_FAIL_DOWN_GAMEINFO, UM_REPAIR_FAIL_DOWN_GAMEINFO},
    {REPAIR_FAIL_CMP_GAMEINFO, UM_REPAIR_FAIL_CMP_GAMEINFO},
    {REPAIR_FAIL_CREATE_DIR, UM_REPAIR_FAIL_CREATE_DIR},
    {REPAIR_FAIL_DOWN_FILE, UM_REPAIR_FAIL_DOWN_FILE},
    {REPAIR_FAIL_REPLACE_FILE, UM_REPAIR_FAIL_REPLACE_FILE},
    {REPAIR_FAIL_REPLACE_GAMEINFO, UM_REPAIR_FAIL_REPLACE_GAMEINFO},
    {REPAIR_NO_NEED, UM_REPAIR_NO_NEED},
    {REPAIR_SUCCESS, UM_REPAIR_SUCCESS},
};
// Both the download failure and the history read failure become the same patch-file message.
constexpr ResultMessage kGamePatchResults[] = {
    {GAME_PATCH_FAIL_CHECK_GAMEINFO, UM_PATCH_FAIL_CHECK_GAMEINFO},
    {GAME_PATCH_FAIL_CREATE_DIR, UM_PATCH_FAIL_CREATE_DIR},
    {GAME_PATCH_FAIL_DOWNLOAD, UM_PATCH_FAIL_PATCH_FILE},
    {GAME_PATCH_FAIL_READ_HISTORY, UM_PATCH_FAIL_PATCH_FILE},
    {GAME_PATCH_FAIL_CLIENT_VERSION, UM_PATCH_FAIL_CLIENT_VERSION},
    {GAME_PATCH_FAIL_GAME_RUNNING, UM_PATCH_FAIL_GAME_RUNNING},
    {GAME_PATCH_FAIL_DOWN_PATCH_FILE, UM_PATCH_FAIL_DOWN_PATCH_FILE},
    {GAME_PATCH_FAIL_FILE_UPDATE, UM_PATCH_FAIL_FILE_UPDATE},
    {GAME_PATCH_NO_NEED, UM_PATCH_NO_NEED},
    {GAME_PATCH_DONE, UM_PATCH_DONE},
};
// A stopped install is reported to the dialog as a user cancel.
constexpr ResultMessage kInstallResults[] = {
    {INSTALL_STOPPED, UM_INSTALL_FAIL_USER_CANCEL},
    {INSTALL_DONE, UM_INSTALL_DONE},
    {INSTALL_FAIL_DOWN_VERSION, UM_INSTALL_FAIL_DOWN_VERSION},
    {INSTALL_FAIL_READ_VERSION, UM_INSTALL_FAIL_READ_VERSION},
    {INSTALL_FAIL_CREATE_DIR, UM_INSTALL_FAIL_CREATE_DIR},
    {INSTALL_FAIL_DOWN_INI, UM_INSTALL_FAIL_DOWN_INI},
    {INSTALL_FAIL_GET_FILESIZE, UM_INSTALL_FAIL_GET_FILESIZE},
    {INSTALL_FAIL_ANALYSE_INFO, UM_INSTALL_FAIL_ANALYSE_INFO},
    {INSTALL_FAIL_DOWN_PACKAGE, UM_INSTALL_FAIL_DOWN_PACKAGE},
    {INSTALL_FAIL_UNZIP_PACKAGE, UM_INSTALL_FAIL_UNZIP_PACKAGE},
};

// What a worker of one kind sends: its start message and its result table. A result
// without an entry ends the worker without a final message.
struct WorkerMessages {
    // The kind whose worker uses this entry; kinds without an entry, such as
    // PROCEDURE_MARKED_REPAIR, are not listed.
    ProcedureKind kind;
    // Sent before the procedure runs.
    uint32_t startMessage;
    std::span<const ResultMessage> results;
};

constexpr WorkerMessages kWorkerTables[] = {
    {PROCEDURE_SELF_PATCH, UM_SELF_UPDATE_START, kSelfUpdateResults},
    {PROCEDURE_GAME_REPAIR, UM_REPAIR_START, kRepairResults},
    {PROCEDURE_GAME_PATCH, UM_PATCH_CHECK_START, kGamePatchResults},
    {PROCEDURE_GAME_INSTALL, UM_INSTALL_START, kInstallResults},
};

// Linear search over the four entries; null makes WorkerBody return at once without running
// anything.
const WorkerMessages* FindWorkerMessages(ProcedureKind kind) {
    for (const WorkerMessages& t : kWorkerTables) {
        if (t.kind == kind) return &t;
    }
    return nullptr;
}

// The tick of the last speed relay; process-wide, touched only by the user-interface thread.
uint32_t g_lastRateTick = 0;

// The number of the worker running on this thread (0 on other threads).
thread_local uint64_t t_workerGeneration = 0;

}  // namespace

// Built on the first call; its destructor runs Shutdown at process exit.
ProcedureManager& ProcedureManager::Instance() {
    static ProcedureManager instance;
    return instance;
}

ProcedureManager::ProcedureManager() { CreateProcedures(); }

ProcedureManager::~ProcedureManager() { Shutdown(); }

// Both repair entries are the same class; only the marked one has SetMarkedOnly(true). When called
// from the constructor no factory is set yet, so CreateDownloader is used.
void ProcedureManager::CreateProcedures() {
    auto repair = std::make_unique<ProcedureGameRepair>();
    auto markedRepair = std::make_unique<ProcedureGameRepair>();
    markedRepair->SetMarkedOnly(true);
    m_procedures[PROCEDURE_SELF_PATCH] = std::make_unique<ProcedureSelfPatch>();
    m_procedures[PROCEDURE_GAME_REPAIR] = std::move(repair);
    m_procedures[PROCEDURE_GAME_PATCH] = std::make_unique<ProcedureGamePatch>();
    m_procedures[PROCEDURE_MARKED_REPAIR] = std::move(markedRepair);
    m_procedures[PROCEDURE_GAME_INSTALL] = std::make_unique<ProcedureGameInstall>();
    // The factory hands out no downloader when the HTTP library cannot be initialised.
    m_pDownloader = m_downloaderFactory ? m_downloaderFactory() : CreateDownloader();
}

// Replaces any procedure already stored under kind, destroying the old one.
void ProcedureManager::RegisterProcedure(ProcedureKind kind, std::unique_ptr<ProcedureBase> procedure) {
    m_procedures[kind] = std::move(procedure);
}

ProcedureBase* ProcedureManager::GetProcedure(ProcedureKind kind) {
    auto it = m_procedures.find(kind);
    return it == m_procedures.end() ? nullptr : it->second.get();
}

void ProcedureManager::SetMessageBox(MessageBoxFn fn) { m_messageBox = std::move(fn); }

// A non-empty factory replaces the downloader at once; an empty one leaves the current downloader
// in place.
void ProcedureManager::SetDownloaderFactory(DownloaderFactory factory) {
    m_downloaderFactory = std::move(factory);
    if (m_downloaderFactory) m_pDownloader = m_downloaderFactory();
}

// Shutdown clears the registry and resets the stop event, so Init after Shutdown rebuilds both.
// Begin... calls refuse while the stop event is null, which is the case before Init.
void ProcedureManager::Init(platform::WindowHandle dialogWindow) {
    if (m_procedures.empty()) CreateProcedures();
    m_bShuttingDown = false;
    m_hDialogWnd = dialogWindow;
    m_stopEvent = std::make_unique<platform::ManualResetEvent>(false);
    for (auto& [kind, procedure] : m_procedures) {
        // Each procedure gets the same stop event, so one Set reaches whichever procedure is
        // running. The map visits kinds in ascending order.
        procedure->Init(dialogWindow, SETTINGS_FILE, m_stopEvent.get(), *this);
    }
    if (!m_releaseGate.HasKey()) {
        WriteLog("releases are not verified: this launcher was built without a release public key");
    }
    // The window's user data points at this manager; RelayWindowProc reads it back to find the
    // instance.
    m_hRelayWnd = platform::MakeWindow(RELAY_WINDOW_CLASS, &ProcedureManager::RelayWindowProc);
    platform::SetWindowUserData(m_hRelayWnd, reinterpret_cast<intptr_t>(this));
}

int ProcedureManager::ShowMessageBox(std::u16string_view text, std::u16string_view caption) {
    // With no box function every question is answered as cancel.
    if (!m_messageBox) return IDCANCEL;
    return m_messageBox(text, caption, m_hDialogWnd);
}

// Without waitAll, only threads that have already ended are joined; the others stay parked for a
// later call.
void ProcedureManager::ReapWorkers(bool waitAll) {
    for (auto it = m_finishingWorkers.begin(); it != m_finishingWorkers.end();) {
        if (waitAll) {
            // The worker may be waiting on a send to this thread's windows: keep serving them.
            // While shutting down, a transfer it starts meanwhile is stopped as well.
            while (!(*it)->HasEnded()) {
                // Stop is repeated on every 10 ms round, so a transfer begun after the previous
                // round is stopped as well.
                if (m_bShuttingDown && m_pDownloader) m_pDownloader->Stop();
                platform::PumpMessages(10);
            }
        }
        if ((*it)->HasEnded()) {
            (*it)->Join();
            it = m_finishingWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

// Example: worker 7 runs and has marked nothing, so finishing is 6 and the start is refused. Once
// it marks 7 before its final send, a start with refuseUnlessEnded false is allowed.
bool ProcedureManager::RefuseNewWorker(bool refuseUnlessEnded) {
    // A start asked for while the manager ends its work (the dialog reacting to a message
    // that Shutdown still delivers) would run against procedures about to be deleted.
    if (m_bShuttingDown) {
        LOG_PROCEDURE_MANAGER.Fail(__LINE__, "shutting down, start refused");
        return true;
    }
    if (m_workerThread && !m_workerThread->HasEnded() && (refuseUnlessEnded || !CurrentWorkerFinishing())) {
        LOG_PROCEDURE_MANAGER.Fail(__LINE__, "another procedure is still running, start refused");
        return true;
    }
    return false;
}

bool ProcedureManager::PrepareNewWorker(bool refuseUnlessEnded) {
    ReapWorkers(false);
    if (RefuseNewWorker(refuseUnlessEnded)) return false;
    // Reaching this point means the worker is finishing, so it is parked rather than joined here;
    // joining now could wait on its send to this thread.
    if (m_workerThread && !m_workerThread->HasEnded()) {
        // The previous worker is inside its final send; it ends by itself.
        m_finishingWorkers.push_back(std::move(m_workerThread));
    }
    m_workerThread.reset();
    // Clears a stop left over from earlier, so the new worker does not see it and stop at once.
    m_stopEvent->Reset();
    return true;
}

bool ProcedureManager::StartWorker(ProcedureKind kind) {
    // The number is raised before the thread exists, so CurrentWorkerFinishing turns false for the
    // new worker until it marks itself. If the start fails, m_workerThread stays null and the next
    // start is not refused.
    const uint64_t generation = ++m_workerGeneration;
    auto thread = std::make_unique<platform::Thread>();
    if (!thread->Start([this, kind, generation] { WorkerBody(kind, generation); })) {
        LOG_PROCEDURE_MANAGER.Fail(__LINE__, "CreateThread Error,  errorcode =%d  ", errno);
        return false;
    }
    m_workerThread = std::move(thread);
    return true;
}

bool ProcedureManager::BeginSelfUpdate() {
    // Passing true means the previous worker must have ended completely, not merely be in its
    // final send.
    if (!m_stopEvent || !PrepareNewWorker(true)) return false;
    return StartWorker(PROCEDURE_SELF_PATCH);
}

bool ProcedureManager::BeginGamePatch(std::string baseUrl) {
    ProcedureBase* procedure = GetProcedure(PROCEDURE_GAME_PATCH);
    if (procedure == nullptr || !m_stopEvent || !PrepareNewWorker(false)) return false;
    // The URL is set on the calling thread before the worker that reads it exists.
    procedure->SetUrl(std::move(baseUrl));
    return StartWorker(PROCEDURE_GAME_PATCH);
}

bool ProcedureManager::BeginInstall(std::string baseUrl) {
    ProcedureBase* procedure = GetProcedure(PROCEDURE_GAME_INSTALL);
    if (procedure == nullptr || !m_stopEvent || !PrepareNewWorker(false)) return false;
    procedure->SetUrl(std::move(baseUrl));
    return StartWorker(PROCEDURE_GAME_INSTALL);
}

bool ProcedureManager::BeginRepair(std::string baseUrl) {
    ProcedureBase* procedure = GetProcedure(PROCEDURE_GAME_REPAIR);
    if (procedure == nullptr || !m_stopEvent) return false;
    // A refused start must not first close the user's game.
    if (RefuseNewWorker(false)) return false;
    if (!CloseRunningGame(*this, LOG_PROCEDURE_MANAGER)) return false;
    if (!PrepareNewWorker(false)) return false;
    procedure->SetUrl(std::move(baseUrl));
    if (!StartWorker(PROCEDURE_GAME_REPAIR)) return false;
    // Sent in addition to the worker's own UM_REPAIR_START.
    if (m_hDialogWnd) platform::SendToWindow(m_hDialogWnd, UM_REPAIR_STARTED, 0, 0);
    return true;
}

// Raises the mark to generation only if that is higher, so the mark never goes backwards. Example:
// with 5 marked, a call for 4 changes nothing. A failed compare_exchange_weak reloads marked and
// the loop retries.
void ProcedureManager::MarkFinishing(uint64_t generation) {
    uint64_t marked = m_finishingGeneration;
    while (marked < generation && !m_finishingGeneration.compare_exchange_weak(marked, generation)) {
    }
}

// Called by a procedure on its worker thread, where t_workerGeneration holds that worker's number.
// On any other thread it is 0, which never raises the mark.
void ProcedureManager::EndOfDownloads() { MarkFinishing(t_workerGeneration); }

void ProcedureManager::WorkerBody(ProcedureKind kind, uint64_t generation) {
    t_workerGeneration = generation;
    const WorkerMessages* table = FindWorkerMessages(kind);
    if (table == nullptr) return;
    if (m_hDialogWnd) platform::SendToWindow(m_hDialogWnd, table->startMessage, 0, 0);
    // With the debug setting at 1, the self update is skipped. The worker marks itself finishing
    // before it sends UM_SELF_UPDATE_NO_NEED, so the dialog can start the next procedure in
    // reaction.
    if (kind == PROCEDURE_SELF_PATCH && ReadDebugSetting() == 1) {
        MarkFinishing(generation);
        platform::SendToWindow(m_hDialogWnd, UM_SELF_UPDATE_NO_NEED, 0, 0);
        WriteLog("debug");
        return;
    }
    int result = m_procedures.at(kind)->Run();
    // Marked before the final send, so a Begin... made in the dialog's reaction to that message is
    // allowed rather than refused.
    MarkFinishing(generation);
    // A worker that Shutdown ended was stopped, not failed: it ends without a final message.
    if (m_bShuttingDown) {
        WriteLog("procedure %d stopped", KindNumber(kind));
        return;
    }
    // A result missing from the table sends nothing.
    for (const ResultMessage& entry : table->results) {
        if (entry.result == result) {
            if (m_hDialogWnd) platform::SendToWindow(m_hDialogWnd, entry.message, 0, 0);
            break;
        }
    }
}

// True only when the downloader's state class ends up DLC_DONE; a negative expectedBytes means the
// size is unknown.
bool ProcedureManager::DownloadFile(const std::string& url, const std::string& localPath, int tag,
                                    int64_t expectedBytes) {
    if (url.empty()) return false;
    if (m_bShuttingDown) return false;
    if (!m_pDownloader) {
        LOG_PROCEDURE_MANAGER.Fail(__LINE__, "no downloader: %s <-- %s ", localPath.c_str(), url.c_str());
        return false;
    }
    CreateFileDir(DOWNLOAD_TEMP_DIR, false);
    uint64_t freeBytes = 0;
    // The file is not there yet: ask about the volume of the nearest directory that is.
    const bool spaceKnown = platform::FreeSpace(NearestExistingPath(localPath), freeBytes);
    // When the free space cannot be read, the check is skipped and the download goes ahead.
    if (spaceKnown && freeBytes < MIN_FREE_BYTES) {
        // Every failure leaves its line in the log, this one too: the box alone tells the
        // player, not whoever reads the log afterwards.
        LOG_PROCEDURE_MANAGER.Fail(__LINE__, "not enough free space: %llu bytes free for %s <-- %s ",
                                   static_cast<unsigned long long>(freeBytes), localPath.c_str(), url.c_str());
        ShowMessageBox(TEXT_DISK_FULL, TEXT_CAPTION_NOTICE);
        return false;
    }
    // The body may be as large as the caller expects the file to be, or, when no list gives
    // its size, as the volume can hold: never a fixed bound that real files exceed.
    int64_t bodyLimit = expectedBytes;
    if (bodyLimit < 0) {
        // Example: size unknown and 10 GiB free gives a 10 GiB limit; with the free space unknown
        // the limit is INT64_MAX.
        bodyLimit = spaceKnown && freeBytes < uint64_t(INT64_MAX) ? int64_t(freeBytes) : INT64_MAX;
    }
    m_pDownloader->SetBodyLimit(bodyLimit);
    // The address is built once per call, with the current tick; the logged form goes to the log
    // and its percent-encoded form is sent.
    const std::string logged = MakeLoggedAddress(url, platform::GetTickCount());
    const std::string sent = PercentEncode(logged);
    const DownloadTimings timings = GetTimings().download;
    // Up to series × attemptsPerSeries tries, e.g. 2 × 3 gives 6. The label only changes the log
    // text and flips after each full series, and it carries over to later calls.
    for (int series = 0; series < timings.series; ++series) {
        for (int attempt = 0; attempt < timings.attemptsPerSeries; ++attempt) {
            if (m_bShuttingDown) return false;  // stopped, not failed: no failure line
            WriteLog("start file download: %s %s <-- %s ", m_bUseCurlLabel ? "Curl" : "Ant",
                     localPath.c_str(), logged.c_str());
            // A failed Prepare uses up the attempt without a Reset.
            if (!m_pDownloader->Prepare(sent.c_str(), localPath.c_str(), m_hRelayWnd, tag)) continue;
            m_pDownloader->Run();
            // Blocks this worker until the transfer ends; progress arrives meanwhile at the relay
            // window on the user-interface thread.
            m_pDownloader->Wait(true);
            if (DownloadStateClass(m_pDownloader->GetState()) == DLC_DONE) {
                WriteLog("start file download success : %d %s <-- %s ", tag, localPath.c_str(),
                         logged.c_str());
                m_pDownloader->Reset();
                return true;
            }
            // Reset after a failed try so the next Prepare starts from a clean state.
            m_pDownloader->Reset();
        }
        m_bUseCurlLabel = !m_bUseCurlLabel;
    }
    WriteLog("start file download fail: %d %s <-- %s ResponseCode =%d, State = %d", tag, localPath.c_str(),
             sent.c_str(), m_pDownloader->GetResponseCode(), static_cast<int>(m_pDownloader->GetState()));
    return false;
}

bool ProcedureManager::DownloadReleaseFile(const std::string& url, const std::string& localPath, int tag,
                                           const std::string& publishedPath) {
    // Without a key, releases are downloaded without any signature check.
    if (!m_releaseGate.HasKey()) return DownloadFile(url, localPath, tag);
    // The signature comes first: a release whose signature is missing fails before its file
    // is fetched at all.
    const std::string signaturePath = localPath + RELEASE_SIGNATURE_SUFFIX;
    if (!DownloadFile(url + RELEASE_SIGNATURE_SUFFIX, signaturePath, tag)) {
        if (!m_bShuttingDown) {
            LOG_RELEASE_GATE.Fail(__LINE__, "release signature missing (not fetched), refused: %s <-- %s%s", publishedPath.c_str(),
                                  url.c_str(), RELEASE_SIGNATURE_SUFFIX);
        }
        // Removed even on failure, so a partial signature file does not stay behind.
        platform::RemoveFile(signaturePath);
        return false;
    }
    // Admit runs only when the download succeeded; a refused or failed file is removed, so no
    // unverified release stays at localPath.
    const bool admitted = DownloadFile(url, localPath, tag) && m_releaseGate.Admit(localPath, signaturePath, publishedPath);
    platform::RemoveFile(signaturePath);
    if (!admitted) platform::RemoveFile(localPath);
    return admitted;
}

std::optional<platform::Process> ProcedureManager::FindProcessByName(const std::string& name) {
    std::vector<platform::ProcessEntry> entries;
    if (!platform::SnapshotProcesses(entries)) return std::nullopt;
    for (const platform::ProcessEntry& entry : entries) {
        // A prefix match: "game" matches both "game.exe" and "gamelauncher.exe". The first match
        // that can be opened is returned, and entries that fail to open are skipped.
        if (entry.exeName.compare(0, name.size(), name) != 0) continue;
        platform::Process process;
        if (process.Open(entry.pid)) return process;
    }
    return std::nullopt;
}

// Runs on the thread that created the relay window. Handled messages return 1; state changes are
// swallowed.
platform::LResult ProcedureManager::RelayWindowProc(platform::WindowHandle window, uint32_t message,
                                                    platform::WParam wParam, platform::LParam lParam) {
    auto* self = reinterpret_cast<ProcedureManager*>(platform::GetWindowUserData(window));
    if (self == nullptr) return platform::DefaultWindowProc(window, message, wParam, lParam);
    if (message == DL_STATE_CHANGED) return 1;
    if (message != DL_PROGRESS) return platform::DefaultWindowProc(window, message, wParam, lParam);

    // The downloader passes itself in lParam.
    auto* downloader = reinterpret_cast<CAutoDownload*>(lParam);
    int64_t total = 0;
    int64_t received = 0;
    if (downloader == nullptr || !downloader->GetProgress(total, received)) return 1;
    // Counts travel whole: the parameters are 64 bits wide, so files over 4 GiB report right.
    if (self->m_hDialogWnd) {
        // Received bytes go in wParam and the total in lParam.
        platform::SendToWindow(self->m_hDialogWnd, UM_DOWNLOAD_PROGRESS, static_cast<platform::WParam>(received),
                              total);
    }
    uint32_t now = platform::GetTickCount();
    // The unsigned subtraction survives tick wraparound: last 4294967000 and now 500 give 796,
    // below the interval, so nothing is sent.
    if (now - g_lastRateTick > SPEED_RELAY_INTERVAL_MS) {
        int speed = downloader->GetSpeed();
        if (self->m_hDialogWnd) {
            std::string text = FormatSize(speed);
            platform::SendToWindow(self->m_hDialogWnd, UM_DOWNLOAD_SPEED, static_cast<platform::WParam>(speed),
                                  reinterpret_cast<platform::LParam>(text.c_str()));
        }
        g_lastRateTick = now;
    }
    return 1;
}

void ProcedureManager::Shutdown() {
    // The flag is set first so DownloadFile refuses any new transfer. Next the stop event reaches
    // the procedure's checks, and Stop ends the current transfer.
    m_bShuttingDown = true;
    if (m_stopEvent) m_stopEvent->Set();
    if (m_pDownloader) m_pDownloader->Stop();
    if (m_workerThread) m_finishingWorkers.push_back(std::move(m_workerThread));
    // Waits for every worker while still serving messages, so the procedures and the downloader
    // are deleted only after no worker can use them.
    ReapWorkers(true);
    if (m_hRelayWnd) {
        platform::DestroyWindow(m_hRelayWnd);
        m_hRelayWnd = {};
    }
    m_procedures.clear();
    m_pDownloader.reset();  // gives back its reference on the HTTP library
    m_stopEvent.reset();
    m_hDialogWnd = {};
}
