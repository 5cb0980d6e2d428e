/*
 * Publishes a whole release tree below outDir. request.game is taken in patch order, its last
 * entry the newest version. Each version is first collected into a sorted file list that includes
 * its generated version list. Then the newest game folder, the install page, a patch between each
 * pair of neighbouring versions and, when given, the launcher are each built below a staging
 * directory and placed beside earlier folders. Only after all folders are placed are the history
 * and version files rewritten, each by one rename. The staging directory is removed on every exit
 * after it is made.
 */
#include "tools/publish/lib/TreePublisher.h"

#include <algorithm>
#include <filesystem>

#include "common/FileDir.h"
#include "common/LayoutNames.h"
#include "download/QzChecksum_MD5.h"
#include "platform/Files.h"
#include "tools/publish/lib/EnvelopeWriter.h"
#include "tools/publish/lib/InstallPageWriter.h"
#include "tools/publish/lib/VersionListWriter.h"
#include "tools/publish/lib/VersionedFolder.h"

namespace {

constexpr const char* kListName = VERSION_LIST_FILE_NAME;

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

// The files of one version: its directory and the list made for it, sorted by path.
bool CollectVersion(const VersionSource& source, bool envelope, const std::string& staging, size_t index,
                    std::vector<TreeFile>& files, std::string* error) {
    std::vector<VersionListEntry> entries;
    // The list's own name is excluded from the scan, so a list already in the source directory is
    // not taken as a game file; the generated one is added below.
    if (!ScanTree(source.dir, {kListName}, entries, error)) return false;
    std::string list = FormatVersionList(source.version, entries);
    if (envelope) {
        std::string wrapped;
        if (!MakeEnvelope(list, wrapped)) return Fail(error, "the list of " + source.version + " is too large to wrap");
        list = std::move(wrapped);
    }
    // The index keeps the list files of different versions apart in the shared staging directory.
    const std::string listFile = staging + "\\GameInfo_" + std::to_string(index) + ".ini";
    if (!platform::WriteWholeFile(listFile, list)) return Fail(error, "cannot write " + listFile);

    files.clear();
    for (const VersionListEntry& e : entries) {
        files.push_back({e.path, source.dir + "\\" + e.path, e.md5, e.size});
    }
    // The list entry's size and MD5 are those of the text as written, envelope included.
    TreeFile listEntry{kListName, listFile, "", int64_t(list.size())};
    if (!QzChecksum_MD5::Instance().DigestFileText(listFile, listEntry.md5)) {
        return Fail(error, "cannot digest " + listFile);
    }
    files.push_back(listEntry);
    // Sorted by path because PublishPatch needs both of its trees in path order.
    std::sort(files.begin(), files.end(), [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
    return true;
}

// Writes a file that players read in place (a version file, the patch history) whole or not
// at all: a reader sees the old text or the new one.
bool WriteMutableFile(const std::string& path, const std::string& text, std::string* error) {
    const std::string temporary = path + ".tmp";
    // The text goes to path + ".tmp" first and is renamed over path, so a failed write leaves the
    // old file in place.
    if (!CreateFileDir(path, true) || !platform::WriteWholeFile(temporary, text) ||
        !platform::RenameReplacing(temporary, path)) {
        return Fail(error, "cannot write " + path);
    }
    return true;
}

// Puts a versioned folder built below `stagedArea` in place below the tree's `area`.
bool PlaceFolder(const std::string& stagedArea, const std::string& out, const std::string& area,
                 const std::string& name, std::string* error) {
    // Any placement result other than Refused counts as success.
    return PlaceVersionedFolder(stagedArea + "\\" + name, out + "\\" + area + "\\" + name, error) !=
           FolderPlacement::Refused;
}

}  // namespace

bool PublishTree(const PublishRequest& request, const std::function<void(const std::string&)>& progress,
                 std::string* error) {
    auto say = [&](const std::string& line) {
        if (progress) progress(line);
    };
    // Without a game version there is no newest version to publish.
    if (request.outDir.empty() || request.game.empty()) return Fail(error, "nothing to publish");
    const std::string& out = request.outDir;
    const VersionSource& newest = request.game.back();
    const std::string staging = out + "\\publish.tmp";
    if (!CreateFileDir(staging, false)) return Fail(error, "cannot create " + staging);
    // Every failure return after this point calls cleanUp; removal errors are ignored.
    auto cleanUp = [&] {
        std::error_code ec;
        std::filesystem::remove_all(platform::NativePath(staging), ec);
    };

    std::vector<std::vector<TreeFile>> versions(request.game.size());
    for (size_t i = 0; i < request.game.size(); ++i) {
        if (!CollectVersion(request.game[i], request.envelope, staging, i, versions[i], error)) {
            cleanUp();
            return false;
        }
    }

    // Every versioned folder is built below `built` and put in place beside the ones
    // published before; the files that name the newest versions change only at the end.
    const std::string built = staging + "\\built";
    say("game version " + newest.version + " for the repair");
    VersionAreaOptions area;
    area.prefix = GAME_VERSION_PREFIX;
    area.envelope = request.envelope;
    area.exclude = {kListName};
    // The area's version file is left to the end of PublishTree, so players keep seeing the old
    // version until every folder is placed.
    area.writeVersionFile = false;
    if (!PublishVersionArea(newest.dir, built + "\\" + GAME_AREA, newest.version, area, error) ||
        !PlaceFolder(built + "\\" + GAME_AREA, out, GAME_AREA, GAME_VERSION_PREFIX + newest.version, error)) {
        cleanUp();
        return false;
    }

    // The install page defaults to the newest version. A named one must equal a game version
    // exactly, and the first match is used.
    size_t installIndex = request.game.size() - 1;
    if (!request.installVersion.empty()) {
        auto found = std::find_if(request.game.begin(), request.game.end(),
                                  [&](const VersionSource& v) { return v.version == request.installVersion; });
        if (found == request.game.end()) {
            cleanUp();
            return Fail(error, "no game version " + request.installVersion + " to install");
        }
        installIndex = size_t(found - request.game.begin());
    }
    const std::string& installVersion = request.game[installIndex].version;
    say("install page " + installVersion);
    InstallPageOptions install;
    // The install page splits its packages with the same size budget as the patches.
    install.packageBytes = request.patch.packageBytes;
    install.envelope = request.envelopeInstall;
    install.writeVersionFile = false;
    if (!PublishInstallPage(built + "\\" + INSTALL_AREA, installVersion, versions[installIndex], install, error) ||
        !PlaceFolder(built + "\\" + INSTALL_AREA, out, INSTALL_AREA, INSTALL_PAGE_PREFIX + installVersion, error)) {
        cleanUp();
        return false;
    }

    std::vector<std::pair<std::string, std::string>> history;
    // Patches join only neighbouring versions: versions 1, 2, 3 give patches 1 to 2 and 2 to 3. A
    // single version gives none, and FormatPatchHistory then writes a history meaning nothing to
    // patch.
    for (size_t i = 1; i < request.game.size(); ++i) {
        const std::string& from = request.game[i - 1].version;
        const std::string& to = request.game[i].version;
        // A copy of the patch options, with the envelope taken from request.envelope instead of
        // request.patch.
        PatchOptions options = request.patch;
        options.envelope = request.envelope;
        PatchStats stats;
        if (!PublishPatch(built + "\\" + PATCH_AREA, from, versions[i - 1], to, versions[i], options, &stats, error) ||
            !PlaceFolder(built + "\\" + PATCH_AREA, out, PATCH_AREA, PATCH_DIR_PREFIX + from + "_" + to, error)) {
            cleanUp();
            return false;
        }
        say("patch " + from + " -> " + to + ": " + std::to_string(stats.adds) + " added, " +
            std::to_string(stats.updates) + " updated (" + std::to_string(stats.deltas) + " as deltas), " +
            std::to_string(stats.deletes) + " deleted" + (stats.listIncluded ? " game files and the new GameInfo.ini, " : ", ") +
            std::to_string(stats.packages) + " packages");
        history.emplace_back(from, to);
    }
    if (request.launcher) {
        say("launcher version " + request.launcher->version);
        VersionAreaOptions launcher;
        launcher.prefix = LAUNCHER_VERSION_PREFIX;
        launcher.envelope = request.envelope;
        launcher.exclude = {kListName};
        launcher.writeVersionFile = false;
        if (!PublishVersionArea(request.launcher->dir, built + "\\" + LAUNCHER_AREA, request.launcher->version,
                                launcher, error) ||
            !PlaceFolder(built + "\\" + LAUNCHER_AREA, out, LAUNCHER_AREA,
                         LAUNCHER_VERSION_PREFIX + request.launcher->version, error)) {
            cleanUp();
            return false;
        }
    }

    // Last, the files that name the newest versions: a player reads either the old ones,
    // whose folders are untouched, or the new ones, whose folders are all in place.
    const auto versionFile = [&](const char* areaName) {
        return out + "\\" + areaName + "\\" + SERVER_VERSION_FILE_NAME;
    };
    // The && chain stops at the first failed write, so later files keep their old text; the order
    // is history, install version, game version, then the launcher's.
    bool written = WriteMutableFile(out + PATCH_HISTORY_FILE, FormatPatchHistory(history, newest.version), error) &&
                   WriteMutableFile(versionFile(INSTALL_AREA), installVersion, error) &&
                   WriteMutableFile(versionFile(GAME_AREA), newest.version, error);
    if (written && request.launcher) {
        written = WriteMutableFile(versionFile(LAUNCHER_AREA), request.launcher->version, error);
    }
    // Staging is removed whether or not the version files were written.
    cleanUp();
    return written;
}
