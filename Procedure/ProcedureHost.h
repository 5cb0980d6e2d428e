#pragma once
// What a running procedure asks of the procedure manager that owns it: the file download
// step, the running-game lookup and message boxes owned by the dialog. The manager hands
// itself to every procedure at Init; procedures reach it through nothing else.

#include "platform/Process.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The expected size of a file whose size no list gives.
inline constexpr int64_t DOWNLOAD_SIZE_UNKNOWN = -1;

class ProcedureHost {
public:
    virtual ~ProcedureHost() = default;

    // The file download step: fetches url to localPath (free-space test, address encoding,
    // two series of three attempts); true when the file is complete. tag names the caller
    // in the log lines (the number of the procedure's kind, KindNumber). A body larger than expectedBytes (the size
    // the caller's list gives the file) is refused; with DOWNLOAD_SIZE_UNKNOWN the bound is
    // the free space of the volume.
    virtual bool DownloadFile(const std::string& url, const std::string& localPath, int tag,
                              int64_t expectedBytes) = 0;
    // The download step for release metadata (version files, lists, the patch history,
    // descriptions): with a release key built in, the file's signature is fetched from url +
    // ".sig" and checked for publishedPath (the path below the base) before anything reads
    // the file; a refused file is deleted and the download fails, with its log line.
    virtual bool DownloadReleaseFile(const std::string& url, const std::string& localPath, int tag,
                                     const std::string& publishedPath) = 0;
    // The first running process whose executable name begins with the bytes of name.
    virtual std::optional<platform::Process> FindProcessByName(const std::string& name) = 0;
    // Shows a message box owned by the dialog and waits for the answer (IDOK or IDCANCEL).
    virtual int ShowMessageBox(std::u16string_view text, std::u16string_view caption) = 0;
    // The calling procedure downloads nothing more in this run. From then on the dialog may
    // start the next procedure from its reaction to a message of this one (the install's
    // success comes from the applier, before the install's final message).
    virtual void EndOfDownloads() = 0;
};
