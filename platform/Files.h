#pragma once
// Files and directories. Every path is given as the system writes it: code page 936 text,
// backslashes allowed, letter case of no account (platform/PathResolve.h). Each function
// turns it into the name on disk before it reaches the operating system. Relative paths are
// relative to the current directory. All operations go through the SysOps table.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The name on disk of a path of the system (platform/PathResolve.h): the only place paths
// are converted.
std::string NativePath(const std::string& path);

// True for an existing file or directory.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// Size in bytes; -1 when the file does not exist or cannot be examined.
int64_t FileSize(const std::string& path);

// The read-only attribute is the absence of the owner's write bit.
bool IsReadOnly(const std::string& path);
bool SetReadOnly(const std::string& path, bool readOnly);
// Clears the read-only attribute (the "normal" attributes); false when the path is missing.
bool SetNormalAttributes(const std::string& path);

// Deletes a file. Like the system it stands in for, a read-only file is not deleted.
bool RemoveFile(const std::string& path);
// Renames a file or directory; fails when the destination exists.
bool RenameFile(const std::string& from, const std::string& to);
// Renames a file over an existing destination (atomic on one volume).
bool RenameReplacing(const std::string& from, const std::string& to);
// Copies a file. With failIfExists false an existing destination is overwritten (it must not
// be read-only). The copy keeps the source's permission bits.
bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists);

// Gives file, a finished file about to be renamed to destination, the permission bits it is
// installed with: those of the file it replaces when destination exists (writable for its
// owner, as the replace clears a read-only attribute), else 0755 when its content is a
// program (ELF magic or a "#!" line at the start) and 0644 otherwise. Every way of putting a
// file in place uses it, so an updated program still starts. An empty destination stands for
// a new file.
bool SetInstalledMode(const std::string& file, const std::string& destination);

// True when the system can name path at all: the whole path and each of its components
// within the system's limits. A longer one fails every operation.
bool PathFitsLimits(const std::string& path);

// One directory level; true when it exists afterwards as a directory.
bool MakeDirectory(const std::string& path);
// Removes an empty directory.
bool RemoveEmptyDirectory(const std::string& path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;
};
// The entries of a directory without "." and "..", names as narrow text; false when it
// cannot be read.
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries);

// True when a new file can be made in directory dir: a probe file is created there and
// removed again.
bool CanWriteDirectory(const std::string& dir);

// Free bytes for the caller on the volume holding path; false when path does not exist.
bool FreeSpace(const std::string& path, uint64_t& bytes);

// The temporary directory ($TMPDIR, else /tmp) with a trailing "/".
std::string TempDirectory();

// Makes a new directory of a unique name beginning with prefix in the temporary directory,
// readable and writable by the user alone (0700); its path, with a trailing "/", goes to
// path. Another user cannot have made it or put anything in it.
bool MakePrivateTempDirectory(const std::string& prefix, std::string& path);

// Whole-file helpers. ReadWholeFile refuses files larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& data, uint64_t maxBytes = UINT64_MAX);
bool WriteWholeFile(const std::string& path, const std::string& data);

// An open file descriptor, closed on destruction.
class File {
public:
    // ReadWriteTruncate: like WriteTruncate, and the file can be read back as well.
    // CreateNew makes a file that did not exist (mode 0600) and never follows a symbolic link.
    enum class Mode { Read, WriteTruncate, Append, CreateNew, ReadWriteTruncate };
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return m_fd >= 0; }
    // Reads up to n bytes; returns the count, 0 at the end, -1 on error.
    int64_t Read(void* buf, size_t n);
    // Writes all n bytes; false on any error.
    bool Write(const void* buf, size_t n);
    // Reads up to n bytes at offset, leaving the file position alone; the count, 0 at the
    // end, -1 on error. Threads may read one file at different offsets at the same time.
    int64_t ReadAt(void* buf, size_t n, uint64_t offset);
    // Writes all n bytes at offset, leaving the file position alone; false on any error.
    // Threads may write different ranges of one file at the same time.
    bool WriteAt(const void* buf, size_t n, uint64_t offset);
    // Cuts or extends the file to length bytes.
    bool Truncate(uint64_t length);
    bool Sync();
    bool Close();
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace platform
