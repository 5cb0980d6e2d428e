/*
 * Packs members into numbered ZIP packages with ZipPackageWriter. Once each archive is closed,
 * Describe fills its WrittenPackage with the file's size and MD5 digest text. Members are taken
 * strictly in list order, and each package records the indexes it received, so callers can map
 * packages back to their own per-member data.
 */
#include "tools/publish/lib/PackageSet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/NarrowPath.h"
#include "download/QzChecksum_MD5.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

bool Describe(const std::string& path, WrittenPackage& package, std::string* error) {
    package.size = platform::FileSize(path);
    if (package.size < 0 || !QzChecksum_MD5::Instance().DigestFileText(path, package.md5)) {
        return Fail(error, "cannot digest " + path);
    }
    return true;
}

}  // namespace

bool WritePackages(const std::string& dir, const std::string& namePrefix,
                   const std::vector<PackageMember>& members, uint64_t maxBytes,
                   std::vector<WrittenPackage>& packages, std::string* error) {
    packages.clear();
    size_t next = 0;
    while (next < members.size()) {
        WrittenPackage package;
        package.name = namePrefix + std::to_string(packages.size()) + ".zip";
        const std::string path = dir + "\\" + package.name;
        ZipPackageWriter writer;
        if (!writer.Open(path)) return Fail(error, writer.Error());
        uint64_t bytes = 0;
        // The empty check lets every package take at least one member, even with maxBytes 0. The
        // budget is tested before a member is added, so the member that crosses it stays. With
        // maxBytes 64 MiB and members of 40, 30 and 10 MiB, package 0 takes 40 and 30 (70 MiB) and
        // package 1 takes 10.
        while (next < members.size() && (package.members.empty() || bytes < maxBytes)) {
            const PackageMember& m = members[next];
            // The ZIP format separates a member name's parts with "/", whatever the list writes;
            // a two-byte character's 0x5C second byte is not a separator.
            std::string zipName = m.name;
            for (size_t at = FindPathSeparator(zipName); at != std::string::npos; at = FindPathSeparator(zipName, at + 1)) {
                zipName[at] = '/';
            }
            if (!writer.AddFile(zipName, m.sourcePath, m.method)) return Fail(error, writer.Error());
            const int64_t size = platform::FileSize(m.sourcePath);
            // A negative size from FileSize counts as 0 bytes towards the budget.
            bytes += size > 0 ? uint64_t(size) : 0;
            package.members.push_back(next++);
        }
        if (!writer.Close()) return Fail(error, writer.Error());
        // Describe runs only after Close, so the size and digest are those of the finished
        // archive.
        if (!Describe(path, package, error)) return false;
        packages.push_back(std::move(package));
    }
    return true;
}

bool WriteEmptyPackage(const std::string& dir, const std::string& name, WrittenPackage& package,
                       std::string* error) {
    const std::string path = dir + "\\" + name;
    ZipPackageWriter writer;
    if (!writer.Open(path) || !writer.AddDirectory("deleted/") || !writer.Close()) {
        return Fail(error, writer.Error());
    }
    package = WrittenPackage{};
    package.name = name;
    // The package lists no member indexes, since it was reset before its name was set.
    return Describe(path, package, error);
}
