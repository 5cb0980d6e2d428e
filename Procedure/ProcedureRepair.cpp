#include "Procedure/ProcedureRepair.h"

#include "common/ProcedureMessages.h"
#include "Procedure/RepairFileCheck.h"
#include "Procedure/VersionFile.h"
#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/Settings.h"
#include "common/CopyIntoPlace.h"
#include "common/FileDir.h"
#include "common/NarrowPath.h"
#include "common/TextHelpers.h"
#include "common/Timings.h"
#include "download/QzChecksum_MD5.h"
#include "patch/RelativePath.h"
#include "platform/Files.h"

#include <algorithm>
#include <unordered_set>

namespace {

bool ByPath(const RepairFileInfo& a, const RepairFileInfo& b) { return a.m_strFilePath < b.m_strFilePath; }

// The same-file keys (common/NarrowPath.h) of the paths a list names, and of every
// directory above them.
struct ListedKeys {
    std::unordered_set<std::string> files;
    std::unordered_set<std::string> directories;
};

ListedKeys KeysOf(const RepairFileInfoVec& entries) {
    ListedKeys keys;
    for (const RepairFileInfo& entry : entries) {
        std::string key = SamePathKey(entry.m_strFilePath);
        keys.files.insert(key);
        for (size_t cut = FindLastPathSeparator(key); cut != std::string::npos && cut > 0;
             cut = FindLastPathSeparator(key)) {
            key.erase(cut);
            keys.directories.insert(key);
        }
    }
    return keys;
}

// Logs a failed step of the repair and returns its result.
int Failed(int line, const char* what, const std::string& path, int result) {
    LOG_PROCEDURE_REPAIR.Fail(line, "%s  Path =%s", what, path.c_str());
    return result;
}

}  // namespace

void ProcedureRepair::InitRepair(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                                 platform::ManualResetEvent* stopEvent, ProcedureHost& host,
                                 const Configuration& config) {
    InitBase(dialogWindow, stopEvent, host);
    m_words = config.words;
    SetUrl(ReadSetting(config.base1, settingsPath));
    const std::string fallback = FallbackBase();
    SetBase(1, fallback);
    SetBase(2, fallback);
    m_strVersionLocal = config.localVersionFile;
    m_strListLocal = config.localList;
    m_strDownloadDir = config.downloadDirectory;
    m_strLocalRoot = config.localRoot;
}

void ProcedureRepair::SetBase(size_t index, const std::string& base) {
    m_bases[index].fileAddress = base + m_words.versionFile;
    m_bases[index].directoryPrefix = base + m_words.directoryPrefix;
}

int ProcedureRepair::Run() {
    WriteLog("start repair!");
    m_nReplacedCount = 0;
    CreateFileDir(m_strVersionLocal, true);

    if (!FetchReleaseFromBases(m_bases, [](const ServerBase& b) { return b.fileAddress; }, m_strVersionLocal,
                               m_words.versionFile)) {
        return Failed(__LINE__, "DownloadFile Error version", m_strVersionLocal, REPAIR_FAIL_DOWN_VERSION);
    }
    if (!ReadVersionFile(m_strVersionLocal, m_strVersion)) {
        return Failed(__LINE__, "Read version Error", m_strVersionLocal, REPAIR_FAIL_READ_VERSION);
    }

    const std::string listName = std::string("\\") + VERSION_LIST_FILE_NAME;
    if (!FetchReleaseFromBases(m_bases,
                               [&](const ServerBase& b) { return b.directoryPrefix + m_strVersion + listName; },
                               m_strListLocal, m_words.directoryPrefix + m_strVersion + listName)) {
        return Failed(__LINE__, "DownloadFile Error GameInfo", m_strListLocal, REPAIR_FAIL_DOWN_GAMEINFO);
    }
    if (!CompareGameInfo(m_strListLocal)) {
        return Failed(__LINE__, "CompareGameInfo Error", m_strListLocal, REPAIR_FAIL_CMP_GAMEINFO);
    }
    if (!CreateFileDir(m_strDownloadDir, false)) {
        return Failed(__LINE__, "Create File Dir Error", m_strDownloadDir, REPAIR_FAIL_CREATE_DIR);
    }

    const uint64_t count = m_vecFileList.size();
    // The size-and-CRC checks run on every core ahead of the loop; the loop still reports
    // and fetches entry by entry, in list order.
    std::vector<bool> needsCheck(count, true);
    if (m_bMarkedOnly) {
        for (uint64_t i = 0; i < count; ++i) needsCheck[i] = m_vecFileList[i].m_nCheckFlag != 0;
    }
    RepairCheckAhead checks(m_vecFileList, m_strLocalRoot, std::move(needsCheck));
    SendToDialog(UM_FILE_LIST_COUNT, count, 0);
    for (uint64_t i = 0; i < count; ++i) {
        if (int result = CheckEntry(checks, i); result != 0) return result;
    }
    SendToDialog(UM_FILE_LIST_STEP, FILE_STEP_REPLACED, static_cast<platform::LParam>(count));
    DeleteGoneFiles();

    // The new list replaces the installed one in a single step: a failure or a crash leaves
    // the old list, never none (a missing list would make the next start reinstall).
    const std::string installedList = m_strLocalRoot + VERSION_LIST_FILE_NAME;
    if (!CopyIntoPlace(m_strListLocal, installedList)) {
        LOG_PROCEDURE_REPAIR.Fail(__LINE__, "CopyFile Error szTempLauncherFile =%s , localFile",
                                  m_strListLocal.c_str());
        return REPAIR_FAIL_REPLACE_GAMEINFO;
    }
    return m_nReplacedCount > 0 ? REPAIR_SUCCESS : REPAIR_NO_NEED;
}

