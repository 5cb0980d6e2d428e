/*
 * Configures the game-client install. Init stores the shared handles, reads base 1 from the
 * settings file, gives bases 2 and 3 the fallback base, and fixes the local version file and work
 * directory. MakeBase derives the version-file address and the page-directory prefix.
 */
#include "Procedure/ProcedureGameInstall.h"

#include "common/Settings.h"
#include "common/LayoutNames.h"

void ProcedureGameInstall::Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                                platform::ManualResetEvent* stopEvent, ProcedureHost& host) {
    InitBase(dialogWindow, stopEvent, host);
    SetUrl(ReadSetting(SETTING_INSTALL_URL, settingsPath));
    const std::string fallback = FallbackBase();
    SetSecondUrl(fallback);
    SetThirdUrl(fallback);
    m_strVersionLocal = INSTALL_VERSION_LOCAL;
    m_strWorkDir = INSTALL_WORK_DIR;
}

ProcedureBase::ServerBase ProcedureGameInstall::MakeBase(const std::string& base) {
    return {base + INSTALL_VERSION_FILE, base + INSTALL_PAGE_DIR};
}
