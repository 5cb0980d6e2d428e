/* xdelta3 as the launcher compiles it: its file calls (open, read, write, lseek, close,
 * stat, fstat) are renamed to the delta step's file hooks (xdelta3_files.cpp), which go
 * through the platform's call table, so a test can make the delta step's reads and writes
 * fail like any other file I/O of the launcher.
 *
 * The system headers xdelta3 uses are included first and untouched; the renaming applies
 * to xdelta3's own code only. */

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include "xdelta3_stat.h"

int dav_xd3_open(const char *path, int flags, int mode);
int dav_xd3_close(int fd);
ssize_t dav_xd3_read(int fd, void *buf, size_t n);
ssize_t dav_xd3_write(int fd, const void *buf, size_t n);
off_t dav_xd3_lseek(int fd, off_t offset, int whence);

/* Some systems' headers define these names as macros for their 64-bit forms. */
#undef open
#undef close
#undef read
#undef write
#undef lseek
#undef stat
#undef fstat
#define open dav_xd3_open
#define close dav_xd3_close
#define read dav_xd3_read
#define write dav_xd3_write
#define lseek dav_xd3_lseek
/* Both "struct stat" and "stat (...)": the hooks' record and function (xdelta3_stat.h). */
#define stat dav_xd3_stat
#define fstat dav_xd3_fstat

#include "xdelta3.c"
