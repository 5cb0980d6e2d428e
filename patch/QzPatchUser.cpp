/*
 * Applies a patch to an installed client, or installs a client from packages, and reports each
 * step to a window. UpdatePatchFile runs the stages in order: clear the working directory, check
 * the description and packages, count entries, extract every package into QZ_UNZIP_DIR, analyse
 * each add or update entry into a finished file whose MD5 matches, move finished files into the
 * client with the version list last, then remove the working and patch directories. m_nStep runs
 * on from extraction into analysis, m_setInPlace carries files found already updated from analysis
 * to copying, and m_dirsChanged collects the directories to flush. InstallGamePage extracts
 * install packages straight into CLIENT_ROOT and holds back the version list until every package
 * is out.
 */
#include "patch/QzPatchUser.h"

#include "common/ProcedureMessages.h"
#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/CopyIntoPlace.h"
#include "common/FileDir.h"
#include "common/NarrowPath.h"
#include "download/QzChecksum_MD5.h"
#include "patch/PackageFormat.h"
#include "patch/QzPatcher_xdelta.h"
#include "patch/QzVersionRepairInfo.h"
#include "patch/RelativePath.h"
#include "patch/UnCyptWorkCopy.h"
#include "platform/Files.h"

#include <cerrno>

namespace {

// The record of UM_PATCH_FILE_COUNT and UM_UNZIP_COUNT.
struct CountRecord {
    // Filled as total, added, updated, deleted by the patch stages; the install fills the package
    // count twice and zeros.
    int32_t values[4];
};

// Only entries of these three types are checked, counted, analysed and applied; any other type is
// carried and skipped.
bool IsCountedType(int type) { return type == PFT_ADD || type == PFT_UPDATE || type == PFT_DELETE; }

// Flushes the directories whose entries changed; a failure is logged.
bool FlushChanged(platform::DirectorySyncSet& dirs) {
    if (dirs.SyncAll()) return true;
    // errno is logged as the error code.
    LOG_PATCH_USER.Fail(__LINE__, "Analysis Error,FlushDirectory error  ErrorCode =%d", errno);
    return false;
}

// True for the client's own version list at the root of the client directory.
bool IsRootVersionList(const std::string& path) { return IsSamePath(path, VERSION_LIST_FILE_NAME); }

bool Md5OfFile(const std::string& path, std::string& md5) {
    // md5 starts empty for every call, so what is compared afterwards comes only from this digest.
    md5.clear();
    return QzChecksum_MD5::Instance().DigestFileText(path, md5);
}

}  // namespace

QzPatchUser::QzPatchUser(platform::WindowHandle window) : m_hWnd(window) {}

QzPatchUser::~QzPatchUser() = default;

void QzPatchUser::SetPatchFile(const std::string& patchInfoName, const std::string& patchDir) {
    m_strPatchInfoName = patchInfoName;
    m_strPatchDir = patchDir;
}

void QzPatchUser::SetInstallFile(const std::string& installInfoPath, const std::string& installPackageDir) {
    m_strInstallInfoPath = installInfoPath;
    m_strInstallPackageDir = installPackageDir;
}

void QzPatchUser::Send(uint32_t message, uint64_t wParam, int64_t lParam) {
    // With no window the messages are dropped and every stage still runs.
    if (m_hWnd) platform::SendToWindow(m_hWnd, message, wParam, lParam);
}

void QzPatchUser::SendStep(const std::string& name, int step) {
    // The name goes as the address of its characters, which stays valid only while name lives.
    Send(UM_PATCH_FILE_NAME, 0, reinterpret_cast<int64_t>(name.c_str()));
    Send(UM_PATCH_FILE_PROGRESS, 0, step);
}

// m_strClientDir is joined with a backslash, so path must be relative, as CheckPatchFile requires
// of every counted entry.
std::string QzPatchUser::ClientPath(const std::string& path) const { return m_strClientDir + "\\" + path; }

