// Extraction of package archives with libzip. The archive is read through the platform's
// files (so its name is the system's narrow path and every read goes through the call table),
// members are taken by index in archive order, and sizes are 64-bit.

#include <zip.h>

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

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
    void operator()(zip_file_t* member) const { zip_fclose(member); }
};
using ZipArchive = std::unique_ptr<zip_t, ArchiveCloser>;
using ZipMember = std::unique_ptr<zip_file_t, MemberCloser>;

// The archive file as libzip's data source: a platform file read at the source's position.
struct ArchiveFile {
    std::string path;
    platform::File file;
    uint64_t size = 0;
    uint64_t position = 0;
    zip_error_t error{};
};

zip_int64_t ArchiveFileCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* source = static_cast<ArchiveFile*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: {
        const int64_t size = platform::FileSize(source->path);
        if (size < 0 || !source->file.Open(source->path, platform::File::Mode::Read)) {
            zip_error_set(&source->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        source->size = uint64_t(size);
        source->position = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        const int64_t got = source->file.ReadAt(data, size_t(length), source->position);
        if (got < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, 0);
            return -1;
        }
        source->position += uint64_t(got);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        source->file.Close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = source->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(source->position, source->size, data, length,
                                                              &source->error);
        if (to < 0) return -1;
        source->position = uint64_t(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(source->position);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A name ending in a separator of its own (not in a two-byte character whose second byte
// is 0x5C) is a directory entry.
bool IsDirectoryEntry(const std::string& name) {
    return !name.empty() && FindLastPathSeparator(name) == name.size() - 1;
}

// One member as the archive lists it: its name as stored (code page 936 bytes, never
// converted) and its index.
struct MemberEntry {
    std::string name;
    zip_uint64_t index = 0;
};

// Every member in archive order.
std::vector<MemberEntry> Members(zip_t* archive) {
    std::vector<MemberEntry> members;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        members.push_back({name != nullptr ? name : "", zip_uint64_t(i)});
    }
    return members;
}

// Copies one opened member to outputPath, through a temporary sibling that is renamed over
// outputPath once the member is whole. The sibling is removed on failure. A member that
// yields other than size bytes, or fails its CRC check at its end, is refused.
bool CopyMember(zip_file_t* member, uint64_t size, const std::string& outputPath, bool sync,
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
        const zip_int64_t got = zip_fread(member, block.data(), block.size());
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
    if (ok && total != size) {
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
const std::string* FirstUnsafeName(const std::vector<MemberEntry>& members) {
    for (const MemberEntry& member : members) {
        if (!IsDirectoryEntry(member.name) && !IsContainedRelativePath(member.name)) return &member.name;
    }
    return nullptr;
}

// An open archive with the file it reads (which must outlive it) and its members.
struct OpenedArchive {
    std::unique_ptr<ArchiveFile> file;
    ZipArchive archive;
    std::vector<MemberEntry> members;
};

// Opens the archive and reads its member names. A name that is absolute or climbs out of the
// destination refuses the whole archive before anything is written.
bool OpenCheckedArchive(const std::string& archivePath, OpenedArchive& opened) {
    opened.file = std::make_unique<ArchiveFile>();
    opened.file->path = archivePath;
    zip_error_t error;
    zip_error_init(&error);
    // libzip takes an empty file for an archive without members; it holds no archive at all.
    zip_source_t* source = nullptr;
    if (platform::FileSize(archivePath) == 0) {
        zip_error_set(&error, ZIP_ER_NOZIP, 0);
    } else {
        source = zip_source_function_create(ArchiveFileCallback, opened.file.get(), &error);
    }
    if (source != nullptr) {
        opened.archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!opened.archive) zip_source_free(source);
    }
    if (!opened.archive) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, open archive error  Path =%s ,ziperror =%d",
                            archivePath.c_str(), zip_error_code_zip(&error));
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    opened.members = Members(opened.archive.get());
    if (const std::string* name = FirstUnsafeName(opened.members)) {
        LOG_PATCH_USER.Fail(__LINE__, "Unzip Error, unsafe member name  Name =%s", name->c_str());
        return false;
    }
    return true;
}

// True for a member the reader extracts: stored or deflated, not encrypted. Others (another
// compression method, encryption) are passed over as members that cannot be opened.
bool IsReadableMember(const zip_stat_t& stat) {
    const bool plainMethod = stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE;
    return (stat.valid & ZIP_STAT_SIZE) != 0 && plainMethod && stat.encryption_method == ZIP_EM_NONE;
}

}  // namespace

bool QzPackageUnpacker::UnzipPackage(const std::string& archivePath, const std::string& destDir) {
    UnzipTarget target;
    target.destDir = destDir;
    return UnzipPackage(archivePath, target);
}

bool QzPackageUnpacker::CheckMemberNames(const std::string& archivePath) {
    OpenedArchive opened;
    return OpenCheckedArchive(archivePath, opened);
}

bool QzPackageUnpacker::UnzipPackage(const std::string& archivePath, const UnzipTarget& target) {
    if (archivePath.empty() || target.destDir.empty()) {
        return false;
    }
    OpenedArchive opened;
    if (!OpenCheckedArchive(archivePath, opened)) {
        return false;
    }

    std::vector<char> block(QZ_COPY_BLOCK_SIZE);
    for (const MemberEntry& entry : opened.members) {
        const std::string& name = entry.name;
        if (IsDirectoryEntry(name)) {
            continue;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(opened.archive.get(), entry.index, ZIP_FL_ENC_RAW, &stat) != 0 ||
            !IsReadableMember(stat)) {
            continue;  // unsupported compression or unreadable entry: passed over
        }
        ZipMember member(zip_fopen_index(opened.archive.get(), entry.index, 0));
        if (!member) {
            continue;
        }
        // A member of size 0 is an empty file of the client, created like any other.
        const bool held = !target.heldName.empty() && IsSamePath(name, target.heldName);
        const std::string outputPath = held ? target.heldPath : target.destDir + "\\" + name;
        CreateFileDir(outputPath, true);
        if (!CopyMember(member.get(), stat.size, outputPath, target.syncEach, block)) {
            return false;
        }
        if (!held && target.changedDirs != nullptr) target.changedDirs->NoteFile(outputPath);
    }
    return true;
}
