#pragma once
// What the case-blind path lookup remembers of the directories it reads (platform/NameCache.h),
// and how the real system call table keeps it true: each call that adds or removes a name
// reports it, and the listings of that name's directory follow the change when the
// directory was as remembered just before the call, and are dropped otherwise. A listing
// serves while the directory's identity and change times are the ones it was read under.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform {

// Counts this process's successful name changes: a listing read while one was made is not
// kept. Read it before the directory's state and its names.
uint64_t ListingGeneration();

// When a remembered listing of dir is true for the directory's state st, stores in found its
// entry named name (else the first equal to it without regard to ASCII case; empty when
// none) and returns true.
bool FindRemembered(const std::string& dir, const struct stat& st, const std::string& name, std::string& found);

// Remembers names (in the directory's order) as dir's listing in state st, unless a name
// changed since generation was read.
void Remember(const std::string& dir, const struct stat& st, uint64_t generation, std::vector<std::string> names);

// The entry of names equal to name, else the first equal to it without regard to ASCII case.
std::string FindName(const std::vector<std::string>& names, const std::string& name);

// A name that a call of this process is about to add or remove, with the state of its
// directory just before the call.
struct NameChange {
    std::string directory;
    std::string name;
    bool adds = false;
    bool stamped = false;  // the directory's state was read
    struct stat before {};
};

NameChange BeforeNameChange(const char* path, bool adds);
// After the call: when it succeeded, the remembered listings of the changes' directories take
// the changes, or are dropped when something else changed them meanwhile.
void AfterNameChanges(bool succeeded, NameChange* const* changes, size_t count);

}  // namespace platform
