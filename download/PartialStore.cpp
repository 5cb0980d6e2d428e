#include "download/PartialStore.h"

#include "common/FileDir.h"
#include "common/LayoutNames.h"
#include "common/LogUnit.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr const char* kDataSuffix = ".part";
constexpr const char* kValidatorSuffix = ".tag";
// A validator is a short header value; a longer file is not one of ours.
constexpr uint64_t kMaxValidatorBytes = 1024;
// The readable start of a name: the address's last path piece, at most this long.
constexpr size_t kNameTailChars = 40;

// The path of an address: without scheme and host (a cut at one base continues at another
// when its validator still holds) and without query or fragment.
std::string AddressPath(const std::string& url) {
    const std::string address = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos) return address;
    const size_t path = address.find('/', scheme + 3);
    return path == std::string::npos ? std::string("/") : address.substr(path);
}

// FNV-1a, 64 bits: names stay short and distinct whatever the address's length.
uint64_t NameHash(const std::string& text) {
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The last path piece of address, reduced to letters, digits, "." and "-".
std::string NameTail(const std::string& address) {
    std::string tail = address.substr(address.find_last_of('/') + 1);
    if (tail.size() > kNameTailChars) tail.erase(0, tail.size() - kNameTailChars);
    for (char& c : tail) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
        if (!plain) c = '_';
    }
    return tail;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void RemoveLogged(const std::string& path) {
    if (!platform::RemoveFile(path)) {
        LOG_PARTIAL_STORE.Fail(__LINE__, "DeleteFile error  Path =%s ,errno =%d", path.c_str(), errno);
    }
}

}  // namespace

bool OpenPartialDirectory() {
    CreateFileDir(DOWNLOAD_TEMP_DIR, false);
    if (platform::MakePrivateDirectory(DOWNLOAD_PARTIAL_DIR)) return true;
    LOG_PARTIAL_STORE.Fail(__LINE__, "private directory error  Path =%s ,errno =%d", DOWNLOAD_PARTIAL_DIR, errno);
    return false;
}

PartialFile PartialFor(const std::string& url, int64_t expectedSize) {
    const std::string address = AddressPath(url);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(NameHash(address)));
    const std::string size = expectedSize >= 0 ? std::to_string(expectedSize) : "x";
    const std::string stem = std::string(DOWNLOAD_PARTIAL_DIR) + "\\" + NameTail(address) + "." + hash + "." + size;
    return {stem + kDataSuffix, stem + kValidatorSuffix};
}

bool ReadPartialValidator(const PartialFile& partial, std::string& validator) {
    return platform::ReadWholeFile(partial.validatorPath, validator, kMaxValidatorBytes) && !validator.empty();
}

bool WritePartialValidator(const PartialFile& partial, const std::string& validator) {
    if (validator.empty()) {
        if (platform::PathExists(partial.validatorPath)) RemoveLogged(partial.validatorPath);
        return true;
    }
    return platform::WriteWholeFile(partial.validatorPath, validator);
}

void RemovePartial(const PartialFile& partial) {
    if (platform::PathExists(partial.dataPath)) RemoveLogged(partial.dataPath);
    if (platform::PathExists(partial.validatorPath)) RemoveLogged(partial.validatorPath);
}

void PrunePartials(int64_t nowSeconds, int64_t maxAgeSeconds, uint64_t maxTotalBytes) {
    std::vector<platform::DirEntry> entries;
    if (!platform::ListDirectory(DOWNLOAD_PARTIAL_DIR, entries)) return;
    const std::string dir = std::string(DOWNLOAD_PARTIAL_DIR) + "\\";

    // Both halves of each partial file, by the name they share.
    std::map<std::string, PartialFile> byStem;
    for (const platform::DirEntry& entry : entries) {
        const std::string path = dir + entry.name;
        if (entry.isDirectory) continue;
        if (EndsWith(entry.name, kDataSuffix)) {
            byStem[entry.name.substr(0, entry.name.size() - std::strlen(kDataSuffix))].dataPath = path;
        } else if (EndsWith(entry.name, kValidatorSuffix)) {
            byStem[entry.name.substr(0, entry.name.size() - std::strlen(kValidatorSuffix))].validatorPath = path;
        } else {
            RemoveLogged(path);  // not ours
        }
    }

    struct Kept {
        int64_t changed;
        uint64_t bytes;
        PartialFile partial;
    };
    std::vector<Kept> kept;
    for (auto& [stem, partial] : byStem) {
        int64_t changed = 0;
        const bool whole = !partial.dataPath.empty() && !partial.validatorPath.empty();
        if (!whole || !platform::FileModifiedTime(partial.dataPath, changed) ||
            nowSeconds - changed > maxAgeSeconds) {
            RemovePartial(partial);
            continue;
        }
        kept.push_back({changed, static_cast<uint64_t>(std::max<int64_t>(0, platform::FileSize(partial.dataPath))),
                        partial});
    }
    // The newest are the likeliest to be asked for again.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.changed > b.changed; });
    uint64_t total = 0;
    for (const Kept& k : kept) {
        total += k.bytes;
        if (total > maxTotalBytes) RemovePartial(k.partial);
    }
}
