/*
 * Builds, on first call only, the fixed bytes the delta target patches: 64 text lines, then 2048
 * generated bytes from a fixed starting state, so they are identical every run.
 */
#include "tests/fuzz/DeltaSource.h"

#include <cstdint>

namespace fuzz {

const std::string& DeltaSource() {
    static const std::string source = [] {
        std::string bytes;
        for (int line = 0; line < 64; ++line) {
            bytes += "File" + std::to_string(line) + "=data\\file" + std::to_string(line) + ".pak,";
            bytes += std::string(static_cast<size_t>(line % 7) + 1, static_cast<char>('A' + line % 26));
            bytes += "\r\n";
        }
        uint32_t state = 0x2545F491u;
        for (int i = 0; i < 2048; ++i) {
            // Only the top byte of each new state is kept.
            state = state * 1664525u + 1013904223u;
            bytes += static_cast<char>(state >> 24);
        }
        return bytes;
    }();
    return source;
}

}  // namespace fuzz