// Each stage runs only when all before it succeeded; the first failure code is both sent as
// UM_PATCH_ERROR and returned. CountEntries comes before ExtractPackages because extraction
// reports the counts.
QzPatchUserResult QzPatchUser::UpdatePatchFile() {
    WriteLog("Start UpdatePatchFile");
    Send(UM_PATCH_UPDATE_START, 0, 0);
    QzPatchUserResult result = CleanWorkDir();
    if (result == CP_USER_SUCCESS) result = CheckPatchFile();
    if (result == CP_USER_SUCCESS) {
        CountEntries();
        result = ExtractPackages();
    }
    if (result == CP_USER_SUCCESS) result = AnalyseEntries();
    if (result == CP_USER_SUCCESS) result = CopyEntries();
    if (result == CP_USER_SUCCESS) result = FinishPatch();
    if (result != CP_USER_SUCCESS) Send(UM_PATCH_ERROR, 0, result);
    return result;
}

// Leftovers of an earlier run vanish; the working directory does not exist afterwards.
QzPatchUserResult QzPatchUser::CleanWorkDir() {
    // Making the directory first means the delete that follows always works on a directory that
    // exists, whether or not an earlier run left one.
    if (!CreateFileDir(QZ_WORK_DIR, false)) {
        LOG_PATCH_USER.Fail(__LINE__, "Create File Dir Error ,FileDir=%s open error   ", QZ_WORK_DIR);
        return CP_USER_FILE_ERROR;
    }
    if (!DeleteDir(QZ_WORK_DIR)) {
        LOG_PATCH_USER.Fail(__LINE__, "Delete Dir ,Dir=%s open error   ", QZ_WORK_DIR);
        return CP_USER_FILE_ERROR;
    }
    return CP_USER_SUCCESS;
}

QzPatchUserResult QzPatchUser::CheckPatchFile() {
    if (m_strPatchDir.empty() || m_strPatchInfoName.empty()) {
        LOG_PATCH_USER.Fail(__LINE__, "patchFileDir=%s,patchInfoFile =%s not found",
                            m_strPatchDir.c_str(), m_strPatchInfoName.c_str());
        return CP_USER_FILE_ERROR;
    }
    const std::string infoPath = m_strPatchDir + "\\" + m_strPatchInfoName;
    if (!FileExists(infoPath)) {
        LOG_PATCH_USER.Fail(__LINE__, "patchFile=%s not found", infoPath.c_str());
        return CP_USER_FILE_ERROR;
    }
    QzPatchInfo info;
    {
        // The description is read through the shared working copy, which must be gone before
        // the installed list is read through it in turn.
        UnCyptWorkCopy copy(infoPath);
        if (info.InputPatchInfoFile(copy.Path()) != 0) {
            LOG_PATCH_USER.Fail(__LINE__, "InputPatchInfoFile error ,patchFile=%s", infoPath.c_str());
            return CP_USER_PATCHINFO_ERROR;
        }
    }
    // The old version is taken before the installed list is read, so the two can be compared as
    // exact text: "1.0" and "1.00" do not match.
    m_strOldVersion = info.GetVersionOld();

    const std::string listPath = ClientPath(VERSION_LIST_FILE_NAME);
    if (!FileExists(listPath)) {
        LOG_PATCH_USER.Fail(__LINE__, "Cant Find GameInfo.ini,PathofGameInfo=%s", listPath.c_str());
        return CP_USER_NO_GAMEINFO;
    }
    QzVersionRepairInfo installed;
    // This read goes through the same working copy the description used, which is why that copy is
    // released in the block above first.
    if (!installed.InputVerRepairInfoFile(listPath)) {
        LOG_PATCH_USER.Fail(__LINE__, "InputVerRepairInfoFile error ,PathofGameInfo=%s", listPath.c_str());
        return CP_USER_ANALYSIS_ERROR;
    }
    if (m_strOldVersion != installed.GetVersion()) {
        LOG_PATCH_USER.Fail(__LINE__, "GameVersion not mate,GameVersion=%s,updateVersion=%s",
                            m_strOldVersion.c_str(), installed.GetVersion().c_str());
        return CP_USER_VERSION_MISMATCH;
    }
    m_strNewVersion = info.GetVersionNew();
    // Every later stage reads the packages and entries from this copy.
    m_vecPackageInfo = info.GetPackageInfoVec();

    // An entry that would write or delete outside the client directory refuses the whole
    // description before anything is extracted.
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        for (const PatchFileInfo& entry : package.m_vecFiles) {
            // Only counted types are checked, since entries of other types never touch the disk.
            if (IsCountedType(entry.m_nType) && !IsContainedRelativePath(entry.m_strFilePath)) {
                LOG_PATCH_USER.Fail(__LINE__, "InputPatchInfoFile error ,unsafe path=%s",
                                    entry.m_strFilePath.c_str());
                return CP_USER_PATCHINFO_ERROR;
            }
        }
    }

    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        const std::string packagePath = m_strPatchDir + "\\" + package.m_strName;
        if (!FileExists(packagePath)) {
            LOG_PATCH_USER.Fail(__LINE__, "UpdatePackge cant find,Package=%s", packagePath.c_str());
            return CP_USER_FILE_ERROR;
        }
        std::string md5;
        // The digest is compared as text with the stated MD5, so the stated value must be spelled
        // exactly as the digest is written.
        if (!Md5OfFile(packagePath, md5)) {
            LOG_PATCH_USER.Fail(__LINE__, "UpdatePackge MD5 Make error,Package=%s", packagePath.c_str());
            return CP_USER_MD5_MAKE_ERROR;
        }
        if (md5 != package.m_strMd5) {
            LOG_PATCH_USER.Fail(__LINE__, "Package Md5 not mate loaclMD5=%s,updateMd5=%s",
                                md5.c_str(), package.m_strMd5.c_str());
            return CP_USER_MD5_MISMATCH;
        }
    }
    return CP_USER_SUCCESS;
}

