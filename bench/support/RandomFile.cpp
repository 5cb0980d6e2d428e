/*
 * Writes a file of seeded pseudo-random 64-bit words, generating them one 1 MiB block at a time
 * and writing each block whole or cut short until size bytes are out.
 */
#include "bench/support/RandomFile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchsupport {

bool WriteRandomFile(const std::string& path, uint64_t size, uint64_t seed) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::vector<uint64_t> block(1 << 17);  // 1 MiB
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint64_t left = size; left > 0;) {
        for (uint64_t& w : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        // The last block is cut short: a size of 3 MiB plus 5 bytes writes three full blocks, then
        // 5 bytes.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size() * 8));
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        left -= n;
    }
    return std::fclose(f) == 0;
}

}  // namespace benchsupport
