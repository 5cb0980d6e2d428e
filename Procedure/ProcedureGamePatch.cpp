/*
 * Brings the game client up to the newest version. Run reads the installed version from the
 * client's version list and fetches the signed patch history. ParseAllPatchList maps the history's
 * records by from-version and follows that map from the installed version to build m_vecChain. An
 * empty chain is success only when the installed version is already VersionNow. Otherwise the
 * running game is closed and ApplyPatch walks the chain in order: it fetches each description,
 * checks that it names the record's versions, brings the packages in and hands the directory to
 * the applier. Leftover work is removed only after a run that ends with no patch pending.
 */
#include "Procedure/ProcedureGamePatch.h"

#include "Procedure/LeftoverWork.h"
#include "common/ProcedureMessages.h"
#include "Procedure/RunningGame.h"
#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/Settings.h"
#include "common/FileDir.h"
#include "common/LayoutNames.h"
#include "patch/QzPatchInfo.h"
#include "patch/QzPatchUser.h"
#include "patch/QzVersionRepairInfo.h"
#include "patch/RelativePath.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// History values are read into a buffer of this many characters.
constexpr size_t kValueBuffer = 260;
constexpr const char* kHistorySection = "PatchHistory";
constexpr const char* kPatchSectionPrefix = "Patch_";  // followed by the index, as "%d" writes it

// The indexes i below count for which the history has a section "Patch_<i>" (i written in
// decimal, as "%d" writes it), ascending. Looking the sections up by name keeps the work
// bounded by the file, whatever count it claims.
std::vector<int> PatchSectionIndexes(const platform::ProfileFile& history, int count) {
    std::vector<int> indexes;
    std::string prefix = kPatchSectionPrefix;
    // SectionNames gives names folded to lower case, so the prefix is folded the same way;
    // "Patch_3" in the file is matched as "patch_3".
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : history.SectionNames()) {  // folded to lower case
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        int index = -1;
        // from_chars must consume the whole suffix: "3x" leaves end short of the text and the
        // section is skipped.
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (error != std::errc() || end != digits.data() + digits.size()) continue;
        // Only indexes below the claimed count are kept, and the round trip through to_string
        // drops forms such as "03" or "-0", which the later lookup "Patch_" + to_string(i) would
        // never find.
        if (index < 0 || index >= count || std::to_string(index) != digits) continue;
        indexes.push_back(index);
    }
    // Sorted ascending so that, of two sections with the same VersionFrom, the higher index is
    // stored last in m_mapHistory and wins.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// The local directory of a patch's description and packages below the work directory.
std::string PatchDirectory(const std::string& workDir, const AutoPatchRecord& record) {
    // Example: from 1.0 to 1.1 gives workDir, a backslash, PATCH_DIR_PREFIX and "1.0_1.1".
    return workDir + "\\" + PATCH_DIR_PREFIX + record.strVerFrom + "_" + record.strVerTo;
}

}  // namespace

void ProcedureGamePatch::Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                              platform::ManualResetEvent* stopEvent, ProcedureHost& host) {
    InitBase(dialogWindow, stopEvent, host);
    SetUrl(ReadSetting(SETTING_GAME_URL, settingsPath));
    const std::string fallback = FallbackBase();
    SetSecondUrl(fallback);
    SetThirdUrl(fallback);
    m_strHistoryLocal = PATCH_HISTORY_LOCAL;
    m_strWorkDir = PATCH_WORK_DIR;
    m_strClientDir = CLIENT_ROOT;
}

void ProcedureGamePatch::SetBase(size_t index, const std::string& base) {
    // The history file and the patch directories of a base share its prefix; ParseAllPatchList
    // appends record directories to directoryPrefix, so the bases must be set before the history
    // is parsed.
    m_bases[index].fileAddress = base + PATCH_HISTORY_FILE;
    m_bases[index].directoryPrefix = base + PATCH_DIR;
}