void QzPatchUser::CountEntries() {
    // Duplicated entries, such as those of a package listed twice, are counted twice.
    m_nFileCount = m_nAddCount = m_nUpdateCount = m_nDeleteCount = 0;
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        for (const PatchFileInfo& entry : package.m_vecFiles) {
            if (entry.m_nType == PFT_ADD) ++m_nAddCount;
            if (entry.m_nType == PFT_UPDATE) ++m_nUpdateCount;
            if (entry.m_nType == PFT_DELETE) ++m_nDeleteCount;
        }
    }
    m_nFileCount = m_nAddCount + m_nUpdateCount + m_nDeleteCount;
}

std::string QzPatchUser::FirstUnsafePackage(const std::string& dir) const {
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        const std::string packagePath = dir + "\\" + package.m_strName;
        if (FileExists(packagePath) && !QzPackageUnpacker::CheckMemberNames(packagePath)) return packagePath;
    }
    return {};
}

QzPatchUserResult QzPatchUser::ExtractPackages() {
    WriteLog("Start Unzip");
    // The total is one step per package plus one per counted entry, matching m_nStep: 2 packages
    // holding 3 adds, 1 update and 1 delete give 2 + 5 = 7.
    CountRecord record{{int32_t(m_vecPackageInfo.size()) + m_nFileCount, m_nAddCount, m_nUpdateCount,
                        m_nDeleteCount}};
    Send(UM_PATCH_FILE_COUNT, 0, reinterpret_cast<int64_t>(&record));
    Send(UM_PATCH_UNPACKING, 0, 0);
    // A member that would land outside the working directory refuses the whole patch before
    // any package is extracted.
    if (const std::string unsafe = FirstUnsafePackage(m_strPatchDir); !unsafe.empty()) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, UnComPress Error  Path =%s", unsafe.c_str());
        return CP_USER_UNZIP_ERROR;
    }
    // Reset here only; AnalyseEntries keeps counting from where extraction stopped.
    m_nStep = 0;
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        SendStep(package.m_strName, ++m_nStep);
        const std::string packagePath = m_strPatchDir + "\\" + package.m_strName;
        if (!FileExists(packagePath)) {
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error Packahe not find  Package =%s", packagePath.c_str());
            return CP_USER_FILE_ERROR;
        }
        if (!CreateFileDir(QZ_UNZIP_DIR, false)) {
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, CreateFileDir Error  Path =%s", QZ_UNZIP_DIR);
            return CP_USER_FILE_ERROR;
        }
        // All packages extract into the same directory, and a member is renamed over an existing
        // output, so a later package's member of the same path replaces an earlier one.
        if (!QzPackageUnpacker::UnzipPackage(packagePath, QZ_UNZIP_DIR)) {
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, UnComPress Error  Path =%s", packagePath.c_str());
            return CP_USER_UNZIP_ERROR;
        }
    }
    return CP_USER_SUCCESS;
}

