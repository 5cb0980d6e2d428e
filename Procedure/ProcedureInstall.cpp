#include "Procedure/ProcedureInstall.h"

#include "Procedure/ProcedureMessages.h"
#include "Procedure/VersionFile.h"
#include "app/Log.h"
#include "common/FileDir.h"
#include "patch/QzPatchInfo.h"
#include "patch/QzPatchUser.h"
#include "patch/RelativePath.h"

#include <cstdio>

namespace {

constexpr const char* kSourceFile = "Procedure\\ProcedureInstall.cpp";

}  // namespace

int ProcedureInstall::Run() {
    WriteLog("Start Install Game Page!");
    CreateFileDir(m_strVersionLocal, true);
    if (!FetchFromBases(m_bases, [](const ServerBase& b) { return b.fileAddress; }, m_strVersionLocal)) {
        return INSTALL_FAIL_DOWN_VERSION;
    }
    std::string version;
    if (!ReadVersionFile(m_strVersionLocal, version)) return INSTALL_FAIL_READ_VERSION;
    SendToDialog(UM_LATEST_VERSION, TextParam(version), 0);
    SendToDialog(UM_CURRENT_VERSION, TextParam(version), 0);

    const std::string dir = m_strWorkDir + "\\InstallPage_" + version;
    char name[VERSION_FILE_LIMIT + 32];
    std::snprintf(name, sizeof name, INSTALL_INFO_NAME_FORMAT, version.c_str());
    const std::string info = dir + "\\" + name;
    // The version names local paths: one that would lead out of the work directory is
    // refused before anything is written there.
    if (!IsContainedRelativePath(info)) {
        WriteLog("FILE=%s,LINE=%d ,unsafe install version refused: %s", kSourceFile, __LINE__, version.c_str());
        return INSTALL_FAIL_READ_VERSION;
    }
    if (!CreateFileDir(info, true)) return INSTALL_FAIL_CREATE_DIR;
    std::array<std::string, 3> pageDirs;
    for (size_t k = 0; k < pageDirs.size(); ++k) pageDirs[k] = m_bases[k].directoryPrefix + version;
    if (!FetchFromBases(m_bases, [&](const ServerBase& b) { return b.directoryPrefix + version + "\\" + name; },
                        info)) {
        WriteLog("FILE=%s,LINE=%d ,DownloadFile", kSourceFile, __LINE__);
        return INSTALL_FAIL_DOWN_INI;
    }

    static constexpr PackagePassWords kWords = {
        UM_INSTALL_DOWNLOAD_TOTAL, UM_INSTALL_PACKAGE_COUNT,  UM_INSTALL_DOWNLOAD_DONE,
        UM_INSTALL_PACKAGE_INDEX,  INSTALL_FAIL_GET_FILESIZE, INSTALL_FAIL_ANALYSE_INFO,
        INSTALL_STOPPED,           INSTALL_FAIL_DOWN_PACKAGE, true,
    };
    if (int result = RunPackagePasses(kWords, info, dir, pageDirs); result != PACKAGES_READY) return result;

    QzPatchUser user(m_hDialogWnd);
    user.SetInstallFile(info, dir);
    const int result = user.InstallGamePage();
    WriteLog("PatchUser return: %d", result);
    if (result != CP_USER_SUCCESS) {
        WriteLog("FILE=%s,LINE=%d ,ret != CP_USER_SUCCESS", kSourceFile, __LINE__);
        return INSTALL_FAIL_UNZIP_PACKAGE;
    }
    DeleteDir(dir);
    return INSTALL_DONE;
}
