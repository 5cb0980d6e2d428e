#include "common/FileDir.h"

#include "common/NarrowPath.h"
#include "platform/Files.h"

#include <algorithm>
#include <vector>

bool CreateFileDir(const std::string& path, bool endsInFileName) {
    if (path.size() < 2) return false;
    // Separators are found character by character: a two-byte character may end in 0x5C.
    std::string dir;
    for (size_t at = 0;;) {
        const size_t next = FindPathSeparator(path, at);
        dir.append(path, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos) break;
        dir += '\\';
        at = next + 1;
    }
    if (!dir.empty() && FindLastPathSeparator(dir) == dir.size() - 1) dir.pop_back();
    if (endsInFileName) {
        size_t cut = FindLastPathSeparator(dir);
        // A bare file name lies in the current directory, which exists.
        if (cut == std::string::npos) return true;
        dir.erase(cut);
    }
    if (dir.empty()) return platform::IsDirectory("\\");  // a path directly below the root
    if (platform::IsDirectory(dir)) return true;
    // A path the system cannot name is refused before any level is made, so a failure
    // leaves no partial tree behind.
    if (!platform::PathFitsLimits(dir)) return false;
    // Create every missing level from the top down.
    for (size_t pos = FindPathSeparator(dir, 1); ; pos = FindPathSeparator(dir, pos + 1)) {
        std::string level = dir.substr(0, pos);
        if (!level.empty() && level != "." && level != ".." && !platform::IsDirectory(level)) {
            platform::MakeDirectory(level);
        }
        if (pos == std::string::npos) break;
    }
    return platform::IsDirectory(dir);
}

bool DeleteDir(const std::string& path) {
    if (!platform::IsDirectory(path)) return false;
    std::vector<platform::DirEntry> entries;
    if (!platform::ListDirectory(path, entries)) return false;
    std::string base = path;
    if (FindLastPathSeparator(base) != base.size() - 1) base += '\\';
    for (const platform::DirEntry& entry : entries) {
        std::string child = base + entry.name;
        if (entry.isDirectory) {
            if (!DeleteDir(child)) return false;
        } else if (!platform::RemoveFile(child)) {
            return false;
        }
    }
    return platform::RemoveEmptyDirectory(path);
}

bool FileExists(const std::string& path) { return platform::PathExists(path); }

std::string NearestExistingPath(const std::string& path) {
    std::string candidate = path;
    while (!candidate.empty()) {
        if (platform::PathExists(candidate)) return candidate;
        const size_t cut = FindLastPathSeparator(candidate);
        if (cut == std::string::npos) break;
        candidate.erase(cut == 0 ? 1 : cut);
        if (cut == 0) return candidate;  // the root
    }
    return ".";
}
