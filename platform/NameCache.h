#pragma once
// The case-blind lookup of one name in a directory, through the names remembered of it
// (platform/DirectoryListings.h), so that a path looked up again does not list its directory
// again: an install names each new file several times before it exists, in directories of
// thousands of files. A change by another process within the same tick of the file system's
// clock as the listing, or during one of this process's own changes there, shows once the
// directory changes again.

#include <string>
#include <sys/stat.h>

namespace platform {

// The entry of directory dir (native; "" for the current one) whose name is name, else the
// first in the directory's order equal to it without regard to ASCII case; empty when there
// is none or the directory cannot be read. dirState, when given, is the directory's state the
// caller has just read (of the directory itself, not of a link to it).
std::string FindNameNoCase(const std::string& dir, const std::string& name, const struct stat* dirState = nullptr);

}  // namespace platform
