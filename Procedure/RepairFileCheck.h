#pragma once
// The repair's size-and-CRC check of one listed file, and the checks of a whole list run
// on every core ahead of the entry loop that reports them one by one.

#include "common/WorkerPool.h"
#include "patch/QzVersionRepairInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// True when root + entry path is a regular file of the listed size whose CRC-32 text equals
// the listed one byte for byte (a file of size 0 needs no CRC). A file that cannot be
// opened or read is not in order.
bool IsRepairEntryInOrder(const RepairFileInfo& entry, const std::string& root);

// Checks the entries of a sorted file list on a worker pool, a bounded number of entries
// ahead of the caller, which asks for the answers in list order. Only the checks run
// ahead; the caller keeps sending its messages and fetching what differs in its own order.
// Memory: one small answer per entry and one read block per pool thread.
class RepairCheckAhead {
public:
    // entries and root must outlive the object. needsCheck[i] false: entry i is never checked.
    RepairCheckAhead(const RepairFileInfoVec& entries, const std::string& root, std::vector<bool> needsCheck);
    // The destructor drops the checks not yet started and waits for the running ones.

    // Whether entry `index` (0-based, increasing from call to call) is in order. When the
    // caller replaced a file of the same path after the check could have run, the file is
    // checked again now.
    bool IsInOrder(size_t index);

    // The caller put a new file in place for entry `index`.
    void NoteReplaced(size_t index);

    // Entries checked at most this far ahead of the one asked for.
    static constexpr size_t CHECK_AHEAD = 64;

private:
    void QueueUpTo(size_t end);

    const RepairFileInfoVec& m_entries;
    const std::string& m_root;
    std::vector<bool> m_needsCheck;
    std::vector<uint8_t> m_inOrder;      // written by the check task, read after WaitFor
    std::vector<uint64_t> m_taskNumber;  // the pool's number of each queued check
    std::vector<bool> m_queued;
    size_t m_queuedEnd = 0;
    std::unordered_set<std::string> m_replaced;  // same-path keys of files replaced so far
    WorkerPool m_pool;  // last: its threads stop before the storage above goes
};
