#include "patch/QzPatchUser.h"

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

int QzPatchUser::UpdatePatchFile() { return CP_USER_FILE_ERROR; }

int QzPatchUser::InstallGamePage() { return CP_USER_FILE_ERROR; }

int QzPatchUser::CheckPatchFile() { return CP_USER_FILE_ERROR; }

bool QzPatchUser::AnalysisFileNew(const PatchFileInfo&) { return false; }

bool QzPatchUser::AnalysisFileUpdate(const PatchFileInfo&) { return false; }
