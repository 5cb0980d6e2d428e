// Extraction of package archives with zziplib.

#include <zzip/zzip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "app/Log.h"
#include "common/CopyIntoPlace.h"
#include "common/FileDir.h"
#include "patch/QzPackageUnpacker.h"
#include "patch/RelativePath.h"
#include "platform/Files.h"

namespace {

struct DirCloser {
    void operator()(ZZIP_DIR* dir) const { zzip_dir_close(dir); }
};
struct FileCloser {
    void operator()(ZZIP_FILE* file) const { zzip_file_close(file); }
};
using ZipDir = std::unique_ptr<ZZIP_DIR, DirCloser>;
using ZipMember = std::unique_ptr<ZZIP_FILE, FileCloser>;

bool IsDirectoryEntry(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Every member name in archive order.
std::vector<std::string> MemberNames(ZZIP_DIR* dir) {
    std::vector<std::string> names;
    ZZIP_DIRENT entry;
    zzip_rewinddir(dir);
    while (zzip_dir_read(dir, &entry)) {
        names.emplace_back(entry.d_name != nullptr ? entry.d_name : "");
    }
    return names;
}

// Copies one opened member of size bytes to outputPath, through a temporary sibling that is
// renamed over outputPath once the member is whole. The sibling is removed on failure.
bool CopyMember(ZZIP_FILE* member, int64_t size, const std::string& outputPath, bool sync,
                std::vector<char>& block) {
    const std::string partialPath = outputPath + PARTIAL_FILE_SUFFIX;
    platform::File output;
    if (!output.Open(partialPath, platform::File::Mode::WriteTruncate)) {
        WriteLog("FILE=%s,LINE=%d ,Unzip Error, open output error  Path =%s", __FILE__, __LINE__,
                 partialPath.c_str());
        return false;
    }
    bool ok = true;
    int64_t remaining = size;
    while (ok && remaining > 0) {
        const size_t want = remaining < int64_t(block.size()) ? size_t(remaining) : block.size();
        const zzip_ssize_t got = zzip_file_read(member, block.data(), want);
        if (got < 0 || size_t(got) != want) {
            WriteLog("FILE=%s,LINE=%d ,Unzip Error, member read error  Path =%s", __FILE__,
                     __LINE__, outputPath.c_str());
            ok = false;
        } else if (!output.Write(block.data(), want)) {
            WriteLog("FILE=%s,LINE=%d ,Unzip Error, write error  Path =%s", __FILE__, __LINE__,
                     partialPath.c_str());
            ok = false;
        }
        remaining -= int64_t(want);
    }
    ok = ok && (!sync || output.Sync());
    ok = output.Close() && ok;
    ok = ok && platform::SetReplacementMode(partialPath, outputPath);
    if (ok && !platform::RenameReplacing(partialPath, outputPath)) {
        WriteLog("FILE=%s,LINE=%d ,Unzip Error, rename error  Path =%s", __FILE__, __LINE__,
                 outputPath.c_str());
        ok = false;
    }
    if (!ok) platform::DeleteFile(partialPath);
    return ok;
}

// The first member name that is absolute or climbs out of the destination, or null.
const std::string* FirstUnsafeName(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!IsDirectoryEntry(name) && !IsContainedRelativePath(name)) return &name;
    }
    return nullptr;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool QzPackageUnpacker::UnzipPackage(const std::string& archivePath, const std::string& destDir) {
    UnzipTarget target;
    target.destDir = destDir;
    return UnzipPackage(archivePath, target);
}

bool QzPackageUnpacker::CheckMemberNames(const std::string& archivePath) {
    zzip_error_t error = ZZIP_NO_ERROR;
    ZipDir dir(zzip_dir_open(platform::NativePath(archivePath).c_str(), &error));
    if (!dir) {
        WriteLog("FILE=%s,LINE=%d ,Unzip Error, open archive error  Path =%s ,zziperror =%d",
                 __FILE__, __LINE__, archivePath.c_str(), int(error));
        return false;
    }
    const std::vector<std::string> names = MemberNames(dir.get());
    if (const std::string* name = FirstUnsafeName(names)) {
        WriteLog("FILE=%s,LINE=%d ,Unzip Error, unsafe member name  Name =%s", __FILE__, __LINE__,
                 name->c_str());
        return false;
    }
    return true;
}

bool QzPackageUnpacker::UnzipPackage(const std::string& archivePath, const UnzipTarget& target) {
    if (archivePath.empty() || target.destDir.empty()) {
        return false;
    }
    zzip_error_t error = ZZIP_NO_ERROR;
    ZipDir dir(zzip_dir_open(platform::NativePath(archivePath).c_str(), &error));
    if (!dir) {
        WriteLog("FILE=%s,LINE=%d ,Unzip Error, open archive error  Path =%s ,zziperror =%d",
                 __FILE__, __LINE__, archivePath.c_str(), int(error));
        return false;
    }

    // A name that is absolute or climbs out of the destination refuses the whole package
    // before anything is written.
    const std::vector<std::string> names = MemberNames(dir.get());
    if (const std::string* name = FirstUnsafeName(names)) {
        WriteLog("FILE=%s,LINE=%d ,Unzip Error, unsafe member name  Name =%s", __FILE__, __LINE__,
                 name->c_str());
        return false;
    }

    std::vector<char> block(QZ_COPY_BLOCK_SIZE);
    for (const std::string& name : names) {
        if (IsDirectoryEntry(name)) {
            continue;
        }
        ZipMember member(zzip_file_open(dir.get(), name.c_str(), ZZIP_CASELESS));
        if (!member) {
            continue;  // unsupported compression or unreadable entry: passed over
        }
        ZZIP_STAT stat{};
        if (zzip_file_stat(member.get(), &stat) != 0) {
            continue;
        }
        if (stat.st_size == 0) {
            continue;
        }
        if (stat.st_size < 0) {
            WriteLog("FILE=%s,LINE=%d ,Unzip Error, member size error  Name =%s", __FILE__,
                     __LINE__, name.c_str());
            return false;
        }
        const bool held = !target.heldName.empty() && SameNameIgnoringCase(name, target.heldName);
        const std::string outputPath = held ? target.heldPath : target.destDir + "\\" + name;
        CreateFileDir(outputPath, true);
        if (!CopyMember(member.get(), stat.st_size, outputPath, target.syncEach, block)) {
            return false;
        }
    }
    return true;
}
