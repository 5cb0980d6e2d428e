/*
 * Writes deterministic benchmark files from a xorshift32 state held in a local variable, so the
 * same seed or input always gives the same bytes. Each writer works in blocks of about 1 MiB, so
 * memory use does not grow with the file size. WriteEditedFile reads an existing file, such as one
 * from WriteMixedFile, and derives the next version of it.
 */
#include "bench/patch/BenchData.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace {

// xorshift32 with shifts 13, 17 and 5: it updates s in place and returns the new state. A state of
// zero stays zero for good.
uint32_t Next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

}  // namespace

void WriteMixedFile(const std::string& path, uint64_t bytes, uint32_t seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    static const char kWords[] = "texture mesh sound script level actor material bone ";
    std::string block;
    // 2654435761 is odd, so the multiplication is a bijection mod 2^32 and different seeds start
    // from different states.
    uint32_t s = seed * 2654435761u + 1;
    uint64_t written = 0;
    while (written < bytes) {
        block.clear();
        // A block grows until it holds at least 1 MiB, so it may overshoot by one run. Each run is
        // 16 to 1039 bytes: one run in four is random bytes, and the others are a rotated slice of
        // the word list followed by a decimal number below 100000.
        while (block.size() < (1u << 20)) {
            const uint32_t run = 16 + Next(s) % 1024;
            if (Next(s) % 4 == 0) {
                for (uint32_t i = 0; i < run; ++i) block.push_back(char(Next(s)));
            } else {
                const uint32_t shift = Next(s) % 11;
                // sizeof kWords - 1 leaves out the terminating NUL.
                for (uint32_t i = 0; i < run; ++i) block.push_back(kWords[(i + shift) % (sizeof kWords - 1)]);
                block += std::to_string(Next(s) % 100000);
            }
        }
        // Only the last block is cut short, so the file ends at exactly bytes.
        const uint64_t n = std::min<uint64_t>(block.size(), bytes - written);
        out.write(block.data(), std::streamsize(n));
        written += n;
    }
}

void WriteEditedFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::string block(1u << 20, '\0');
    uint32_t s = 77;
    // The gcount test keeps the short final block. The fixed seed 77 makes the edits repeatable.
    // For example, a 256 MiB source has 256 blocks, so it gets 32 insertions and becomes 256 MiB +
    // 128 KiB.
    for (uint64_t n = 0; in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0; ++n) {
        block.resize(size_t(in.gcount()));
        for (int i = 0; i < 8 && !block.empty(); ++i) block[Next(s) % block.size()] ^= 0x21;
        if (block.size() > 16384) {
            // at is below size - 16384, so the rewritten stretch stays inside the block.
            const size_t at = Next(s) % (block.size() - 16384);
            for (size_t i = 0; i < 16384; ++i) block[at + i] = char(Next(s));
        }
        out.write(block.data(), std::streamsize(block.size()));
        if (n % 8 == 7) {
            std::string inserted(4096, '\0');
            for (char& c : inserted) c = char(Next(s));
            out.write(inserted.data(), std::streamsize(inserted.size()));
        }
        // Restores the full size after the resize to gcount, so the next read can fill 1 MiB.
        block.resize(1u << 20);
    }
}

void WriteRandomFile(const std::string& path, uint64_t bytes, uint32_t seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(1u << 20, '\0');
    uint32_t s = seed * 2654435761u + 1;
    for (uint64_t written = 0; written < bytes;) {
        // Each draw supplies four bytes, low byte first. 1 MiB is a multiple of 4, so every byte
        // is filled.
        for (size_t i = 0; i + 4 <= block.size(); i += 4) {
            const uint32_t v = Next(s);
            block[i] = char(v);
            block[i + 1] = char(v >> 8);
            block[i + 2] = char(v >> 16);
            block[i + 3] = char(v >> 24);
        }
        const uint64_t n = std::min<uint64_t>(block.size(), bytes - written);
        out.write(block.data(), std::streamsize(n));
        written += n;
    }
}
