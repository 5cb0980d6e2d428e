/*
 * Scans a client directory into sorted list entries (narrow path, size, MD5 and CRC texts),
 * formats them as the CRLF version-list text, and publishes one version area from them.
 * PublishVersionArea runs ScanTree first, then copies every listed file into
 * <area>\<prefix><version>, writes the list there (wrapped by MakeEnvelope when asked) and, last,
 * the area's version file. Paths move between code page 936 text, used in lists and error texts,
 * and names on disk through platform::NativePath and DiskNameToNarrow. Copies overwrite and text
 * files are truncated, so a rerun replaces what an earlier run left.
 */
#include "tools/publish/lib/VersionListWriter.h"

#include "download/QzChecksum_CRC.h"
#include "download/QzChecksum_MD5.h"
#include "platform/Files.h"
#include "platform/PathResolve.h"
#include "tools/publish/lib/EnvelopeWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Sets error only when the caller passed one; callers return this false straight away.
bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

// "/" to "\" in a narrow path ("/" is never part of a two-byte character).
std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The name on disk of a narrow (code page 936) path.
fs::path Native(const std::string& path) { return fs::path(platform::NativePath(path)); }

// A failure to create the parent is not checked here because opening the stream then fails and the
// returned state reports it; binary mode keeps the "\r\n" line ends exactly as given.
bool WriteText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool ScanTree(const std::string& dir, const std::vector<std::string>& exclude,
              std::vector<VersionListEntry>& entries, std::string* error) {
    // On failure entries keep only the files scanned before it.
    entries.clear();
    std::error_code ec;
    const fs::path root = Native(dir);
    // Iteration stops at the first error; the error is reported after the loop.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Directories are never listed, so an empty directory leaves no trace in the list.
        if (!it->is_regular_file()) continue;
        VersionListEntry entry;
        // Lists carry narrow text, code page 936, as the launcher reads it; a name on disk
        // (UTF-8) that 936 cannot hold could never be fetched under its own name.
        const std::string diskPath = fs::relative(it->path(), root).generic_string();
        if (!platform::DiskNameToNarrow(diskPath, entry.path)) {
            return Fail(error, "a list path cannot be written in code page 936: " + diskPath);
        }
        entry.path = WithBackslashes(entry.path);
        // Exclusion compares whole narrow paths byte for byte after the "\" conversion, so a
        // nested entry must be given as "sub\file.ext" and a top-level one as "GameInfo.ini"; an
        // excluded file is not checked for "," or "#".
        if (std::find(exclude.begin(), exclude.end(), entry.path) != exclude.end()) continue;
        // A list line separates its fields with ",", so such a path would split the line.
        if (entry.path.find_first_of(",#") != std::string::npos) {
            return Fail(error, "a list path cannot hold \",\" or \"#\": " + diskPath);
        }
        // The checksum classes are given the narrow path, while the size comes from the directory
        // entry already read.
        const std::string file = dir + "\\" + entry.path;
        entry.size = static_cast<int64_t>(it->file_size());
        if (!QzChecksum_MD5::Instance().DigestFileText(file, entry.md5) ||
                   !QzChecksum_CRC::Instance().DigestFileText(file, entry.crc)) {
            return Fail(error, "cannot read " + file);
        }
        entries.push_back(std::move(entry));
    }
    if (ec) return Fail(error, "cannot list " + dir + ": " + ec.message());
    // Sorting by the narrow path bytes makes the list order independent of the order in which the
    // disk returns entries.
    std::sort(entries.begin(), entries.end(),
              [](const VersionListEntry& a, const VersionListEntry& b) { return a.path < b.path; });
    return true;
}

// Numbers files from 0; for version "1.2" and one 1024-byte file "data\a.pak" the text is
// "[Version]\r\nVersion=1.2\r\n[FileList]\r\nFileCount=1\r\nFile0=data\a.pak,<md5>,<crc>,1024,0\r\n".
std::string FormatVersionList(const std::string& version, const std::vector<VersionListEntry>& entries) {
    std::string text = "[Version]\r\nVersion=" + version + "\r\n[FileList]\r\nFileCount=" +
                       std::to_string(entries.size()) + "\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const VersionListEntry& e = entries[i];
        text += "File" + std::to_string(i) + "=" + e.path + "," + e.md5 + "," + e.crc + "," +
                std::to_string(e.size) + "," + std::to_string(e.flag) + "\r\n";
    }
    return text;
}

bool PublishVersionArea(const std::string& clientDir, const std::string& area, const std::string& version,
                        const VersionAreaOptions& options, std::string* error) {
    std::vector<VersionListEntry> entries;
    // Scanning first means nothing is created in the area when a path or file is rejected.
    if (!ScanTree(clientDir, options.exclude, entries, error)) return false;
    // For example area "VELDMOR\GameVersion", prefix "Game_" and version "1.2" give
    // "VELDMOR\GameVersion\Game_1.2".
    const fs::path versionDir = Native(area) / (options.prefix + version);
    std::error_code ec;
    fs::create_directories(versionDir, ec);
    if (ec) return Fail(error, "cannot create " + versionDir.string());
    for (const VersionListEntry& e : entries) {
        const fs::path target = versionDir / Native(e.path);
        // The error of this call is overwritten by copy_file, so only the copy's outcome decides.
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(Native(clientDir) / Native(e.path), target, fs::copy_options::overwrite_existing, ec);
        if (ec) return Fail(error, "cannot copy " + e.path + ": " + ec.message());
    }
    std::string list = FormatVersionList(version, entries);
    if (options.envelope) {
        std::string wrapped;
        if (!MakeEnvelope(list, wrapped)) return Fail(error, "the list is too large to wrap");
        list = std::move(wrapped);
    }
    if (!WriteText(versionDir / VERSION_LIST_FILE_NAME, list)) return Fail(error, "cannot write the list");
    // Written last, so the version file names a version only after its files and list are in
    // place; it holds the bare version text with no line end.
    if (options.writeVersionFile && !WriteText(Native(area) / SERVER_VERSION_FILE_NAME, version)) {
        return Fail(error, "cannot write the version file");
    }
    return true;
}
