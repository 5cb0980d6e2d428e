#pragma once
// How a path of the system becomes a name the operating system knows, the way the design's
// file system answers: narrow paths are code page 936 text, converted to UTF-8 first, and
// only then are "\" separators mapped to "/" (a 936 character's second byte may be 0x5C).
// Letter case does not matter: a path whose exact spelling does not exist is resolved
// component by component against what is on disk without regard to case, and components
// that do not exist keep the spelling given.

#include <string>

namespace platform {

// The UTF-8 path with "/" separators for a narrow path. Not the case resolution.
std::string ConvertedPath(const std::string& path);

// ConvertedPath, then the case resolution: the spelling on disk of each existing component.
std::string ResolvedPath(const std::string& path);

// A name read from disk (UTF-8) as narrow text; false when code page 936 cannot hold it.
bool DiskNameToNarrow(const std::string& diskName, std::string& narrow);

}  // namespace platform
