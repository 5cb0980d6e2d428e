// The delta step's file hooks: xdelta3 (xdelta3_unit.c) calls these in place of the
// system's file calls, and they go through the platform's call table like every other file
// operation of the launcher. Paths arrive as the caller mapped them (platform::NativePath).

#include "platform/SysOps.h"
#include "patch/third_party/xdelta3_stat.h"

#include <fcntl.h>

namespace {

// The two fields xdelta3 reads, from the platform's record.
int Fill(int rc, const struct stat& from, struct dav_xd3_stat* to) {
    if (rc == 0) {
        to->st_size = static_cast<int64_t>(from.st_size);
        to->st_mode = static_cast<unsigned int>(from.st_mode);
    }
    return rc;
}

}  // namespace

extern "C" {

// The output the delta step creates is never written through a symbolic link planted at its
// name: the caller has removed a stale output already, and a link put there since fails the
// open.
int dav_xd3_open(const char* path, int flags, int mode) {
    if ((flags & O_CREAT) != 0) flags |= platform::kOpenNoFollow;
    return platform::Ops().open(path, flags, static_cast<mode_t>(mode));
}

int dav_xd3_close(int fd) { return platform::Ops().close(fd); }

ssize_t dav_xd3_read(int fd, void* buf, size_t n) { return platform::Ops().read(fd, buf, n); }

ssize_t dav_xd3_write(int fd, const void* buf, size_t n) { return platform::Ops().write(fd, buf, n); }

off_t dav_xd3_lseek(int fd, off_t offset, int whence) { return platform::Ops().lseek(fd, offset, whence); }

int dav_xd3_stat(const char* path, struct dav_xd3_stat* st) {
    struct stat record {};
    return Fill(platform::Ops().stat(path, &record), record, st);
}

int dav_xd3_fstat(int fd, struct dav_xd3_stat* st) {
    struct stat record {};
    return Fill(platform::Ops().fstat(fd, &record), record, st);
}

}  // extern "C"
