#pragma once
// Generated game-like files for the patch benchmarks.

#include <cstdint>
#include <string>

// bytes of runs of text-like records mixed with incompressible stretches, fixed by seed.
void WriteMixedFile(const std::string& path, uint64_t bytes, uint32_t seed);

// A new version of from: in every 1 MiB a 16 KiB stretch rewritten and a few bytes changed,
// and every 8 MiB 4 KiB inserted.
void WriteEditedFile(const std::string& from, const std::string& to);

// bytes of pseudo-random data, fixed by seed: no delta or compressor can shrink it.
void WriteRandomFile(const std::string& path, uint64_t bytes, uint32_t seed);
