/*
 * Puts a staged build of a versioned folder in place, or checks it against the folder already
 * published there. FilesBelow maps relative names to files without signature files,
 * FirstDifference walks the two maps in name order with SameBytes, and PlaceVersionedFolder either
 * renames the staging folder into place, reports it Unchanged, or refuses with the first differing
 * name. The published folder is only written in the rename branch, and the staging folder is
 * removed at the end of every branch.
 */
#include "tools/publish/lib/VersionedFolder.h"

#include "download/ReleaseSignature.h"
#include "platform/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

// The regular files below root by their path relative to it, without the signature files:
// the signer writes those after publishing and renews them in place before they expire.
std::map<std::string, fs::path> FilesBelow(const fs::path& root) {
    // A std::map keeps names sorted, so the difference reported is the smallest differing name.
    std::map<std::string, fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Entries whose type cannot be read are skipped like directories.
        if (!it->is_regular_file(ec) || it->path().string().ends_with(RELEASE_SIGNATURE_SUFFIX)) continue;
        files[fs::relative(it->path(), root, ec).generic_string()] = it->path();
    }
    return files;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Equal sizes are needed before any byte is read; a size that cannot be read counts as a
    // difference.
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream ia(a, std::ios::binary);
    std::ifstream ib(b, std::ios::binary);
    // The four-iterator std::equal stops at the first mismatch and is false when one stream ends
    // before the other.
    return std::equal(std::istreambuf_iterator<char>(ia), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(ib), std::istreambuf_iterator<char>());
}

// The first file in which the two trees differ ("" when they hold the same files and bytes).
std::string FirstDifference(const fs::path& a, const fs::path& b) {
    const auto filesA = FilesBelow(a);
    const auto filesB = FilesBelow(b);
    // This pass finds names missing from b or holding other bytes; the next finds names only b
    // holds.
    for (const auto& [name, path] : filesA) {
        const auto other = filesB.find(name);
        if (other == filesB.end() || !SameBytes(path, other->second)) return name;
    }
    for (const auto& [name, path] : filesB) {
        if (filesA.count(name) == 0) return name;
    }
    return std::string();
}

}  // namespace

FolderPlacement PlaceVersionedFolder(const std::string& staged, const std::string& published, std::string* error) {
    const fs::path from = platform::NativePath(staged);
    const fs::path to = platform::NativePath(published);
    std::error_code ec;
    FolderPlacement result = FolderPlacement::Placed;
    // A new folder is moved into place whole by one rename after its parent is created.
    if (!fs::exists(to, ec)) {
        fs::create_directories(to.parent_path(), ec);
        fs::rename(from, to, ec);
        if (ec && error != nullptr) *error = "cannot put " + published + " in place: " + ec.message();
        result = ec ? FolderPlacement::Refused : FolderPlacement::Placed;
    } else if (const std::string differs = FirstDifference(from, to); differs.empty()) {
        result = FolderPlacement::Unchanged;
    } else {
        if (error != nullptr) {
            *error = "refusing to change the published folder " + platform::NativePath(published) + ": " + differs +
                     " would differ, so the inputs of a published version changed (publish the change as a new "
                     "version, or restore the old inputs)";
        }
        result = FolderPlacement::Refused;
    }
    // After a successful rename the staging path no longer exists and nothing is removed; a
    // removal error is ignored and does not change the result.
    fs::remove_all(from, ec);
    return result;
}
