#pragma once
// The result codes that travel between the subsystems, each family in one table: what a
// message box answers, what each procedure's Run returns (the procedure manager turns these
// into the dialog's final messages), and what the patch applier returns to the procedures.

// ---- Message boxes and modal dialogs ----
inline constexpr int IDOK = 1;      // confirmed
inline constexpr int IDCANCEL = 2;  // cancelled; also every close that the launcher makes

// ---- Repair and launcher self-update (ProcedureRepair::Run) ----
inline constexpr int REPAIR_STOPPED = 2;  // the stop event was set; no final message
inline constexpr int REPAIR_FAIL_DOWN_VERSION = 6;
inline constexpr int REPAIR_FAIL_READ_VERSION = 7;
inline constexpr int REPAIR_FAIL_DOWN_GAMEINFO = 8;
inline constexpr int REPAIR_FAIL_CMP_GAMEINFO = 9;
inline constexpr int REPAIR_FAIL_CREATE_DIR = 10;
inline constexpr int REPAIR_FAIL_DOWN_FILE = 11;
inline constexpr int REPAIR_FAIL_REPLACE_FILE = 12;
inline constexpr int REPAIR_FAIL_REPLACE_GAMEINFO = 13;
inline constexpr int REPAIR_NO_NEED = 14;
inline constexpr int REPAIR_SUCCESS = 15;

// ---- Game patch (ProcedureGamePatch::Run) ----
inline constexpr int GAME_PATCH_STOPPED = 2;  // the stop event was set; no final message
inline constexpr int GAME_PATCH_FAIL_CHECK_GAMEINFO = 8;
inline constexpr int GAME_PATCH_FAIL_CREATE_DIR = 9;
inline constexpr int GAME_PATCH_FAIL_DOWNLOAD = 10;  // the history, or a package with its MD5
inline constexpr int GAME_PATCH_FAIL_READ_HISTORY = 11;
inline constexpr int GAME_PATCH_FAIL_CLIENT_VERSION = 12;
inline constexpr int GAME_PATCH_FAIL_GAME_RUNNING = 13;
inline constexpr int GAME_PATCH_FAIL_DOWN_PATCH_FILE = 14;
inline constexpr int GAME_PATCH_FAIL_FILE_UPDATE = 15;
inline constexpr int GAME_PATCH_NO_NEED = 16;
inline constexpr int GAME_PATCH_DONE = 17;

// ---- Game install (ProcedureInstall::Run) ----
inline constexpr int INSTALL_STOPPED = 0;
inline constexpr int INSTALL_DONE = 1;
inline constexpr int INSTALL_FAIL_DOWN_VERSION = 2;
inline constexpr int INSTALL_FAIL_READ_VERSION = 3;
inline constexpr int INSTALL_FAIL_CREATE_DIR = 4;
inline constexpr int INSTALL_FAIL_DOWN_INI = 5;
inline constexpr int INSTALL_FAIL_GET_FILESIZE = 6;  // a package line unreadable in the size pass
inline constexpr int INSTALL_FAIL_ANALYSE_INFO = 7;  // ... in the package pass
inline constexpr int INSTALL_FAIL_DOWN_PACKAGE = 8;
inline constexpr int INSTALL_FAIL_UNZIP_PACKAGE = 9;

// ---- Patch applier (QzPatchUser) ----
