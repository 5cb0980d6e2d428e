#pragma once
// Making changes to a directory's entries (names created, renamed or removed in it) survive a
// power cut. A file's data is flushed before it is renamed into place; the rename itself lives
// in the directory, and until the directory is flushed a power cut can lose it while a later,
// flushed rename elsewhere survives. Paths as everywhere in the platform layer (backslashes
// allowed, relative to the current directory).

#include <set>
#include <string>

namespace platform {

// Flushes the entries of directory dir to disk; false when it cannot be opened or flushed.
bool SyncDirectory(const std::string& dir);

// The directories whose entries one phase of work changed, flushed together before the step
// that must not overtake them (the version list that names the new files).
class DirectorySyncSet {
public:
    // Notes the directory holding file, whose entry was created, replaced or removed.
    void NoteFile(const std::string& file);
    // Flushes every noted directory once and forgets them; false when any flush failed (all
    // are still tried).
    bool SyncAll();

private:
    std::set<std::string> m_dirs;  // in the system's form
};

}  // namespace platform
