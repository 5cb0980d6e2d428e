#include "platform/DirectoryListings.h"

#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// More directories than an install touches at once; past it the memory starts afresh.
constexpr size_t kMaxDirectories = 64;

std::atomic<uint64_t> g_generation{0};

struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    std::vector<std::string> names;  // in the directory's order
};

std::mutex g_mutex;
std::unordered_map<std::string, Listing>& Listings() {
    static auto* listings = new std::unordered_map<std::string, Listing>;
    return *listings;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameState(const Listing& listing, const struct stat& st) {
    return listing.device == st.st_dev && listing.inode == st.st_ino && SameTime(listing.modified, st.st_mtim) &&
           SameTime(listing.changed, st.st_ctim);
}

void Stamp(Listing& listing, const struct stat& st) {
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
}

const char* DirectoryArgument(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

// Applies change c to the listings of its directory; notes those that took it in changed.
void Apply(const NameChange& c, std::vector<const Listing*>& changed) {
    for (auto it = Listings().begin(); it != Listings().end();) {
        Listing& listing = it->second;
        if (listing.device != c.before.st_dev || listing.inode != c.before.st_ino) {
            ++it;
            continue;
        }
        if (!SameState(listing, c.before)) {
            std::erase(changed, &listing);
            it = Listings().erase(it);
            continue;
        }
        std::vector<std::string>& names = listing.names;
        const auto name = std::find(names.begin(), names.end(), c.name);
        if (c.adds && name == names.end()) names.push_back(c.name);
        if (!c.adds && name != names.end()) names.erase(name);
        if (std::find(changed.begin(), changed.end(), &listing) == changed.end()) changed.push_back(&listing);
        ++it;
    }
}

}  // namespace

uint64_t ListingGeneration() { return g_generation.load(std::memory_order_acquire); }

std::string FindName(const std::vector<std::string>& names, const std::string& name) {
    std::string found;
    for (const std::string& entry : names) {
        if (entry == name) return entry;
        if (found.empty() && EqualsNoCase(entry, name)) found = entry;
    }
    return found;
}

bool FindRemembered(const std::string& dir, const struct stat& st, const std::string& name, std::string& found) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = Listings().find(dir);
    if (it == Listings().end() || !SameState(it->second, st)) return false;
    found = FindName(it->second.names, name);
    return true;
}

void Remember(const std::string& dir, const struct stat& st, uint64_t generation, std::vector<std::string> names) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_generation.load(std::memory_order_acquire) != generation) return;
    if (Listings().size() >= kMaxDirectories) Listings().clear();
    Listing& listing = Listings()[dir];
    Stamp(listing, st);
    listing.names = std::move(names);
}

NameChange BeforeNameChange(const char* path, bool adds) {
    NameChange change;
    const std::string native = path;
    const size_t slash = native.find_last_of('/');
    change.directory = slash == std::string::npos ? std::string() : native.substr(0, slash == 0 ? 1 : slash);
    change.name = slash == std::string::npos ? native : native.substr(slash + 1);
    change.adds = adds;
    // With nothing remembered there is nothing to keep true, and the directory is not read
    // (an unstamped change drops whatever a listing read meanwhile left).
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Listings().empty()) return change;
    }
    // The real table's own bookkeeping: the directory as it is, never a test's replacement.
    change.stamped = ::stat(DirectoryArgument(change.directory), &change.before) == 0;
    return change;
}

void AfterNameChanges(bool succeeded, NameChange* const* changes, size_t count) {
    if (!succeeded) return;  // a failed call changed no name
    std::lock_guard<std::mutex> lock(g_mutex);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    std::vector<const Listing*> changed;
    for (size_t i = 0; i < count; ++i) {
        if (!changes[i]->stamped) {
            Listings().clear();  // the directory is not known: nothing remembered can be trusted
            return;
        }
        Apply(*changes[i], changed);
    }
    // The new state of the directories that took a change, read after the call.
    for (auto it = Listings().begin(); it != Listings().end();) {
        if (std::find(changed.begin(), changed.end(), &it->second) == changed.end()) {
            ++it;
            continue;
        }
        struct stat after {};
        if (::stat(DirectoryArgument(it->first), &after) == 0 && after.st_dev == it->second.device &&
            after.st_ino == it->second.inode) {
            Stamp(it->second, after);
            ++it;
        } else {
            it = Listings().erase(it);
        }
    }
}

}  // namespace platform