QzPatchUserResult QzPatchUser::AnalyseEntries() {
    WriteLog("Start Update");
    Send(UM_PATCH_ANALYSING, 0, 0);
    // Filled by AnalysisFileUpdate with files that already hold their result; CopyEntries leaves
    // those alone.
    m_setInPlace.clear();
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        for (const PatchFileInfo& entry : package.m_vecFiles) {
            if (!IsCountedType(entry.m_nType)) continue;
            // Deletes advance the step too, so the count matches the total sent by
            // ExtractPackages, but they need no analysis.
            SendStep(entry.m_strFilePath, ++m_nStep);
            if (entry.m_nType == PFT_ADD && !AnalysisFileNew(entry)) return CP_USER_ANALYSIS_ERROR;
            if (entry.m_nType == PFT_UPDATE && !AnalysisFileUpdate(entry)) return CP_USER_ANALYSIS_ERROR;
        }
    }
    return CP_USER_SUCCESS;
}

bool QzPatchUser::AnalysisFileNew(const PatchFileInfo& entry) {
    WriteLog("Start AnalysisFileNew");
    const std::string member = QZ_UNZIP_DIR + entry.m_strFilePath;
    const std::string work = QZ_WORK_DIR + entry.m_strFilePath;
    if (!FileExists(member)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, FileExist error  Path =%s", member.c_str());
        return false;
    }
    // For an add, the peeled copy in the working directory is the finished file that CopyEntry
    // later moves into the client.
    if (!PeelMember(entry, member, work)) return false;
    std::string md5;
    if (!Md5OfFile(work, md5)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, CCT_MD5 error  Path =%s", work.c_str());
        return false;
    }
    if (md5 != entry.m_md5Check) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, mate md5 error ");
        return false;
    }
    return true;
}

bool QzPatchUser::AnalysisFileUpdate(const PatchFileInfo& entry) {
    WriteLog("Start AnalysisFileUpdate");
    const std::string member = QZ_UNZIP_DIR + entry.m_strFilePath;
    const std::string work = QZ_WORK_DIR + entry.m_strFilePath;
    const std::string installed = ClientPath(entry.m_strFilePath);
    // Makes the directories of the member's path; its result is not checked, the existence test
    // below decides.
    CreateFileDir(member, true);
    if (!FileExists(member)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, FileExist error  Path =%s", member.c_str());
        return false;
    }
    if (!PeelMember(entry, member, work)) return false;

    // The flag was set by the DoAnalysisFile call inside PeelMember for this very member; any
    // other analysis in between would overwrite it.
    if (m_unpacker.m_bUserXdel) {
        WriteLog("start m_bUserXdel");
        std::string installedMd5;
        if (!Md5OfFile(installed, installedMd5)) {
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, CCT_MD5 error  Path =%s", installed.c_str());
            return false;
        }
        // A delta may only be applied to the exact file it was made from, identified by the source
        // MD5.
        if (installedMd5 != entry.m_strSrcMd5) {
            // An installed file that already is the result was put in place by an earlier run
            // that ended before the version list was replaced: it needs nothing more.
            if (!entry.m_md5Check.empty() && installedMd5 == entry.m_md5Check) {
                LOG_PATCH_USER.Fail(__LINE__, "Analysis, already updated file=%s", entry.m_strFilePath.c_str());
                m_setInPlace.insert(SamePathKey(entry.m_strFilePath));
                return true;
            }
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, mate md5 error file=%s",
                                entry.m_strFilePath.c_str());
            return false;
        }
        // Arguments follow the log line: the installed file is the source, the peeled copy the
        // delta, and the result is written at the member's path.
        if (QzPatcher_xdelta::Instance().ApplyDelta(installed, work, member) != QZP_SUCCESS) {
            LOG_PATCH_USER.Fail(__LINE__, "CPT_XDELTA Error, mate md5 error SrcDir =%s,DifDir =%s,DstDir =%s",
                                installed.c_str(), work.c_str(), member.c_str());
            return false;
        }
    } else {
        // A whole file: it becomes the finished file at the member's path.
        if (!platform::RemoveFile(member)) {
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, DeleteFile error  Path =%s", member.c_str());
            return false;
        }
        if (!platform::RenameFile(work, member)) {
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, MoveFile error  Path =%s", work.c_str());
            return false;
        }
    }

    std::string md5;
    // One final check covers both branches: the file at the member's path must match the result
    // MD5.
    if (!Md5OfFile(member, md5)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, CCT_MD5 error  Path =%s", member.c_str());
        return false;
    }
    if (md5 != entry.m_md5Check) {
        LOG_PATCH_USER.Fail(__LINE__,
                            "Analysis Error, mate md5 errorPath =%s strmD5 =%s,itPatchFileInfoVec->m_md5Check =%s",
                            entry.m_strFilePath.c_str(), md5.c_str(), entry.m_md5Check.c_str());
        return false;
    }
    return true;
}

