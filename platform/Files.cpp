/*
 * Implements the system side of the platform file layer. A path given to these functions is turned
 * into its system form by NativePath and acted on mostly through the Ops() call table. Stat-based
 * queries share StatPath, which follows links, while removal and copy decisions look at the name
 * itself with lstat. Creation uses O_CREAT, O_EXCL and O_NOFOLLOW, so nothing is written through a
 * link standing at the name. File::Open here pairs with the reading, writing and closing in
 * FileData.cpp.
 */
#include "platform/Files.h"

#include "platform/FileBytes.h"
#include "platform/PathResolve.h"
#include "platform/SysOps.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string NativePath(const std::string& path) { return ResolvedPath(path); }

namespace {

bool StatPath(const std::string& path, struct stat& st) {
    return Ops().stat(NativePath(path).c_str(), &st) == 0;
}

}  // namespace

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && StatPath(path, st);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (!StatPath(path, st) || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    struct stat st {};
    if (!StatPath(path, st)) return false;
    // Keeps only the permission and special bits. Making a file read-only clears all three write
    // bits, while making it writable adds back the owner's only: 0664 becomes 0444, and 0444
    // becomes 0644.
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return Ops().chmod(NativePath(path).c_str(), mode) == 0;
}

bool SetNormalAttributes(const std::string& path) { return SetReadOnly(path, false); }

