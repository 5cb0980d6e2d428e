/*
 * Checks listed files by size and then CRC-32, and runs those checks on a worker pool up to
 * CHECK_AHEAD entries ahead of the caller. IsInOrder queues further checks, waits for the one
 * asked for, and checks inline instead when the entry was never queued or its path was replaced
 * through NoteReplaced.
 */
#include "Procedure/RepairFileCheck.h"

#include "common/NarrowPath.h"
#include "download/QzChecksum_CRC.h"
#include "platform/Files.h"

#include <algorithm>


bool IsRepairEntryInOrder(const RepairFileInfo& entry, const std::string& root) {
    const std::string local = root + entry.m_strFilePath;
    // Anything that is not a regular file gets size -1, which fails against any non-negative
    // listed size.
    const int64_t size = platform::IsRegularFile(local) ? platform::FileSize(local) : -1;
    if (size != entry.m_nFileSize) return false;
    if (size == 0) return true;
    std::string crc;
    return QzChecksum_CRC::Instance().DigestFileText(local, crc) && crc == entry.m_strCrc;
}

RepairCheckAhead::RepairCheckAhead(const RepairFileInfoVec& entries, const std::string& root,
                                   std::vector<bool> needsCheck)
    : m_entries(entries),
      m_root(root),
      m_needsCheck(std::move(needsCheck)),
      m_inOrder(entries.size(), 0),
      m_taskNumber(entries.size(), 0),
      m_queued(entries.size(), false) {
    // A needsCheck shorter than the list is padded with true, so the entries it does not cover are
    // checked.
    m_needsCheck.resize(entries.size(), true);
}

void RepairCheckAhead::QueueUpTo(size_t end) {
    end = std::min(end, m_entries.size());
    for (; m_queuedEnd < end; ++m_queuedEnd) {
        const size_t i = m_queuedEnd;
        if (!m_needsCheck[i]) continue;
        m_taskNumber[i] = m_pool.Submit([this, i] { m_inOrder[i] = IsRepairEntryInOrder(m_entries[i], m_root); });
        m_queued[i] = true;
    }
}

bool RepairCheckAhead::IsInOrder(size_t index) {
    QueueUpTo(index + 1 + CHECK_AHEAD);
    if (!m_queued[index]) return IsRepairEntryInOrder(m_entries[index], m_root);
    m_pool.WaitFor(m_taskNumber[index]);
    // A path already replaced in this run may have been checked before its new file landed, so its
    // answer is computed again.
    if (!m_replaced.empty() && m_replaced.count(SamePathKey(m_entries[index].m_strFilePath)) != 0) {
        return IsRepairEntryInOrder(m_entries[index], m_root);
    }
    return m_inOrder[index] != 0;
}

void RepairCheckAhead::NoteReplaced(size_t index) { m_replaced.insert(SamePathKey(m_entries[index].m_strFilePath)); }
