// Processes through the system's process handles: starts go through the SysOps spawn entry
// (CreateProcessW), the running processes come from a Toolhelp snapshot, the shell's open
// action is ShellExecuteExW. A Process keeps the system's handle in m_pidfd: Windows
// handles are significant in their low 32 bits (HandleToLong / LongToHandle).

#include "platform/Process.h"

#include "platform/Files.h"
#include "platform/SysOps.h"
#include "platform/win32/StartedProcesses.h"
#include "platform/win32/WinPath.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

namespace platform {
namespace {

using win32::NarrowName;
using win32::WidePath;

// A negative stored value means no handle is held; any other value is turned back into the handle
// that Store took it from.
HANDLE AsHandle(int stored) { return stored < 0 ? nullptr : LongToHandle(stored); }

// A null handle is stored as -1, so the rest of the class tests m_pidfd >= 0 to see whether it
// holds a handle.
int Store(HANDLE handle) { return handle == nullptr ? -1 : static_cast<int>(HandleToLong(handle)); }

bool IsUrl(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("www.", 0) == 0 ||
           target.rfind("mailto:", 0) == 0;
}

// SYNCHRONIZE serves WaitForSingleObject, the limited query right serves GetExitCodeProcess, and
// PROCESS_TERMINATE serves TerminateProcess.
constexpr DWORD kProcessRights = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;

// The volume and file index of a file, which name it whatever path leads to it.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 with backup semantics opens directories as well as files without asking to read
    // them, and all share modes let a running program's image be opened.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return ok;
}

}  // namespace

bool Process::Open(pid_t pid) {
    // Close comes first, so a handle from an earlier process is released and every flag is reset
    // even when the open fails.
    Close();
    if (pid <= 0) return false;
    HANDLE process = OpenProcess(kProcessRights, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        win32::FailWithLastError();
        return false;
    }
    m_pid = pid;
    m_pidfd = Store(process);
    // Only children report exit codes: Wait reads the code only when m_child is set.
    m_child = false;
    return true;
}

void Process::Close() {
    if (m_pidfd >= 0) CloseHandle(AsHandle(m_pidfd));
    m_pidfd = -1;
    m_pid = 0;
    m_child = m_ended = m_haveCode = m_terminated = false;
    m_exitCode = m_terminateCode = 0;
}

void Process::AdoptChild(pid_t pid) {
    Close();
    // The handle kept when this program started the process is taken first. If neither source
    // gives one, m_pidfd stays -1 and Wait reports the process ended at once.
    HANDLE process = win32::TakeStartedProcess(static_cast<DWORD>(pid));
    if (process == nullptr) process = OpenProcess(kProcessRights, FALSE, static_cast<DWORD>(pid));
    m_pid = pid;
    m_child = true;
    m_pidfd = Store(process);
}

// True once the process has ended, false only on a timeout; for example, Wait(0) on a running
// process returns false at once.
bool Process::Wait(uint32_t timeoutMs) {
    if (m_pid <= 0 || m_ended) return true;
    if (m_pidfd < 0) {
        m_ended = true;
        return true;
    }
    const DWORD wait = timeoutMs == kWaitForever ? INFINITE : timeoutMs;
    if (WaitForSingleObject(AsHandle(m_pidfd), wait) == WAIT_TIMEOUT) return false;
    m_ended = true;
    DWORD code = 0;
    if (m_child && GetExitCodeProcess(AsHandle(m_pidfd), &code)) {
        m_haveCode = true;
        // When this object terminated the process, the code given to Terminate is reported in
        // place of the one the system gives.
        m_exitCode = m_terminated ? m_terminateCode : code;
    }
    return true;
}

bool Process::ExitCode(uint32_t& code) {
    // Wait(0) only polls, so this never blocks: false while the process runs or when no code was
    // obtained.
    if (m_pid <= 0 || !Wait(0) || !m_haveCode) return false;
    code = m_exitCode;
    return true;
}

bool Process::Terminate(uint32_t exitCode) {
    if (m_pid <= 0 || m_ended || m_pidfd < 0) return false;
    if (!TerminateProcess(AsHandle(m_pidfd), exitCode)) {
        win32::FailWithLastError();
        return false;
    }
    // The flags are set only after the system accepted the termination.
    m_terminated = true;
    m_terminateCode = exitCode;
    return true;
}

// The program is found relative to our current directory, not the child's: the spawn entry
// makes its path full before the working directory applies.
bool StartProcess(const std::string& commandLine, const std::string& workDir, Process& process) {
    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty()) {
        errno = EINVAL;
        return false;
    }
    pid_t pid = 0;
    if (Ops().spawn(argv, workDir, &pid) != 0) return false;
    process.AdoptChild(pid);
    return true;
}

bool SnapshotProcesses(std::vector<ProcessEntry>& entries) {
    entries.clear();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Process id 0 and entries with no image name are left out; the rest are sorted by pid.
        if (entry.th32ProcessID == 0 || entry.szExeFile[0] == L'\0') continue;
        entries.push_back(ProcessEntry{static_cast<pid_t>(entry.th32ProcessID), NarrowName(entry.szExeFile)});
    }
    CloseHandle(snapshot);
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return true;
}

bool IsRunningImage(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION target{};
    // Files are matched by volume and file index, so another path to the same file still matches;
    // processes that cannot be opened are skipped.
    if (!FileIdentity(WidePath(path), target)) return false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = static_cast<DWORD>(std::size(image));
        BY_HANDLE_FILE_INFORMATION info{};
        if (QueryFullProcessImageNameW(process, 0, image, &size) && FileIdentity(image, info)) {
            found = info.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
                    info.nFileIndexHigh == target.nFileIndexHigh && info.nFileIndexLow == target.nFileIndexLow;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

std::string FindInPath(const std::string& name) {
    wchar_t found[MAX_PATH * 4];
    const DWORD n = SearchPathW(nullptr, WidePath(name).c_str(), nullptr,
                                static_cast<DWORD>(std::size(found)), found, nullptr);
    // A result as large as the buffer means the path did not fit; that case and not found both
    // give an empty string.
    if (n == 0 || n >= std::size(found)) return {};
    return NarrowName(std::wstring(found, n));
}

// A program file runs directly through the spawn entry (so tests can make it fail); a URL
// or a document goes to the shell's open action.
bool ShellOpen(const std::string& target, Process* started) {
    if (target.empty()) return false;
    DWORD binaryType = 0;
    // The URL test comes first so a URL is never probed as a file; GetBinaryTypeW succeeds only
    // for executables.
    if (!IsUrl(target) && IsRegularFile(target) && GetBinaryTypeW(WidePath(target).c_str(), &binaryType)) {
        pid_t pid = 0;
        if (Ops().spawn({target}, std::string(), &pid) != 0) return false;
        Process child;
        child.AdoptChild(pid);
        // With no started, the child and its handle are dropped here.
        if (started) *started = std::move(child);
        return true;
    }
    const std::wstring file = win32::WideText(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        win32::FailWithLastError();
        return false;
    }
    // The shell may hand the target to a program already running: then there is no process.
    if (info.hProcess != nullptr) {
        const DWORD pid = GetProcessId(info.hProcess);
        // The handle is kept under its pid so that AdoptChild takes it over.
        win32::KeepStartedProcess(pid, info.hProcess);
        Process child;
        child.AdoptChild(static_cast<pid_t>(pid));
        if (started) *started = std::move(child);
    }
    return true;
}

}  // namespace platform
