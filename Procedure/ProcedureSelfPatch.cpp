/*
 * Sets up the launcher's self-update as a repair by handing one fixed set of addresses, work paths
 * and root to InitRepair.
 */
#include "Procedure/ProcedureSelfPatch.h"

void ProcedureSelfPatch::Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                              platform::ManualResetEvent* stopEvent, ProcedureHost& host) {
    // Static, so the configuration and the setting key it refers to outlive every call.
    static const Configuration kConfig = {
        {LAUNCHER_VERSION_FILE, LAUNCHER_VERSION_DIR},
        SETTING_LAUNCHER_URL,  // no key: the built-in base
        LAUNCHER_VERSION_LOCAL,
        LAUNCHER_LIST_LOCAL,
        LAUNCHER_DOWNLOAD_DIR,
        LAUNCHER_ROOT,
    };
    InitRepair(dialogWindow, settingsPath, stopEvent, host, kConfig);
}
