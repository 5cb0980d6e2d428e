#pragma once
// The kinds of procedure the manager runs.

// Kinds of procedure (GetType). The number is the tag of every download a procedure makes,
// written to the log with it.
enum class ProcedureKind : int {
    PROCEDURE_SELF_PATCH = 1,
    PROCEDURE_GAME_REPAIR = 2,
    PROCEDURE_GAME_PATCH = 3,
    PROCEDURE_MARKED_REPAIR = 4,  // registry key only; its GetType is PROCEDURE_GAME_REPAIR
    PROCEDURE_GAME_INSTALL = 5,
};
using enum ProcedureKind;

// The number of kind as the log and the downloader's tag write it.
constexpr int KindNumber(ProcedureKind kind) { return static_cast<int>(kind); }
