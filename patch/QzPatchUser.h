#pragma once
// Brings one downloaded step onto the game client.
//
// An incremental patch (UpdatePatchFile): the patch description is checked against the
// installed version list and every package against its MD5; the packages are extracted into
// the working directory "TempUpdata\"; every file entry is turned into its finished file
// there (a whole file, or a delta applied to the installed file) and checked against its
// result MD5; only when every entry has passed are the finished files put into the client
// directory and the deleted files removed. Each file goes in by a temporary sibling and a
// rename, and the patch's own version list goes in last, so a crash at any moment leaves
// every client file whole and the installed list naming the old version until all files of
// the new one are there.
//
// A full install (InstallGamePage): the install packages are extracted into the game root
// ("..\"), the root version list of the packages last.
//
// Progress goes to the window as synchronous messages (Procedure/ProcedureMessages.h);
// text and record addresses in lParam are valid only during the send. One object serves one
// step: constructed, given its inputs, run once, destroyed. Runs on the procedure worker
// thread.

#include <cstdint>
#include <set>
#include <string>

#include "patch/QzPackageUnpacker.h"
#include "patch/QzPatchInfo.h"
#include "platform/DirectorySync.h"
#include "platform/Window.h"

// Results of UpdatePatchFile, CheckPatchFile and InstallGamePage; the log writes the number.
enum class QzPatchUserResult : int {
    CP_USER_SUCCESS = 0,
    CP_USER_VERSION_MISMATCH = 1,  // installed version is not the patch's old one
    CP_USER_FILE_ERROR = 2,        // a file-system step failed, a file is missing
    CP_USER_COPY_ERROR = 3,        // a finished file cannot be put into the client
    CP_USER_PATCHINFO_ERROR = 4,   // the patch description cannot be read, or names a path
                                   // outside the client
    CP_USER_NO_GAMEINFO = 5,       // the client has no version list
    CP_USER_MD5_MAKE_ERROR = 6,    // a package's MD5 cannot be computed
    CP_USER_MD5_MISMATCH = 7,      // a package's MD5 differs from its description
    CP_USER_UNZIP_ERROR = 8,       // a package archive cannot be extracted, or holds a member
                                   // path outside its destination
    CP_USER_ANALYSIS_ERROR = 9,    // installed list unreadable, or an entry failed
};
using enum QzPatchUserResult;

class QzPatchUser {
public:
    // window receives the progress messages; the null handle sends none.
    explicit QzPatchUser(platform::WindowHandle window);
    virtual ~QzPatchUser();
    QzPatchUser(const QzPatchUser&) = delete;
    QzPatchUser& operator=(const QzPatchUser&) = delete;

    // The patch description's file name and the directory holding it and the packages.
    void SetPatchFile(const std::string& patchInfoName, const std::string& patchDir);
    // The install description's path and the directory holding the install packages.
    void SetInstallFile(const std::string& installInfoPath, const std::string& installPackageDir);

    // The whole patch: clean, check, extraction, analysis, copy, clean-up. Returns a
    // CP_USER_ result; on failure sends UM_PATCH_ERROR with it first. On success the
    // working directory and the patch directory are gone.
    QzPatchUserResult UpdatePatchFile();

    // The whole install: extracts every package of the install description into the game
    // root, each member by a temporary sibling and a rename, the root version list last.
    // Returns CP_USER_SUCCESS, CP_USER_FILE_ERROR (a package missing) or CP_USER_UNZIP_ERROR
    // (a package cannot be extracted; a member path that is absolute or climbs out refuses
    // the install before anything is written). On success the package directory is gone.
    QzPatchUserResult InstallGamePage();

    // Reads the patch description (through a working copy), compares its old version with
    // the installed list's and checks every package's MD5; takes over the versions and the
    // packages. Refuses (CP_USER_PATCHINFO_ERROR) a description with an entry path that is
    // absolute or climbs out of the client directory.
    QzPatchUserResult CheckPatchFile();

    // Turns the extracted member of an add entry into its finished file in the working
    // directory and checks its result MD5.
    bool AnalysisFileNew(const PatchFileInfo& entry);
    // The same for an update entry: a delta member is applied to the installed file (whose
    // MD5 must be the entry's source MD5), a whole-file member is taken as it is. An
    // installed file that already has the result MD5 (put there by an earlier, interrupted
    // run) passes without the delta.
    bool AnalysisFileUpdate(const PatchFileInfo& entry);

    // The versions the description named (after CheckPatchFile).
    const std::string& GetOldVersion() const { return m_strOldVersion; }
    const std::string& GetNewVersion() const { return m_strNewVersion; }

    // The game client's root; set by the patch procedure before UpdatePatchFile.
    std::string m_strClientDir;

private:
    // The phases of UpdatePatchFile; each returns CP_USER_SUCCESS or its failure.
    QzPatchUserResult CleanWorkDir();
    void CountEntries();
    QzPatchUserResult ExtractPackages();
    // The path of the first package present in dir that has a member landing outside the
    // directory it is extracted into, or empty: checked for every package before the first
    // is extracted.
    std::string FirstUnsafePackage(const std::string& dir) const;
    QzPatchUserResult AnalyseEntries();
    QzPatchUserResult CopyEntries();
    QzPatchUserResult CopyEntry(const PatchFileInfo& entry);
    QzPatchUserResult FinishPatch();
    // Undoes the LZMA layer of the extracted member in place and copies it to work without
    // its tags, setting the delta flag.
    bool PeelMember(const PatchFileInfo& entry, const std::string& member, const std::string& work);

    // Sends a message to the window when there is one.
    void Send(uint32_t message, uint64_t wParam, int64_t lParam);
    // A failure message whose lParam carries the result's number.
    void Send(uint32_t message, uint64_t wParam, QzPatchUserResult result) {
        Send(message, wParam, static_cast<int64_t>(result));
    }
    // The progress pair of one package or entry: its name, then its step number.
    void SendStep(const std::string& name, int step);
    // The client path of an entry path.
    std::string ClientPath(const std::string& path) const;

    platform::WindowHandle m_hWnd;
    std::string m_strPatchInfoName;
    std::string m_strPatchDir;
    std::string m_strOldVersion;
    std::string m_strNewVersion;
    // Peels the member layers; holds the delta flag m_bUserXdel of the member last analysed.
    QzPackageUnpacker m_unpacker;
    PatchPackageInfoVec m_vecPackageInfo;
    int m_nFileCount = 0;
    int m_nAddCount = 0;
    int m_nUpdateCount = 0;
    int m_nDeleteCount = 0;
    // The step number last sent in the current phase.
    int m_nStep = 0;
    // Same-file keys (common/NarrowPath.h) of update entries whose installed file already is
    // the finished file.
    std::set<std::string> m_setInPlace;
    // Same-file keys of entries whose finished file was moved into the client in this copy phase.
    std::set<std::string> m_setMoved;
    // The same-file keys of the paths the patch adds or updates.
    std::set<std::string> m_setWritten;
    // The client directories whose entries the copy phase changed, flushed before the list.
    platform::DirectorySyncSet m_dirsChanged;
    std::string m_strInstallInfoPath;
    std::string m_strInstallPackageDir;
};
