/*
 * Loops until the requested count has arrived, across short reads; a result of zero (end of file)
 * or a negative result fails. The positioned variant advances its own offset and leaves the file
 * position alone.
 */
#include "patch/ReadExactly.h"

#include <cstdint>

bool ReadExactly(platform::File& file, void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const int64_t got = file.Read(out, n);
        if (got <= 0) {
            return false;
        }
        out += got;
        n -= size_t(got);
    }
    return true;
}

bool ReadAtExactly(platform::File& file, void* buffer, size_t n, uint64_t offset) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const int64_t got = file.ReadAt(out, n, offset);
        if (got <= 0) return false;
        out += got;
        n -= size_t(got);
        offset += uint64_t(got);
    }
    return true;
}
