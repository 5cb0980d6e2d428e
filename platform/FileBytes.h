#pragma once
// Within the platform layer: the byte copy both backends' CopyFileTo make before each sets
// the copy's permissions its own way.

#include <string>

namespace platform {

// Copies the bytes of from into a fresh file at to, created without following a link there;
// false at the first read, create or write that fails.
bool CopyFileBytes(const std::string& from, const std::string& to);

}  // namespace platform
