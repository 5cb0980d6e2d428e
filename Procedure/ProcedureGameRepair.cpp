/*
 * Hands ProcedureRepair one static configuration for the game client: its version file and
 * directory, the base-1 setting, the local version and list paths, the download directory and the
 * client root. InitRepair does the rest.
 */
#include "Procedure/ProcedureGameRepair.h"

void ProcedureGameRepair::Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                               platform::ManualResetEvent* stopEvent, ProcedureHost& host) {
    static const Configuration kConfig = {
        {GAME_VERSION_FILE, GAME_VERSION_DIR},
        SETTING_GAME_URL,  // no key: empty base 1 until the manager sets one
        GAME_REPAIR_VERSION_LOCAL,
        GAME_REPAIR_LIST_LOCAL,
        GAME_REPAIR_DOWNLOAD_DIR,
        CLIENT_ROOT,
    };
    InitRepair(dialogWindow, settingsPath, stopEvent, host, kConfig);
}
