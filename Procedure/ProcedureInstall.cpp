/*
 * Installs the game page. Run fetches the version file from the first base that serves it and
 * reads the version. From that version it derives the page directory and the description name,
 * then fetches the description. RunPackagePasses brings every package into the page directory. Run
 * then tells the host that downloading is over and has the applier unpack the page. Each failing
 * step returns its own result code; the page directory is deleted only after a successful unpack.
 */
#include "Procedure/ProcedureInstall.h"

#include "common/ProcedureMessages.h"
#include "Procedure/VersionFile.h"
#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/FileDir.h"
#include "common/LayoutNames.h"
#include "patch/QzPatchUser.h"
#include "patch/RelativePath.h"

int ProcedureInstall::Run() {
    WriteLog("Start Install Game Page!");
    CreateFileDir(m_strVersionLocal, true);
    if (!FetchReleaseFromBases(m_bases, [](const ServerBase& b) { return b.fileAddress; }, m_strVersionLocal,
                               INSTALL_VERSION_FILE)) {
        return INSTALL_FAIL_DOWN_VERSION;
    }
    std::string version;
    if (!ReadVersionFile(m_strVersionLocal, version)) {
        LOG_PROCEDURE_INSTALL.Fail(__LINE__, "version file %s unreadable or too long", m_strVersionLocal.c_str());
        return INSTALL_FAIL_READ_VERSION;
    }
    const std::string dir = m_strWorkDir + "\\" + INSTALL_PAGE_PREFIX + version;
    const std::string name = InstallInfoName(version);
    const std::string info = dir + "\\" + name;
    // The version names local paths: one that would lead out of the work directory is
    // refused before anything is written there (or deleted, after a success).
    if (!IsContainedRelativePath(info)) {
        LOG_PROCEDURE_INSTALL.Fail(__LINE__, "unsafe install version refused: %s", version.c_str());
        return INSTALL_FAIL_READ_VERSION;
    }
    SendToDialog(UM_LATEST_VERSION, TextParam(version), 0);
    SendToDialog(UM_CURRENT_VERSION, TextParam(version), 0);
    // true treats info as a file path, as for the version file above, so the directory that gets
    // made is the page directory holding it.
    if (!CreateFileDir(info, true)) {
        LOG_PROCEDURE_INSTALL.Fail(__LINE__, "CreateFileDir error  Path =%s", info.c_str());
        return INSTALL_FAIL_CREATE_DIR;
    }
    std::array<std::string, 3> pageDirs;
    // pageDirs holds each base's page directory address, to which RunPackagePasses appends package
    // names; the description is fetched from the same prefix plus the version and its name.
    for (size_t k = 0; k < pageDirs.size(); ++k) pageDirs[k] = m_bases[k].directoryPrefix + version;
    if (!FetchReleaseFromBases(m_bases, [&](const ServerBase& b) { return b.directoryPrefix + version + "\\" + name; },
                               info, std::string(INSTALL_PAGE_DIR) + version + "\\" + name)) {
        LOG_PROCEDURE_INSTALL.Fail(__LINE__, "DownloadFile");
        return INSTALL_FAIL_DOWN_INI;
    }

    static constexpr PackagePassWords kWords = {
        .totalMessage = UM_INSTALL_DOWNLOAD_TOTAL,
        .countMessage = UM_INSTALL_PACKAGE_COUNT,
        .doneMessage = UM_INSTALL_DOWNLOAD_DONE,
        .indexMessage = UM_INSTALL_PACKAGE_INDEX,
        .sizePassFailure = INSTALL_FAIL_GET_FILESIZE,
        .packagePassFailure = INSTALL_FAIL_ANALYSE_INFO,
        .stopped = INSTALL_STOPPED,
        .fetchFailure = INSTALL_FAIL_DOWN_PACKAGE,
        .announceFetch = true,
        .log = LOG_PROCEDURE_INSTALL,
    };
    if (int result = RunPackagePasses(kWords, info, dir, pageDirs); result != PACKAGES_READY) return result;
    // Only the unpacking is left; its success message may start the game patch at once.
    Host().EndOfDownloads();

    QzPatchUser user(m_hDialogWnd);
    user.SetInstallFile(info, dir);
    const int result = user.InstallGamePage();
    WriteLog("PatchUser return: %d", result);
    if (result != CP_USER_SUCCESS) {
        LOG_PROCEDURE_INSTALL.Fail(__LINE__, "ret != CP_USER_SUCCESS");
        return INSTALL_FAIL_UNZIP_PACKAGE;
    }
    // The page directory goes only after a successful unpack; after any failure it stays, and a
    // rerun skips the packages already present with their MD5.
    DeleteDir(dir);
    return INSTALL_DONE;
}