// LZMA decoding happens only when the member starts with "LZMA"; DoUnLzma finds the member by the
// entry's relative path under the working directory, decodes it in place, then the tags are peeled
// into the working copy.
bool QzPatchUser::PeelMember(const PatchFileInfo& entry, const std::string& member, const std::string& work) {
    if (QzPackageUnpacker::CheckIsLzma(member) && !m_unpacker.DoUnLzma(entry.m_strFilePath)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, DoUnLzma error  Path =%s", member.c_str());
        return false;
    }
    if (!m_unpacker.DoAnalysisFile(member, work)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, DoAnalysisFile error  Path =%s", member.c_str());
        return false;
    }
    return true;
}

QzPatchUserResult QzPatchUser::CopyEntries() {
    WriteLog("Start CopyFile");
    // This stage counts entries only, without packages, and its steps start again from zero.
    CountRecord record{{m_nFileCount, m_nAddCount, m_nUpdateCount, m_nDeleteCount}};
    Send(UM_PATCH_FILE_COUNT, 0, reinterpret_cast<int64_t>(&record));
    Send(UM_PATCH_REPLACING, 0, 0);
    m_nStep = 0;
    m_setMoved.clear();
    // A file the patch writes is not deleted by it under another spelling of its path (a
    // release that changed only the case of a name lists the old name as deleted).
    m_setWritten.clear();
    // The set is complete before any entry is applied, so a delete listed before the write of the
    // same file is still skipped.
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        for (const PatchFileInfo& entry : package.m_vecFiles) {
            if (IsCountedType(entry.m_nType) && entry.m_nType != PFT_DELETE)
                m_setWritten.insert(SamePathKey(entry.m_strFilePath));
        }
    }
    // The client's own version list goes in after every other entry, so it names the new
    // version only once all of the version's files are there.
    const PatchFileInfo* versionList = nullptr;
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        for (const PatchFileInfo& entry : package.m_vecFiles) {
            if (!IsCountedType(entry.m_nType)) continue;
            // A delete of the version list is not held back. When several entries write the list,
            // only the last is kept here.
            if (entry.m_nType != PFT_DELETE && IsRootVersionList(entry.m_strFilePath)) {
                // The pointer stays valid because m_vecPackageInfo is not changed while copying.
                versionList = &entry;
                continue;
            }
            if (const QzPatchUserResult result = CopyEntry(entry); result != CP_USER_SUCCESS) return result;
        }
    }
    // The renames and deletes above reach the disk before the list that names them: a power
    // cut must not keep the new list and lose a file it names.
    if (!FlushChanged(m_dirsChanged)) return CP_USER_COPY_ERROR;
    // Without a version list entry the single flush above completes the stage.
    if (versionList == nullptr) return CP_USER_SUCCESS;
    if (QzPatchUserResult result = CopyEntry(*versionList); result != CP_USER_SUCCESS) return result;
    // A second flush makes the list's own rename durable.
    return FlushChanged(m_dirsChanged) ? CP_USER_SUCCESS : CP_USER_COPY_ERROR;
}

