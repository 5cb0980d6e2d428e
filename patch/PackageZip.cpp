// Extraction of package archives with zziplib.

#include <zzip/zzip.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/CopyIntoPlace.h"
#include "common/FileDir.h"
#include "common/NarrowPath.h"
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

// A name ending in a separator of its own (not in a two-byte character whose second byte
// is 0x5C) is a directory entry.
bool IsDirectoryEntry(const std::string& name) {
    return !name.empty() && FindLastPathSeparator(name) == name.size() - 1;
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

// Copies one opened member to outputPath, through a temporary sibling that is renamed over
// outputPath once the member is whole. The sibling is removed on failure. zziplib reports a
// member's size in an int, which holds only the low 32 bits of a member of 2 GiB or more: the
// member is read to its end, and the bytes read must agree with those 32 bits, so large
// members come out whole and a member cut short is still refused.
bool CopyMember(ZZIP_FILE* member, uint32_t sizeLow32, const std::string& outputPath, bool sync,
                std::vector<char>& block) {
    const std::string partialPath = outputPath + PARTIAL_FILE_SUFFIX;
    platform::File output;
    if (!output.Open(partialPath, platform::File::Mode::CreateFresh)) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, open output error  Path =%s", partialPath.c_str());
        return false;
    }
    bool ok = true;
    uint64_t total = 0;
    while (ok) {
        const zzip_ssize_t got = zzip_file_read(member, block.data(), block.size());
        if (got == 0) break;
        if (got < 0) {
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, member read error  Path =%s", outputPath.c_str());
            ok = false;
        } else if (!output.Write(block.data(), size_t(got))) {
            LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, write error  Path =%s", partialPath.c_str());
            ok = false;
        }
        total += uint64_t(got > 0 ? got : 0);
    }
    if (ok && uint32_t(total) != sizeLow32) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, member read error  Path =%s", outputPath.c_str());
        ok = false;
    }
    ok = ok && (!sync || output.Sync());
    ok = output.Close() && ok;
    // A file written over keeps its mode; a new one gets the installed mode of its content.
    ok = ok && platform::SetInstalledMode(partialPath, outputPath);
    if (ok && platform::PathExists(outputPath)) platform::SetNormalAttributes(outputPath);
    if (ok && !platform::RenameReplacing(partialPath, outputPath)) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, rename error  Path =%s", outputPath.c_str());
        ok = false;
    }
    if (!ok) platform::RemoveFile(partialPath);
    return ok;
}

// The first member name that is absolute or climbs out of the destination, or null.
const std::string* FirstUnsafeName(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!IsDirectoryEntry(name) && !IsContainedRelativePath(name)) return &name;
    }
    return nullptr;
}

// Opens the archive and reads its member names. A name that is absolute or climbs out of the
// destination refuses the whole archive before anything is written.
bool OpenCheckedArchive(const std::string& archivePath, ZipDir& dir, std::vector<std::string>& names) {
    zzip_error_t error = ZZIP_NO_ERROR;
    dir.reset(zzip_dir_open(platform::NativePath(archivePath).c_str(), &error));
    if (!dir) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, open archive error  Path =%s ,zziperror =%d",
                            archivePath.c_str(), int(error));
        return false;
    }
    names = MemberNames(dir.get());
    if (const std::string* name = FirstUnsafeName(names)) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, unsafe member name  Name =%s", name->c_str());
        return false;
    }
    return true;
}

}  // namespace

bool QzPackageUnpacker::UnzipPackage(const std::string& archivePath, const std::string& destDir) {
    UnzipTarget target;
    target.destDir = destDir;
    return UnzipPackage(archivePath, target);
}

bool QzPackageUnpacker::CheckMemberNames(const std::string& archivePath) {
    ZipDir dir;
    std::vector<std::string> names;
    return OpenCheckedArchive(archivePath, dir, names);
}

bool QzPackageUnpacker::UnzipPackage(const std::string& archivePath, const UnzipTarget& target) {
    if (archivePath.empty() || target.destDir.empty()) {
        return false;
    }
    ZipDir dir;
    std::vector<std::string> names;
    if (!OpenCheckedArchive(archivePath, dir, names)) {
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
        // A member of size 0 is an empty file of the client, created like any other.
        const bool held = !target.heldName.empty() && IsSamePath(name, target.heldName);
        const std::string outputPath = held ? target.heldPath : target.destDir + "\\" + name;
        CreateFileDir(outputPath, true);
        if (!CopyMember(member.get(), static_cast<uint32_t>(stat.st_size), outputPath, target.syncEach, block)) {
            return false;
        }
        if (!held && target.changedDirs != nullptr) target.changedDirs->NoteFile(outputPath);
    }
    return true;
}