int ProcedureGamePatch::Run() {
    // Every early return here happens before any patch is applied.
    if (!ParseVersionNow()) return GAME_PATCH_FAIL_CHECK_GAMEINFO;
    if (!CreateFileDir(m_strHistoryLocal, true)) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "CreateFileDir error  Path =%s", m_strHistoryLocal.c_str());
        return GAME_PATCH_FAIL_CREATE_DIR;
    }
    if (!DownloadHistory()) return GAME_PATCH_FAIL_DOWNLOAD;
    if (!ParseAllPatchList()) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "Analysis Error, ParseAllPatchList error  ");
        return GAME_PATCH_FAIL_READ_HISTORY;
    }
    // No record starts at the installed version; a client on a version the history never leads
    // from fails, while one already at VersionNow needs nothing.
    if (m_vecChain.empty()) {
        if (m_strLocalVersion != m_strNowVersion) {
            LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "no patch from the installed version %s, newest %s",
                                          m_strLocalVersion.c_str(), m_strNowVersion.c_str());
            return GAME_PATCH_FAIL_CLIENT_VERSION;
        }
        SendToDialog(UM_LATEST_VERSION, TextParam(m_strNowVersion), 0);
        SendToDialog(UM_CURRENT_VERSION, TextParam(m_strLocalVersion), 0);
        // The clean-up runs only here and after a full chain, when no patch directory is still
        // needed.
        RemoveLeftoverWork();
        return GAME_PATCH_NO_NEED;
    }
    // The game is closed once, before the first patch, not between patches.
    if (!CloseRunningGame(Host(), LOG_PROCEDURE_GAME_PATCH)) return GAME_PATCH_FAIL_GAME_RUNNING;
    SendToDialog(UM_PATCH_IN_PROGRESS, 0, 0);
    for (const AutoPatchRecord& record : m_vecChain) {
        // A failing patch ends the run at once; patches applied before it are not undone here.
        if (int result = ApplyPatch(record); result != 0) return result;
    }
    SendToDialog(UM_LATEST_VERSION, TextParam(m_strNowVersion), 0);
    SendToDialog(UM_CURRENT_VERSION, TextParam(m_strNowVersion), 0);
    RemoveLeftoverWork();
    return GAME_PATCH_DONE;
}

bool ProcedureGamePatch::ParseVersionNow() {
    const std::string path = CLIENT_VERSION_LIST;
    if (!FileExists(path)) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "ParseVersionNow  FileExist filepath =%s", path.c_str());
        return false;
    }
    // The installed version is read with the repair's parser; a missing file, an unreadable one
    // and an empty version each fail with their own log line.
    QzVersionRepairInfo installed;
    if (!installed.InputVerRepairInfoVersion(path)) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "ParseVersionNow  InputVerRepairInfoFile filepath =%s", path.c_str());
        return false;
    }
    m_strLocalVersion = installed.GetVersion();
    if (m_strLocalVersion.empty()) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "ParseVersionNow  LocalVersion.empty() m_strLocalVersion =%s",
                                      m_strLocalVersion.c_str());
        return false;
    }
    return true;
}

bool ProcedureGamePatch::DownloadHistory() {
    const auto fetch = [&](size_t k) {
        // The published path is the same for every base, so the signature check for the history is
        // the same whichever base serves it.
        return Host().DownloadReleaseFile(m_bases[k].fileAddress, m_strHistoryLocal, KindNumber(GetType()), PATCH_HISTORY_FILE);
    };
    if (fetch(0)) return true;
    // Only base 1's failure is logged here; bases 2 and 3 are tried without a log line, and the
    // first to succeed ends the fetch.
    LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "Analysis Error, DownloadFile error  ");
    return fetch(1) || fetch(2);
}

bool ProcedureGamePatch::ParseAllPatchList() {
    const platform::ProfileFile history(m_strHistoryLocal);
    // A missing PatchNum reads as 0 and a missing VersionNow as empty; either one makes the whole
    // history unusable.
    const int count = history.GetInt(kHistorySection, "PatchNum", 0);
    m_strNowVersion = history.GetString(kHistorySection, "VersionNow", "", kValueBuffer);
    if (count <= 0 || m_strNowVersion.empty()) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "patchCount <= 0 || m_strNowVersion.empty()");
        return false;
    }
    // Cleared so that a second Run of the same object works from this history only.
    m_mapHistory.clear();
    // Only sections that exist and are numbered below PatchNum are read, so a huge PatchNum costs
    // nothing extra.
    for (int i : PatchSectionIndexes(history, count)) {
        const std::string section = kPatchSectionPrefix + std::to_string(i);
        AutoPatchRecord record;
        record.strVerFrom = history.GetString(section, "VersionFrom", "", kValueBuffer);
        record.strVerTo = history.GetString(section, "VersionTo", "", kValueBuffer);
        if (record.strVerFrom.empty() || record.strVerTo.empty()) continue;
        // Each record keeps its directory under all three bases, for example base prefix +
        // "1.0_1.1", so ApplyPatch needs no bases of its own.
        for (size_t k = 0; k < m_bases.size(); ++k) {
            record.dirs[k] = m_bases[k].directoryPrefix + record.strVerFrom + "_" + record.strVerTo;
        }
        // A later section with the same VersionFrom replaces the earlier one.
        m_mapHistory[record.strVerFrom] = record;
    }
    WriteLog("GameVersion Mate LocalVersion = %s ", m_strLocalVersion.c_str());

    m_vecChain.clear();
    std::string key = m_strLocalVersion;
    // Each step looks up the record starting at the current key and moves the key to its
    // VersionTo. Example: records 1.0→1.1 and 1.1→1.2 with 1.0 installed give a chain of two that
    // stops at 1.2. Erasing each used record makes a cycle such as 1.2→1.0 end the walk instead of
    // looping.
    for (auto it = m_mapHistory.find(key); it != m_mapHistory.end(); it = m_mapHistory.find(key)) {
        // The versions name local paths: a patch whose files would lie outside the work
        // directory is refused before anything is fetched or written.
        const AutoPatchRecord& r = it->second;
        // One refused record voids the whole chain, not just its tail, so nothing from such a
        // history is applied.
        if (!IsContainedRelativePath(PatchDirectory(m_strWorkDir, r) + "\\" + PatchInfoName(r.strVerFrom, r.strVerTo))) {
            LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "unsafe version text in patch history refused: %s --> %s",
                                          r.strVerFrom.c_str(), r.strVerTo.c_str());
            m_vecChain.clear();
            return false;
        }
        m_vecChain.push_back(it->second);
        key = it->second.strVerTo;
        m_mapHistory.erase(it);
    }
    return true;
}