int ProcedureRepair::CheckEntry(RepairCheckAhead& checks, uint64_t position) {
    const RepairFileInfo& entry = m_vecFileList[position];
    const uint64_t index = position + 1;
    const auto step = [&](uint64_t s) { SendToDialog(UM_FILE_LIST_STEP, s, static_cast<platform::LParam>(index)); };
    step(FILE_STEP_CHECKING);
    SendToDialog(UM_FILE_LIST_NAME, TextParam(entry.m_strFilePath), 0);
    if (m_bMarkedOnly && entry.m_nCheckFlag == 0) {
        step(FILE_STEP_FETCHED);
        return 0;
    }
    if (IsStopSignalled()) {
        SendAlways(UM_REPAIR_STOPPED, 1, 0);
        return REPAIR_STOPPED;
    }
    if (checks.IsInOrder(position)) {
        step(FILE_STEP_FETCHED);
        return 0;
    }
    const std::string local = m_strLocalRoot + entry.m_strFilePath;

    const std::string temp = m_strDownloadDir + "\\" + PathFileName(entry.m_strFilePath);
    step(FILE_STEP_DOWNLOADING);
    const std::string remoteTail = m_strVersion + "\\" + entry.m_strFilePath;
    bool verified = false;
    const int rounds = GetTimings().download.md5Rounds;
    for (int round = 0; round < rounds && !verified; ++round) {
        if (!FetchFromBases(m_bases, [&](const ServerBase& b) { return b.directoryPrefix + remoteTail; }, temp,
                            entry.m_nFileSize)) {
            continue;
        }
        std::string md5;
        if (QzChecksum_MD5::Instance().DigestFileText(temp, md5) && md5 == entry.m_strMd5) {
            verified = true;
        } else {
            LOG_PROCEDURE_REPAIR.FailSpaced(__LINE__, "DownFile Md5 Warning  ");
        }
    }
    if (!verified) return Failed(__LINE__, "DownloadFile Error", entry.m_strFilePath, REPAIR_FAIL_DOWN_FILE);

    CreateFileDir(local, true);
    step(FILE_STEP_FETCHED);
    if (!CopyIntoPlace(temp, local)) {
        LOG_PROCEDURE_REPAIR.Fail(__LINE__, "CopyFile Error szTempLauncherFile =%s , localFile", temp.c_str());
        platform::RemoveFile(temp);
        return REPAIR_FAIL_REPLACE_FILE;
    }
    checks.NoteReplaced(position);
    step(FILE_STEP_REPLACED);
    platform::RemoveFile(temp);
    ++m_nReplacedCount;
    return 0;
}

void ProcedureRepair::DeleteLocal(const std::string& path) {
    const std::string local = m_strLocalRoot + path;
    platform::SetNormalAttributes(local);
    platform::RemoveFile(local);
}

