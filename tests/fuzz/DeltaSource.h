#pragma once
// The fixed source file the delta target applies its inputs to, and from which the seed
// corpus makes its deltas: text and binary stretches, a few KiB, the same in every run.

#include <string>

namespace fuzz {

const std::string& DeltaSource();

}  // namespace fuzz