int ProcedureGamePatch::ApplyPatch(const AutoPatchRecord& record) {
    const std::string dir = PatchDirectory(m_strWorkDir, record);
    // The current version shown is the one the client has right before this patch.
    SendToDialog(UM_LATEST_VERSION, TextParam(record.strVerTo), 0);
    SendToDialog(UM_CURRENT_VERSION, TextParam(record.strVerFrom), 0);
    const std::string name = PatchInfoName(record.strVerFrom, record.strVerTo);
    const std::string info = dir + "\\" + name;
    // false: dir is the directory itself, not a file path.
    if (!CreateFileDir(dir, false)) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "CreateFileDir error  Path =%s", dir.c_str());
        return GAME_PATCH_FAIL_CREATE_DIR;
    }

    WriteLog("start game autopatch %s --> %s ", record.strVerFrom.c_str(), record.strVerTo.c_str());
    SendToDialog(UM_PATCH_DOWNLOAD_START, 0, 0);
    // Only directoryPrefix is filled, because the address lambda below reads nothing else;
    // fileAddress stays empty.
    std::array<ServerBase, 3> patchDirs;
    for (size_t k = 0; k < patchDirs.size(); ++k) patchDirs[k].directoryPrefix = record.dirs[k];
    // The signature is checked against the path below the base, PATCH_DIR + "from_to" + "\\" +
    // name, which is the same on every base while the fetch address differs per base.
    const std::string published =
        std::string(PATCH_DIR) + record.strVerFrom + "_" + record.strVerTo + "\\" + name;
    if (!FetchReleaseFromBases(patchDirs, [&](const ServerBase& b) { return b.directoryPrefix + "\\" + name; }, info,
                               published)) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "DownloadFile");
        return GAME_PATCH_FAIL_DOWN_PATCH_FILE;
    }
    QzPatchInfo description;
    description.InputPatchInfoFile(info);
    // The signed description must itself name the record's versions; one naming another patch
    // fails here, before any package is fetched.
    if (description.GetVersionOld() != record.strVerFrom || description.GetVersionNew() != record.strVerTo) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "patch description %s names %s --> %s", name.c_str(),
                                      description.GetVersionOld().c_str(), description.GetVersionNew().c_str());
        return GAME_PATCH_FAIL_DOWN_PATCH_FILE;
    }

    // Unlike the install, both unreadable-line cases map to one result, and no timer message is
    // sent before a fetch.
    static constexpr PackagePassWords kWords = {
        .totalMessage = UM_PATCH_DOWNLOAD_TOTAL,
        .countMessage = UM_PATCH_PACKAGE_COUNT,
        .doneMessage = UM_PATCH_DOWNLOAD_DONE,
        .indexMessage = UM_PATCH_PACKAGE_INDEX,
        .sizePassFailure = GAME_PATCH_FAIL_DOWN_PATCH_FILE,
        .packagePassFailure = GAME_PATCH_FAIL_DOWN_PATCH_FILE,
        .stopped = GAME_PATCH_STOPPED,
        .fetchFailure = GAME_PATCH_FAIL_DOWNLOAD,
        .announceFetch = false,
        .log = LOG_PROCEDURE_GAME_PATCH,
    };
    // record.dirs gives the per-base directory each package is fetched from.
    if (int result = RunPackagePasses(kWords, info, dir, record.dirs); result != PACKAGES_READY) return result;

    WriteLog("start PatchUser OldVersion:%s patchFileDir:%s ", m_strClientDir.c_str(), dir.c_str());
    // The applier gets the dialog window for its own messages, and the client directory as the
    // tree it patches.
    QzPatchUser user(m_hDialogWnd);
    user.SetPatchFile(name, dir);
    user.m_strClientDir = m_strClientDir;
    const int result = user.UpdatePatchFile();
    WriteLog("PatchUser return: %d", result);
    if (result != CP_USER_SUCCESS) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "ret != CP_USER_SUCCESS");
        return GAME_PATCH_FAIL_FILE_UPDATE;
    }
    // The directory is removed only after a successful apply; its result is not checked, and what
    // stays is removed by RemoveLeftoverWork at the end of a later run that needs no patch.
    DeleteDir(dir);
    // 0 tells Run to go on with the next record.
    return 0;
}
