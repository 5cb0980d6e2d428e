#pragma once
// Bytes for test fixtures, the same for the same seed on every run and machine.

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Bytes no compressor or delta can shrink (a xorshift sequence).
std::string RandomBytes(size_t n, uint32_t seed);

// Text-like bytes that compress well: a few words repeated with a drifting phase.
std::string TextLikeBytes(size_t n, uint32_t seed);

// Runs of random bytes and runs of words, like a game's data files: compressible in part.
std::string MixedData(size_t n, uint32_t seed);

// data with 16 bytes flipped and 1000 bytes of MixedData inserted in the middle: a new
// version of a file that a delta describes in far fewer bytes than the file.
std::string EditedCopy(const std::string& data, uint32_t seed);

// A fixed arithmetic pattern holding every byte value (NULs and high bytes included).
std::string PatternBytes(size_t n, uint32_t seed);

}  // namespace testsupport
