#pragma once
// Fault injection through the platform's operation table: a test states which operation
// fails, from which call on, and with which error; everything else behaves normally.

#include "platform/SysOps.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace testsupport {

enum class FaultOp { Write, Rename, Unlink, Open, Spawn, CreateThread, Fsync };

// Write covers writes at the file position and at an offset alike.
// While alive, the Nth call (1-based) of op and, with failFromNthOn, every later one fails
// with errnoValue. Calls() counts the calls seen so far.
class ScopedFault {
public:
    ScopedFault(FaultOp op, int nth, int errnoValue, bool failFromNthOn = false);
    ~ScopedFault();
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
    int Calls() const;
    // Writes to files named fileName (the log, which every thread writes to as it goes) are
    // neither counted nor failed, so the Nth write is the Nth of the work's own files,
    // whatever the threads' order. Call before the work starts.
    void Spare(const std::string& fileName);

private:
    platform::SysOps m_saved;
};

// While alive, the directory dir and everything below it cannot be changed, as when it is
// not writable: opening a file there for writing, creating, renaming, deleting or changing
// the mode of anything there fails with EACCES. Reading still works.
class ScopedUnwritableDirectory {
public:
    explicit ScopedUnwritableDirectory(const std::string& dir);
    ~ScopedUnwritableDirectory();
    ScopedUnwritableDirectory(const ScopedUnwritableDirectory&) = delete;
    ScopedUnwritableDirectory& operator=(const ScopedUnwritableDirectory&) = delete;

private:
    platform::SysOps m_saved;
};

// While alive, the free-space query reports the given byte count for every volume (a path
// that does not exist still fails it, as on a real volume): from the fromQuery-th query on
// (1-based), as a disk that fills up during a run; the queries before it report what the
// enclosing ScopedFreeSpace reported (1 TiB when there is none). Queries() counts the
// queries seen so far.
class ScopedFreeSpace {
public:
    explicit ScopedFreeSpace(uint64_t bytes, int fromQuery = 1);
    ~ScopedFreeSpace();
    ScopedFreeSpace(const ScopedFreeSpace&) = delete;
    ScopedFreeSpace& operator=(const ScopedFreeSpace&) = delete;
    int Queries() const;

private:
    platform::SysOps m_saved;
    uint64_t m_savedBytes;
    uint64_t m_savedBefore;
    int m_savedFrom;
};

}  // namespace testsupport
