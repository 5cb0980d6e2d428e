#pragma once
// The small version file that the server publishes beside its versions: the version text,
// shorter than VERSION_FILE_LIMIT bytes, ending at the first NUL, with blanks, tabs, CR and
// LF anywhere in it ignored.

#include <cstddef>
#include <string>

// A version file of this many bytes or more is refused.
inline constexpr size_t VERSION_FILE_LIMIT = 64;

// Reads the version text of the file at path. False when the file cannot be opened or holds
// VERSION_FILE_LIMIT bytes or more (its content is then not looked at).
bool ReadVersionFile(const std::string& path, std::string& version);
