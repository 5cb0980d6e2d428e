#pragma once
// Failure lines of the log. Every failure line names the source unit that wrote it and the
// line of the statement, in one of the two prefixes the log has always used:
//   "FILE=<unit>,LINE=<line> ,<message>"   (Fail)
//   "FILE =<unit>, Line =<line>,<message>" (FailSpaced)
// Each unit writes through its own LogUnit below, so the name is fixed in one place and
// never depends on where the program was built.

class LogUnit {
public:
    explicit constexpr LogUnit(const char* name) : m_name(name) {}

    const char* Name() const { return m_name; }

    // Writes "FILE=<unit>,LINE=<line> ," followed by the formatted message.
    void Fail(int line, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Writes "FILE =<unit>, Line =<line>," followed by the formatted message.
    void FailSpaced(int line, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    const char* m_name;
};

// The source units that write failure lines, each under its fixed name.
inline constexpr LogUnit LOG_PROCEDURE_MANAGER{"Procedure\\ProcedureManager"};
inline constexpr LogUnit LOG_PROCEDURE_REPAIR{"Procedure\\ProcedureRepair"};
inline constexpr LogUnit LOG_PROCEDURE_GAME_PATCH{"Procedure\\ProcedureGamePatch"};
inline constexpr LogUnit LOG_PROCEDURE_INSTALL{"Procedure\\ProcedureInstall"};
inline constexpr LogUnit LOG_RELEASE_GATE{"Procedure\\ReleaseGate"};
inline constexpr LogUnit LOG_PATCH_USER{"QzPatchUser"};  // the applier and package unpacking
inline constexpr LogUnit LOG_PATCHER_XDELTA{"QzPatcher_xdelta"};
inline constexpr LogUnit LOG_UNCYPT_WORK_COPY{"patch\\UnCyptWorkCopy"};
inline constexpr LogUnit LOG_AUTO_DOWNLOAD_CURL{"AutoDownload_Curl"};
inline constexpr LogUnit LOG_BI_REPORT{"telemetry\\BiReport"};
inline constexpr LogUnit LOG_BI_UPLOAD{"telemetry\\BiUpload"};
inline constexpr LogUnit LOG_DIALOG{"DAVureruvoDlg"};  // the main dialog and the game start
inline constexpr LogUnit LOG_SKINNED_LOOK{"ui\\SkinnedLook"};
