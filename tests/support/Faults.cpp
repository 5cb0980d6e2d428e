/*
 * Replaces entries of the platform's operation table with wrappers that fail a counted call,
 * refuse changes below one directory, or report a set free space. Each scope saves the current
 * table, fills file-level state that its plain-function wrappers read, installs a copy with only
 * its own entries replaced, and puts the saved table back when it ends. Each wrapper forwards to
 * the table found when its scope began, so scopes of different kinds can nest.
 */
#include "tests/support/Faults.h"

#include "tests/support/OpenFilePath.h"

#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace testsupport {
namespace {

// One fault at a time is active; its settings live here for the plain function pointers.
struct FaultState {
    FaultOp op = FaultOp::Write;
    int nth = 0;
    int errnoValue = 0;
    bool fromNthOn = false;
    std::atomic<int> calls{0};
    platform::SysOps real{};
    std::string spared;  // "/" and a file name whose writes pass untouched, or ""
};
FaultState g_fault;

// True when fd is open on the spared file.
bool Spared(int fd) {
    // With nothing spared, every descriptor counts. The leading "/" limits the suffix match to
    // whole file names: spared "/a.log" matches "/r/a.log" but not "/r/data.log".
    if (g_fault.spared.empty()) return false;
    const std::string path = OpenFilePath(fd);
    return path.size() >= g_fault.spared.size() &&
           path.compare(path.size() - g_fault.spared.size(), std::string::npos, g_fault.spared) == 0;
}

// The free space reported: before the fromQuery-th query, and from it on.
struct FreeSpaceState {
    std::atomic<uint64_t> before{uint64_t{1} << 40};
    std::atomic<uint64_t> bytes{uint64_t{1} << 40};
    std::atomic<int> fromQuery{1};
    std::atomic<int> queries{0};
};
FreeSpaceState g_space;

// The directory made unwritable, as an absolute path ending in "/", and the real operations.
std::string g_unwritable;
platform::SysOps g_unwritableReal{};

bool Unwritable(const char* path) {
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::current_path() / p;
    // The appended "/" makes the directory itself match as well as its contents: with g_unwritable
    // "/r/game/", "/r/game" becomes "/r/game/" and matches, while "/r/gamedata/x" becomes
    // "/r/gamedata/x/" and does not.
    const std::string normal = p.lexically_normal().string() + "/";
    if (normal.rfind(g_unwritable, 0) == 0) {
        errno = EACCES;
        return true;
    }
    return false;
}
int UnwritableOpen(const char* p, int f, mode_t m) {
    // Opens that only read pass through; any flag that could create, truncate or write counts as a
    // change.
    const bool writing = (f & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
    return writing && Unwritable(p) ? -1 : g_unwritableReal.open(p, f, m);
}
int UnwritableRename(const char* a, const char* b) {
    // A rename is refused when either its source or its target lies in the directory, so nothing
    // can be moved in or out.
    return Unwritable(a) || Unwritable(b) ? -1 : g_unwritableReal.rename(a, b);
}
int UnwritableUnlink(const char* p) { return Unwritable(p) ? -1 : g_unwritableReal.unlink(p); }
int UnwritableMkdir(const char* p, mode_t m) { return Unwritable(p) ? -1 : g_unwritableReal.mkdir(p, m); }
int UnwritableRmdir(const char* p) { return Unwritable(p) ? -1 : g_unwritableReal.rmdir(p); }
int UnwritableChmod(const char* p, mode_t m) { return Unwritable(p) ? -1 : g_unwritableReal.chmod(p, m); }

// True when this call of the faulted operation is to fail.
bool ShouldFail() {
    // Calls count from 1. With nth 3, calls 1 and 2 pass and call 3 fails; without fromNthOn call
    // 4 passes again, and with it every call from 3 on fails. errno is set only on a failing call.
    int call = g_fault.calls.fetch_add(1) + 1;
    bool fail = g_fault.fromNthOn ? call >= g_fault.nth : call == g_fault.nth;
    if (fail) errno = g_fault.errnoValue;
    return fail;
}

ssize_t FaultWrite(int fd, const void* buf, size_t n) {
    // Spared is checked first, so a spared write never reaches ShouldFail and is not counted.
    return !Spared(fd) && ShouldFail() ? -1 : g_fault.real.write(fd, buf, n);
}
ssize_t FaultPwrite(int fd, const void* buf, size_t n, off_t offset) {
    return !Spared(fd) && ShouldFail() ? -1 : g_fault.real.pwrite(fd, buf, n, offset);
}
int FaultRename(const char* a, const char* b) { return ShouldFail() ? -1 : g_fault.real.rename(a, b); }
int FaultUnlink(const char* p) { return ShouldFail() ? -1 : g_fault.real.unlink(p); }
int FaultOpen(const char* p, int f, mode_t m) { return ShouldFail() ? -1 : g_fault.real.open(p, f, m); }
int FaultFsync(int fd) { return ShouldFail() ? -1 : g_fault.real.fsync(fd); }
int FaultSpawn(const std::vector<std::string>& argv, const std::string& dir, pid_t* pid) {
    return ShouldFail() ? -1 : g_fault.real.spawn(argv, dir, pid);
}
int FaultCreateThread(void* (*fn)(void*), void* arg, uintptr_t* handle) {
    return ShouldFail() ? -1 : g_fault.real.createThread(fn, arg, handle);
}
// Like the real query, a path that does not exist fails it.
int FixedFreeSpace(const char* path, uint64_t* bytes) {
    struct stat st {};
    // The existence check comes before the count, so a failing query does not advance queries.
    // With fromQuery 3, queries 1 and 2 report before, and every later one reports bytes.
    if (::stat(path, &st) != 0) return -1;
    const int query = g_space.queries.fetch_add(1) + 1;
    *bytes = query >= g_space.fromQuery ? g_space.bytes.load() : g_space.before.load();
    return 0;
}

}  // namespace

ScopedFault::ScopedFault(FaultOp op, int nth, int errnoValue, bool failFromNthOn)
    : m_saved(platform::Ops()) {
    g_fault.op = op;
    g_fault.nth = nth;
    g_fault.errnoValue = errnoValue;
    g_fault.fromNthOn = failFromNthOn;
    g_fault.calls = 0;
    g_fault.spared.clear();
    // The wrappers forward to the table found here, which may hold another scope's wrappers.
    // Spared is cleared, so Spare only takes effect when called after construction.
    g_fault.real = m_saved;
    platform::SysOps ops = m_saved;
    switch (op) {
        case FaultOp::Write:
            ops.write = FaultWrite;
            ops.pwrite = FaultPwrite;
            break;
        case FaultOp::Rename: ops.rename = FaultRename; break;
        case FaultOp::Unlink: ops.unlink = FaultUnlink; break;
        case FaultOp::Open: ops.open = FaultOpen; break;
        case FaultOp::Fsync: ops.fsync = FaultFsync; break;
        case FaultOp::Spawn: ops.spawn = FaultSpawn; break;
        case FaultOp::CreateThread: ops.createThread = FaultCreateThread; break;
    }
    platform::ReplaceSysOps(ops);
}

// Restores the whole table saved at construction.
ScopedFault::~ScopedFault() { platform::ReplaceSysOps(m_saved); }

int ScopedFault::Calls() const { return g_fault.calls.load(); }

void ScopedFault::Spare(const std::string& fileName) { g_fault.spared = "/" + fileName; }

ScopedUnwritableDirectory::ScopedUnwritableDirectory(const std::string& dir) : m_saved(platform::Ops()) {
    g_unwritable = std::filesystem::absolute(dir).lexically_normal().string();
    // lexically_normal keeps a trailing separator given in dir, so "/" is added only when it is
    // absent, and the prefix ends in exactly one.
    if (g_unwritable.empty() || g_unwritable.back() != '/') g_unwritable += "/";
    g_unwritableReal = m_saved;
    platform::SysOps ops = m_saved;
    ops.open = UnwritableOpen;
    ops.rename = UnwritableRename;
    ops.unlink = UnwritableUnlink;
    ops.mkdir = UnwritableMkdir;
    ops.rmdir = UnwritableRmdir;
    ops.chmod = UnwritableChmod;
    platform::ReplaceSysOps(ops);
}

ScopedUnwritableDirectory::~ScopedUnwritableDirectory() { platform::ReplaceSysOps(m_saved); }

ScopedFreeSpace::ScopedFreeSpace(uint64_t bytes, int fromQuery)
    : m_saved(platform::Ops()),
      m_savedBytes(g_space.bytes),
      m_savedBefore(g_space.before),
      m_savedFrom(g_space.fromQuery) {
    // Before fromQuery the volume has what the enclosing scope gives it.
    g_space.before = m_saved.freeSpace == FixedFreeSpace ? m_savedBytes : uint64_t{1} << 40;
    g_space.bytes = bytes;
    g_space.fromQuery = fromQuery;
    g_space.queries = 0;
    platform::SysOps ops = m_saved;
    ops.freeSpace = FixedFreeSpace;
    platform::ReplaceSysOps(ops);
}

ScopedFreeSpace::~ScopedFreeSpace() {
    platform::ReplaceSysOps(m_saved);
    // The saved values are put back so that an enclosing scope again reports what it reported
    // before.
    g_space.bytes = m_savedBytes;
    g_space.before = m_savedBefore;
    g_space.fromQuery = m_savedFrom;
}

int ScopedFreeSpace::Queries() const { return g_space.queries.load(); }

}  // namespace testsupport