bool RemoveFile(const std::string& path) {
    // The name itself is removed: a symbolic link (even one pointing nowhere, or at a
    // directory) goes, and what it points at stays.
    struct stat st {};
    if (Ops().lstat(NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // A regular file without the owner write bit is refused with EACCES, matching IsReadOnly,
    // since unlink itself does not look at the file's own mode.
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        return false;
    }
    return Ops().unlink(NativePath(path).c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    // Unlike RenameReplacing, this refuses when from is missing or when anything already stands at
    // to.
    if (!PathExists(from) || PathExists(to)) return false;
    return Ops().rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    return Ops().rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) {
    struct stat st {};
    if (!StatPath(from, st) || S_ISDIR(st.st_mode)) return false;
    // What stands at the destination's own name decides, not what a link there points at.
    struct stat existing {};
    if (Ops().lstat(NativePath(to).c_str(), &existing) == 0) {
        // A directory or a read-only regular file at the destination stops the copy. A link or
        // other entry there is replaced, because CopyFileBytes creates the file fresh.
        const bool readOnly = S_ISREG(existing.st_mode) && (existing.st_mode & S_IWUSR) == 0;
        if (failIfExists || S_ISDIR(existing.st_mode) || readOnly) return false;
    }
    if (!CopyFileBytes(from, to)) return false;
    // The copy takes the source's permission bits once its bytes are written. A failed chmod fails
    // the whole copy even though the bytes are in place.
    return Ops().chmod(NativePath(to).c_str(), st.st_mode & 07777) == 0;
}

namespace {

// True when the file begins with the ELF magic or with "#!".
bool HasProgramContent(const std::string& path) {
    File file;
    if (!file.Open(path, File::Mode::Read)) return false;
    char head[4] = {};
    int64_t got = 0;
    while (got < 4) {
        int64_t n = file.Read(head + got, static_cast<size_t>(4 - got));
        if (n <= 0) break;
        got += n;
    }
    if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
    return got == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

}  // namespace

bool PathFitsLimits(const std::string& path) {
    const std::string native = NativePath(path);
    // Rejects a mapped path of PATH_MAX bytes or more, or any component over NAME_MAX. The loop
    // runs until start passes the size, so the last component is checked too: for "a/b" it checks
    // "a", then "b".
    if (native.size() >= PATH_MAX) return false;
    size_t start = 0;
    while (start <= native.size()) {
        size_t slash = native.find('/', start);
        if (slash == std::string::npos) slash = native.size();
        if (slash - start > NAME_MAX) return false;
        start = slash + 1;
    }
    return true;
}

bool SetInstalledMode(const std::string& file, const std::string& destination) {
    struct stat st {};
    mode_t mode = 0;
    // An existing destination file passes on its mode with the owner write bit added. Otherwise a
    // file starting with #! or the ELF magic gets 0755, and anything else gets 0644.
    if (StatPath(destination, st) && !S_ISDIR(st.st_mode)) {
        mode = (st.st_mode & 07777) | S_IWUSR;
    } else {
        mode = HasProgramContent(file) ? 0755 : 0644;
    }
    return Ops().chmod(NativePath(file).c_str(), mode) == 0;
}

bool MakeDirectory(const std::string& path) {
    if (Ops().mkdir(NativePath(path).c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsDirectory(path);
}

bool RemoveEmptyDirectory(const std::string& path) { return Ops().rmdir(NativePath(path).c_str()) == 0; }

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
    std::vector<std::string> names;
    if (Ops().listDirectory(NativePath(path).c_str(), &names) != 0) return false;
    std::string base = NativePath(path);
    if (!base.empty() && base.back() != '/') base += '/';
    for (std::string& name : names) {
        DirEntry entry;
        // A name that code page 936 cannot hold comes back with "?" in its place, as the
        // narrow functions of the design's system give it.
        DiskNameToNarrow(name, entry.name);
        struct stat st {};
        entry.isDirectory = Ops().lstat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back(std::move(entry));
    }
    return true;
}

bool CanWriteDirectory(const std::string& dir) {
    std::string probe = NativePath(dir);
    if (!probe.empty() && probe.back() != '/') probe += '/';
    // The process id keeps probes of two processes apart. Only the exclusive create decides the
    // answer, and the close and unlink results are ignored.
    probe += ".write-probe-" + std::to_string(::getpid());
    const int fd = Ops().open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    Ops().close(fd);
    Ops().unlink(probe.c_str());
    return true;
}

bool FreeSpace(const std::string& path, uint64_t& bytes) {
    return Ops().freeSpace(NativePath(path).c_str(), &bytes) == 0;
}

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, and the result always ends in a slash.
    std::string dir = (env != nullptr && *env != '\0') ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

bool MakePrivateTempDirectory(const std::string& prefix, std::string& path) {
    std::string pattern = TempDirectory() + prefix + "XXXXXX";
    // mkdtemp fills in the six X's in place and creates the directory with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    path = pattern + "/";
    return true;
}

bool MakePrivateDirectory(const std::string& path) {
    const std::string native = NativePath(path);
    // An existing entry is accepted only when lstat shows a real directory owned by the effective
    // user. Its mode is then narrowed to 0700 if it differs.
    if (Ops().mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (Ops().lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 0777) == 0700 || Ops().chmod(native.c_str(), 0700) == 0;
}

bool FileModifiedTime(const std::string& path, int64_t& seconds) {
    struct stat st {};
    if (!StatPath(path, st)) return false;
    seconds = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool File::Open(const std::string& path, Mode mode) {
    Close();
    int flags = O_RDONLY;
    const std::string native = NativePath(path);
    // Read opens O_RDONLY. Both fresh modes replace whatever is at the name, CreateNew fails when
    // the name exists, and Append creates or extends but fails on a link.
    const bool fresh = mode == Mode::CreateFresh || mode == Mode::CreateFreshReadWrite;
    if (mode == Mode::CreateFresh) flags = O_WRONLY;
    if (mode == Mode::CreateFreshReadWrite) flags = O_RDWR;
    if (fresh || mode == Mode::CreateNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    if (mode == Mode::CreateNew) flags |= O_WRONLY;
    if (mode == Mode::Append) flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
    // Removing the name removes a link itself, never what it points at. Should something be
    // put back in the gap, the exclusive create below fails instead of writing through it. A
    // directory at the name (EISDIR, or EPERM where unlink refuses directories) stays, and the
    // create fails on it.
    if (fresh && Ops().unlink(native.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        return false;
    }
    // Only CreateNew starts at 0600. The other modes ask for 0666, which the umask narrows.
    m_fd = Ops().open(native.c_str(), flags, mode == Mode::CreateNew ? 0600 : 0666);
    if (m_fd >= 0 && mode == Mode::Read) {
        struct stat st {};
        // A directory can be opened read-only, so a Read open is checked with fstat and refused on
        // a directory.
        if (Ops().fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            Close();
            return false;
        }
    }
    return m_fd >= 0;
}

}  // namespace platform