QzPatchUserResult QzPatchUser::CopyEntry(const PatchFileInfo& entry) {
    SendStep(entry.m_strFilePath, ++m_nStep);
    const std::string target = ClientPath(entry.m_strFilePath);
    if (entry.m_nType == PFT_DELETE) {
        // Matched under SamePathKey, so a delete of "a.dll" is skipped when the patch writes
        // "A.dll".
        if (m_setWritten.count(SamePathKey(entry.m_strFilePath)) != 0) {
            WriteLog("delete skipped, the patch writes the same file: %s", entry.m_strFilePath.c_str());
            return CP_USER_SUCCESS;
        }
        if (!platform::RemoveFile(target)) {
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error,DeleteFile error  Path =%s", target.c_str());
            return CP_USER_FILE_ERROR;
        }
        // Noting the file's directory makes FlushChanged sync it before the version list goes in.
        m_dirsChanged.NoteFile(target);
        return CP_USER_SUCCESS;
    }
    if (!CreateFileDir(target, true)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error,CreateFileDir error  Path =%s", target.c_str());
        return CP_USER_FILE_ERROR;
    }
    std::string finished;
    if (entry.m_nType == PFT_UPDATE) {
        // An update replaces an installed file; one that is missing fails the step.
        if (!platform::IsRegularFile(target)) {
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error,DeleteFile error  Path =%s", target.c_str());
            return CP_USER_FILE_ERROR;
        }
        if (m_setInPlace.count(SamePathKey(entry.m_strFilePath)) != 0) return CP_USER_SUCCESS;
        // For an update the finished file sits at the member's path (delta result or renamed whole
        // file); for an add it is the peeled working copy.
        finished = QZ_UNZIP_DIR + entry.m_strFilePath;
    } else {
        finished = QZ_WORK_DIR + entry.m_strFilePath;
    }
    // A path named twice (a package listed twice) has one finished file, moved in once.
    if (!m_setMoved.insert(SamePathKey(entry.m_strFilePath)).second) return CP_USER_SUCCESS;
    // The finished file replaces the installed one in a single rename: a crash leaves either.
    if (!MoveIntoPlace(finished, target)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error,MoveFile error  Path =%s", finished.c_str());
        return CP_USER_COPY_ERROR;
    }
    m_dirsChanged.NoteFile(target);
    return CP_USER_SUCCESS;
}

QzPatchUserResult QzPatchUser::FinishPatch() {
    Send(UM_PATCH_CLEANUP, 1, 0);
    // Failing to remove the working directory fails the patch even though every file is already in
    // place.
    if (!DeleteDir(QZ_WORK_DIR)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error,DeleteDir error  Path =%s", QZ_WORK_DIR);
        return CP_USER_FILE_ERROR;
    }
    Send(UM_PATCH_APPLIED, 0, 0);
    LOG_PATCH_USER.Fail(__LINE__, "CP_USER_SUCCESS ");
    // The patch directory is removed only after success is reported, and a failure to remove it is
    // ignored.
    DeleteDir(m_strPatchDir);
    return CP_USER_SUCCESS;
}

