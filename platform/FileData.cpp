// Reading and writing through an open file, and whole-file helpers: the same on every
// system, through the SysOps table. Opening a file is the backends' (Files.cpp).

#include "platform/Files.h"

#include "platform/FileBytes.h"
#include "platform/SysOps.h"

#include <vector>

namespace platform {

// Reads in 64 KiB chunks until Read returns zero, and fails on a read error or once the total
// would pass maxBytes, leaving the partial text in data. For example, with maxBytes 100000, two
// full chunks come to 131072, which is more than 100000, so the second chunk fails.
bool ReadWholeFile(const std::string& path, std::string& data, uint64_t maxBytes) {
    data.clear();
    File in;
    if (!in.Open(path, File::Mode::Read)) return false;
    char buffer[65536];
    for (;;) {
        int64_t n = in.Read(buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (data.size() + static_cast<uint64_t>(n) > maxBytes) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
}

// Copies through a 1 MiB buffer. On failure a partly written destination stays, since the File
// destructors only close.
bool CopyFileBytes(const std::string& from, const std::string& to) {
    File in;
    if (!in.Open(from, File::Mode::Read)) return false;
    File out;
    if (!out.Open(to, File::Mode::CreateFresh)) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        int64_t n = in.Read(buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (!out.Write(buffer.data(), static_cast<size_t>(n))) return false;
    }
    // Close's result is returned because a failed close can be the first report of a lost write.
    return out.Close();
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
    File out;
    return out.Open(path, File::Mode::CreateFresh) && out.Write(data.data(), data.size()) &&
           out.Close();
}

File::~File() { Close(); }

// The moved-from object holds -1, so its destructor and Close do nothing.
File::File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int64_t File::Read(void* buf, size_t n) {
    if (m_fd < 0) return -1;
    return Ops().read(m_fd, buf, n);
}

// Loops because write may take fewer bytes than asked. A zero or negative return counts as
// failure, so the loop cannot spin.
bool File::Write(const void* buf, size_t n) {
    if (m_fd < 0) return false;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t w = Ops().write(m_fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

int64_t File::ReadAt(void* buf, size_t n, uint64_t offset) {
    if (m_fd < 0) return -1;
    return Ops().pread(m_fd, buf, n, static_cast<off_t>(offset));
}

bool File::WriteAt(const void* buf, size_t n, uint64_t offset) {
    if (m_fd < 0) return false;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t w = Ops().pwrite(m_fd, p, n, static_cast<off_t>(offset));
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

bool File::Truncate(uint64_t length) { return m_fd >= 0 && Ops().ftruncate(m_fd, static_cast<off_t>(length)) == 0; }

bool File::Sync() { return m_fd >= 0 && Ops().fsync(m_fd) == 0; }

// The descriptor is forgotten even when close fails, so it is never closed twice.
bool File::Close() {
    if (m_fd < 0) return true;
    int rc = Ops().close(m_fd);
    m_fd = -1;
    return rc == 0;
}

}  // namespace platform
