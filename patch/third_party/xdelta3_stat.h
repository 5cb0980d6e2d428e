/* The file record xdelta3's stat and fstat calls fill once they are turned to the delta
 * step's hooks: only the two fields it reads. The hooks fill it from the platform's own
 * record, whose name and layout differ between systems (a macro for the 64-bit record on
 * some), so xdelta3 never sees that record. In C a structure tag and a function may share
 * a name: xdelta3's "struct stat" and "stat (...)" both become dav_xd3_stat. */
#ifndef DAV_XDELTA3_STAT_H
#define DAV_XDELTA3_STAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct dav_xd3_stat {
    int64_t st_size;
    unsigned int st_mode;
};

int dav_xd3_stat(const char *path, struct dav_xd3_stat *st);
int dav_xd3_fstat(int fd, struct dav_xd3_stat *st);

#ifdef __cplusplus
}
#endif

#endif