// Files that left the list are deleted only once every entry of the new list is in place:
// a list changed on the way (a path renamed by one byte, say) then fails at its fetch and
// leaves the client, and the launcher itself, as they were.
void ProcedureRepair::DeleteGoneFiles() {
    const uint64_t n = m_vecGone.size();
    for (uint64_t k = 1; k <= n; ++k) {
        SendAlways(UM_REPAIR_CLEANUP_PERCENT, k * 100 / (2 * n), 0);
        const std::string& path = m_vecGone[k - 1].m_strFilePath;
        // The installed list is local, but a path in it that leaves the root is not deleted.
        if (IsContainedRelativePath(path)) DeleteLocal(path);
    }
    m_vecGone.clear();
}

bool ProcedureRepair::CompareGameInfo(const std::string& listPath) {
    QzVersionRepairInfo newList;
    if (!newList.InputVerRepairInfoFile(listPath)) {
        WriteLog("InputVerRepairInfoFile Error m_strUpdateVerLocalUnCypt = %s", listPath.c_str());
        return false;
    }
    RepairFileInfoVec newEntries = newList.GetRepairFileInfoVec();
    const int declared = newList.GetDeclaredFileCount();
    const int beyond = newList.GetEntriesBeyondCount();
    // A list is read as its format says: entries beyond the count are ignored, malformed ones
    // skipped. But when count and entries disagree the list may have been damaged or cut on
    // the way, and nothing is deleted on its word.
    const bool whole = newEntries.size() == size_t(std::max(declared, 0)) && beyond == 0;
    // A list that names no version, or holds entries of which none is usable, has nothing to
    // bring the tree to.
    if (newList.GetVersion().empty() || (newEntries.empty() && !whole)) {
        LOG_PROCEDURE_REPAIR.Fail(__LINE__, "file list without version or entries refused: %s, version \"%s\"",
                                  listPath.c_str(), newList.GetVersion().c_str());
        return false;
    }
    if (!whole) {
        LOG_PROCEDURE_REPAIR.Fail(__LINE__,
                                  "file list not whole, files that left it are kept: %s, %d of %d entries, %d beyond",
                                  listPath.c_str(), int(newEntries.size()), declared, beyond);
    }
    // A list naming a path outside the root is refused before anything is deleted or written.
    for (const RepairFileInfo& entry : newEntries) {
        if (!IsContainedRelativePath(entry.m_strFilePath)) {
            LOG_PROCEDURE_REPAIR.Fail(__LINE__, "unsafe path in file list refused: %s",
                     entry.m_strFilePath.c_str());
            return false;
        }
    }
    QzVersionRepairInfo installedList;
    installedList.InputVerRepairInfoFile(m_strLocalRoot + VERSION_LIST_FILE_NAME);
    const std::string newVersion = newList.GetVersion();
    const std::string installedVersion = installedList.GetVersion();
    SendToDialog(UM_LATEST_VERSION, TextParam(newVersion), 0);
    SendToDialog(UM_CURRENT_VERSION, TextParam(installedVersion), 0);

    std::sort(newEntries.begin(), newEntries.end(), ByPath);
    m_vecGone.clear();
    if (whole) {
        // A file leaves the client only when no path of the new list names it, in any
        // spelling; a file the installed list names twice is one file.
        const ListedKeys listed = KeysOf(newEntries);
        std::unordered_set<std::string> seen;
        for (const RepairFileInfo& old : installedList.GetRepairFileInfoVec()) {
            const std::string key = SamePathKey(old.m_strFilePath);
            if (listed.files.count(key) == 0 && seen.insert(key).second) m_vecGone.push_back(old);
        }
        std::sort(m_vecGone.begin(), m_vecGone.end(), ByPath);
        // A file that left the list stands in the way when a new entry lies below its path (a
        // file that became a directory): it goes now. Every other one waits for the new files.
        for (const RepairFileInfo& gone : m_vecGone) {
            if (IsContainedRelativePath(gone.m_strFilePath) &&
                listed.directories.count(SamePathKey(gone.m_strFilePath)) != 0) {
                DeleteLocal(gone.m_strFilePath);
            }
        }
    }
    m_vecFileList = std::move(newEntries);
    m_strVersion = newVersion;
    return true;
}
