/*
 * Produces one package member file in two steps. First it writes a tagged file at memberPath +
 * ".tagged", holding either QZ_TAG_COPY followed by the file's bytes or a delta made by
 * QzPatcher_xdelta. Then Finish either renames that file to memberPath or encodes it into
 * memberPath as LZMA chunks and deletes it. WriteDeltaMember also reports the tagged delta's size,
 * so the caller can choose between delta and whole file before any compression is applied.
 */
#include "tools/publish/lib/MemberWriter.h"

#include <vector>

#include "patch/PackageFormat.h"
#include "patch/QzPatcher_xdelta.h"
#include "platform/Files.h"

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

// Writes the tag followed by the bytes of file to path, streaming.
bool WriteTagged(const char (&tag)[QZ_TAG_SIZE], const std::string& file, const std::string& path,
                 std::string* error) {
    platform::File in;
    platform::File out;
    if (!in.Open(file, platform::File::Mode::Read)) return Fail(error, "cannot read " + file);
    if (!out.Open(path, platform::File::Mode::WriteTruncate) || !out.Write(tag, QZ_TAG_SIZE)) {
        return Fail(error, "cannot write " + path);
    }
    // The copy goes through a 1 MiB block, so a large file is never held whole in memory; a read
    // of 0 bytes ends it.
    std::vector<char> block(1 << 20);
    for (;;) {
        const int64_t got = in.Read(block.data(), block.size());
        if (got < 0) return Fail(error, "cannot read " + file);
        if (got == 0) break;
        if (!out.Write(block.data(), size_t(got))) return Fail(error, "cannot write " + path);
    }
    if (!out.Close()) return Fail(error, "cannot write " + path);
    return true;
}

// Puts the LZMA layer over the tagged file when asked, leaving the member at memberPath.
bool Finish(const std::string& tagged, const std::string& memberPath, const MemberOptions& options,
            std::string* error) {
    if (!options.lzma) {
        if (tagged != memberPath && !platform::RenameReplacing(tagged, memberPath)) {
            return Fail(error, "cannot write " + memberPath);
        }
        return true;
    }
    const bool ok = WriteLzmaMemberFile(tagged, memberPath, options.lzmaOptions, error);
    // The tagged file is removed whether or not the encoding succeeded; ok carries the result and
    // error carries the reason.
    platform::RemoveFile(tagged);
    return ok;
}

}  // namespace

bool WriteWholeMember(const std::string& file, const std::string& memberPath,
                      const MemberOptions& options, std::string* error) {
    const std::string tagged = memberPath + ".tagged";
    // A failed copy can leave a partial tagged file behind, so it is removed before returning.
    if (!WriteTagged(QZ_TAG_COPY, file, tagged, error)) {
        platform::RemoveFile(tagged);
        return false;
    }
    return Finish(tagged, memberPath, options, error);
}

bool WriteDeltaMember(const std::string& oldFile, const std::string& newFile,
                      const std::string& memberPath, const MemberOptions& options,
                      int64_t& taggedSize, std::string* error) {
    const std::string tagged = memberPath + ".tagged";
    platform::RemoveFile(tagged);  // the encoder does not overwrite
    const QzPatcherResult result = QzPatcher_xdelta::Instance().MakeDelta(oldFile, newFile, tagged);
    if (result != QZP_SUCCESS) {
        platform::RemoveFile(tagged);
        return Fail(error, "cannot make the delta of " + newFile + " (code " +
                               std::to_string(static_cast<int>(result)) + ")");
    }
    // Measured before Finish, so this is the size of the tagged delta without any LZMA layer.
    taggedSize = platform::FileSize(tagged);
    return Finish(tagged, memberPath, options, error);
}
