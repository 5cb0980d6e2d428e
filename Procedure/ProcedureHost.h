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
// The largest file a fetch of release metadata may bring (DownloadFile's maxBytes): version
// file lists, patch and install descriptions and the patch history. 512 MiB, room for a list
// of 1,000,000 files whose every entry has a path of 260 characters (about 340 bytes an entry
// with its key, digests, size and flag). The transfer stops at the bound and what arrived is
// removed, so a hostile or broken server cannot fill the disk with a file that must be small.
inline constexpr int64_t FETCH_METADATA_MAX_BYTES = int64_t{512} << 20;

class ProcedureHost {
public:
    virtual ~ProcedureHost() = default;

    // The file download step: fetches url to localPath (free-space test, address encoding,
    // two series of three attempts); true when the file is complete. tag names the caller
    // in the log lines (the number of the procedure's kind, KindNumber). expectedSize is the
    // size the caller's list gives the file: a longer body is cut off and fails the attempt,
    // and a download cut short is kept under the address and this size and resumed by the
    // next try. With DOWNLOAD_SIZE_UNKNOWN the bound is the free space of the volume.
    virtual bool DownloadFile(const std::string& url, const std::string& localPath, int tag,
                              int64_t expectedSize = DOWNLOAD_SIZE_UNKNOWN) = 0;
    // The download step for release metadata (version files, lists, the patch history,
    // descriptions): with a release key built in, the file's signature is fetched from url +
    // ".sig" and checked for publishedPath (the path below the base) before anything reads
    // the file; a refused file is deleted and the download fails, with its log line. maxBytes
    // bounds the file as for DownloadFile; its signature is bounded by its own size.
    virtual bool DownloadReleaseFile(const std::string& url, const std::string& localPath, int tag,
                                     const std::string& publishedPath, int64_t maxBytes) = 0;
    // The first running process whose executable name begins with the bytes of name.
    virtual std::optional<platform::Process> FindProcessByName(const std::string& name) = 0;
    // Shows a message box owned by the dialog and waits for the answer (IDOK or IDCANCEL).
    virtual int ShowMessageBox(std::u16string_view text, std::u16string_view caption) = 0;
    // The calling procedure downloads nothing more in this run. From then on the dialog may
    // start the next procedure from its reaction to a message of this one (the install's
    // success comes from the applier, before the install's final message).
    virtual void EndOfDownloads() = 0;
};