QzPatchUserResult QzPatchUser::InstallGamePage() {
    WriteLog("Start Install Game Page");
    Send(UM_UNZIP_START, 0, 0);
    QzPatchInfo info;
    // The return value is not checked; a description that yields no package lines leaves the loop
    // below with nothing to extract.
    info.InputInstallInfoFile(m_strInstallInfoPath);
    m_vecPackageInfo = info.GetPackageInfoVec();

    WriteLog("Start Unzip");
    const int32_t packages = int32_t(m_vecPackageInfo.size());
    CountRecord record{{packages, packages, 0, 0}};
    Send(UM_UNZIP_COUNT, 0, reinterpret_cast<int64_t>(&record));
    Send(UM_UNZIP_STATUS, 0, 0);

    // A member that would land outside the game root refuses the whole install before any
    // package is extracted.
    if (const std::string unsafe = FirstUnsafePackage(m_strInstallPackageDir); !unsafe.empty()) {
        Send(UM_INSTALL_FAIL_UNZIP_INNER, 0, CP_USER_UNZIP_ERROR);
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, UnComPress Error  Path =%s", unsafe.c_str());
        return CP_USER_UNZIP_ERROR;
    }

    // The root version list waits in the working directory until every package is out, so
    // an interrupted install leaves no list and the next start installs again.
    const std::string heldList = std::string(QZ_WORK_DIR) + VERSION_LIST_FILE_NAME;
    // Clearing the working directory first keeps a list held by an earlier interrupted install
    // from being taken for one of this install's packages.
    if (FileExists(QZ_WORK_DIR)) DeleteDir(QZ_WORK_DIR);
    QzPackageUnpacker::UnzipTarget target;
    target.destDir = CLIENT_ROOT;
    // Members go straight into the client, so each is flushed before its rename.
    target.syncEach = true;
    target.heldName = VERSION_LIST_FILE_NAME;
    target.heldPath = heldList;
    target.changedDirs = &m_dirsChanged;

    int step = 0;
    for (const PatchPackageInfo& package : m_vecPackageInfo) {
        Send(UM_UNZIP_FILE, 0, reinterpret_cast<int64_t>(package.m_strName.c_str()));
        Send(UM_UNZIP_PROGRESS, 0, ++step);
        const std::string packagePath = m_strInstallPackageDir + "\\" + package.m_strName;
        if (!FileExists(packagePath)) {
            Send(UM_INSTALL_FAIL_FILE_MISSING, 0, CP_USER_FILE_ERROR);
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error Packahe not find  Package =%s", packagePath.c_str());
            return CP_USER_FILE_ERROR;
        }
        // The same target serves every package; a version list in a later package is renamed over
        // the one held from an earlier package.
        if (!QzPackageUnpacker::UnzipPackage(packagePath, target)) {
            Send(UM_INSTALL_FAIL_UNZIP_INNER, 0, CP_USER_UNZIP_ERROR);
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, UnComPress Error  Path =%s", packagePath.c_str());
            return CP_USER_UNZIP_ERROR;
        }
    }
    // Every extracted member's directory reaches the disk before the version list is put in place.
    if (!FlushChanged(m_dirsChanged)) {
        Send(UM_INSTALL_FAIL_UNZIP_INNER, 0, CP_USER_UNZIP_ERROR);
        return CP_USER_UNZIP_ERROR;
    }
    // When no package carried the list nothing is moved, and the working directory is left as it
    // is.
    if (FileExists(heldList)) {
        const std::string listPath = std::string(CLIENT_ROOT) + VERSION_LIST_FILE_NAME;
        // Syncing CLIENT_ROOT makes the list's rename durable before success is reported.
        if (!MoveIntoPlace(heldList, listPath) || !platform::SyncDirectory(CLIENT_ROOT)) {
            Send(UM_INSTALL_FAIL_UNZIP_INNER, 0, CP_USER_UNZIP_ERROR);
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, UnComPress Error  Path =%s", listPath.c_str());
            return CP_USER_UNZIP_ERROR;
        }
        DeleteDir(QZ_WORK_DIR);
    }
    Send(UM_INSTALL_SUCCESS, 0, 0);
    LOG_PATCH_USER.Fail(__LINE__, "CP_USER_SUCCESS ");
    // The install package directory is removed after success is reported; a failure to remove it
    // is ignored.
    DeleteDir(m_strInstallPackageDir);
    return CP_USER_SUCCESS;
}
