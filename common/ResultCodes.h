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

// ---- Game install (ProcedureInstall::Run) ----

// ---- Patch applier (QzPatchUser) ----
