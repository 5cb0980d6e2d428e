#pragma once
// Files of pseudo-random (incompressible) content for the benchmarks.

#include <cstdint>
#include <string>

namespace benchsupport {

// Writes size bytes fixed by seed to path, replacing it; false when it cannot be written.
bool WriteRandomFile(const std::string& path, uint64_t size, uint64_t seed);

}  // namespace benchsupport
