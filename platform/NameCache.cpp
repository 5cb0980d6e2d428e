/*
 * Finds a name case-blindly in a directory. When the directory's state matches a remembered
 * listing, that listing answers. Otherwise the directory is listed and the result is remembered,
 * together with the listing generation read before the listing.
 */
#include "platform/NameCache.h"

#include "platform/DirectoryListings.h"
#include "platform/SysOps.h"

#include <sys/stat.h>
#include <vector>

namespace platform {

std::string FindNameNoCase(const std::string& dir, const std::string& name, const struct stat* dirState) {
    const char* path = dir.empty() ? "." : dir.c_str();
    std::vector<std::string> entries;
    // Only the real directory reads are remembered: a test's replacement answers what it likes.
    if (Ops().listDirectory != RealSysOps().listDirectory || Ops().stat != RealSysOps().stat) {
        return Ops().listDirectory(path, &entries) == 0 ? FindName(entries, name) : std::string();
    }
    const uint64_t generation = ListingGeneration();
    struct stat st {};
    // The caller's state spares a stat call.
    if (dirState != nullptr) st = *dirState;
    else if (Ops().stat(path, &st) != 0) return {};
    std::string found;
    if (FindRemembered(dir, st, name, found)) return found;
    if (Ops().listDirectory(path, &entries) != 0) return {};
    found = FindName(entries, name);
    Remember(dir, st, generation, std::move(entries));
    return found;
}

}  // namespace platform
