#pragma once
// Copies a finished file over its destination so that a crash leaves the old file or the new
// one, never half of one: the source is copied to a temporary sibling of the destination,
// flushed to disk, and renamed over it. A read-only destination has its attribute cleared
// first. The result gets the installed mode of platform::SetInstalledMode: the mode of the file
// it replaces, else executable only for program content. Fails (nothing changed) when the source does not exist or any step fails; the
// temporary sibling is removed on failure.

#include <string>

// Suffix of the temporary sibling a file is written to before it is renamed into place.
inline constexpr const char* PARTIAL_FILE_SUFFIX = ".dav-partial";

bool CopyIntoPlace(const std::string& source, const std::string& destination);

// Moves a finished file onto its destination with the same guarantee: the source is flushed
// to disk (unless flush is false, for files that a later step verifies and installs with a
// flush of its own), given the installed mode and renamed over the destination (a read-only
// destination has its attribute cleared first). Where the rename cannot be done (the two lie
// on different volumes) the source is copied into place as above and then deleted. Fails,
// destination unchanged and errno telling why, when the source does not exist or both ways
// fail.
bool MoveIntoPlace(const std::string& source, const std::string& destination, bool flush = true);
