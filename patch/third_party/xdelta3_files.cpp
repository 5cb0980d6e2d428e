// The delta step's file hooks: xdelta3 (xdelta3_unit.c) calls these in place of the
// system's file calls, and they go through the platform's call table like every other file
// operation of the launcher. Paths arrive as the caller mapped them (platform::NativePath).

#include "platform/SysOps.h"

extern "C" {

int dav_xd3_open(const char* path, int flags, int mode) {
    return platform::Ops().open(path, flags, static_cast<mode_t>(mode));
}

int dav_xd3_close(int fd) { return platform::Ops().close(fd); }

ssize_t dav_xd3_read(int fd, void* buf, size_t n) { return platform::Ops().read(fd, buf, n); }

ssize_t dav_xd3_write(int fd, const void* buf, size_t n) { return platform::Ops().write(fd, buf, n); }

off_t dav_xd3_lseek(int fd, off_t offset, int whence) { return platform::Ops().lseek(fd, offset, whence); }

int dav_xd3_stat(const char* path, struct stat* st) { return platform::Ops().stat(path, st); }

int dav_xd3_fstat(int fd, struct stat* st) { return platform::Ops().fstat(fd, st); }

}  // extern "C"
