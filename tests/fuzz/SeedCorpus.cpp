/*
 * Builds the fuzz seed corpus. It publishes three sample client versions and a launcher into a
 * scratch .work directory, once without envelopes and once with them, signs the result, and files
 * each published file under every target that reads it. It then adds a settings file, package
 * members with and without LZMA, and bare deltas, one of them made against DeltaSource. Each seed
 * goes to outDir/<target>/seed-<n>, where n counts up across the whole run, so names never
 * collide.
 */
#include "tests/fuzz/SeedCorpus.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "download/ReleaseSignature.h"
#include "patch/QzPatcher_xdelta.h"
#include "tests/fuzz/DeltaSource.h"
#include "tools/publish/lib/EnvelopeWriter.h"
#include "tools/publish/lib/MemberWriter.h"
#include "tools/publish/lib/ReleaseSigner.h"
#include "tools/publish/lib/TreePublisher.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Creates the parent directories first, so a seed can start a new target folder; an existing file
// is truncated.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Three versions of a small client: version 2 edits, adds and deletes files of version 1,
// version 3 does it again, so the patches hold adds, deltas and deletions.
std::vector<std::map<std::string, std::string>> ClientVersions() {
    const std::string& base = DeltaSource();
    std::string edited = base;
    // The 42-character text replaces 40 bytes at offset 100, so the edited file is 2 bytes longer
    // than the base.
    edited.replace(100, 40, "a changed stretch of the second version...");
    std::string longer = edited + edited.substr(0, 700);
    return {
        {{"Morvane.exe", "\x7f" "ELF game " + base.substr(0, 300)},
         {"data/table.dat", base},
         {"data/old.txt", "removed in the next version\r\n"},
         {"empty.dat", ""}},
        {{"Morvane.exe", "\x7f" "ELF game " + base.substr(0, 300)},
         {"data/table.dat", edited},
         {"data/new.txt", "added\r\n"},
         {"empty.dat", ""}},
        {{"Morvane.exe", "\x7f" "ELF game 3 " + base.substr(0, 280)},
         {"data/table.dat", longer},
         {"data/new.txt", "added, then changed\r\n"},
         {"Data/Maps/x.pak", std::string(900, 'x')}},
    };
}

// Publishes the client versions and a launcher into outDir; envelope as asked.
bool PublishSample(const fs::path& work, bool envelope, std::string* error) {
    PublishRequest request;
    request.outDir = (work / "server").string();
    const auto versions = ClientVersions();
    for (size_t i = 0; i < versions.size(); ++i) {
        // Versions are named "1.0", "1.1" and "1.2" by index.
        const std::string version = "1." + std::to_string(i);
        const fs::path dir = work / ("client-" + version);
        for (const auto& [path, bytes] : versions[i]) WriteBytes(dir / path, bytes);
        request.game.push_back({version, dir.string()});
    }
    const fs::path launcher = work / "launcher";
    WriteBytes(launcher / "DAVureruvo.exe", "\x7f" "ELF launcher");
    WriteBytes(launcher / "launcher.ini", "[launcher]\r\nlauncherUrl=http://127.0.0.1:8620/VELDMOR\r\n");
    request.launcher = VersionSource{"2.0", launcher.string()};
    request.envelope = envelope;
    request.envelopeInstall = envelope;
    request.patch.member.lzmaOptions.chunkSize = 1024;  // several chunks per member
    request.patch.packageBytes = 2048;                   // several packages per patch
    if (!PublishTree(request, nullptr, error)) return false;
    // Signature files beside the metadata, with a key made for the sample.
    SignRequest sign;
    sign.outDir = request.outDir;
    sign.keyPath = (work / "keys" / RELEASE_PRIVATE_KEY_FILE).string();
    // Signing runs only if key generation succeeds.
    return GenerateReleaseKeys((work / "keys").string(), error) && SignReleaseTree(sign, nullptr, error);
}

// The published files each target reads, by file name.
std::vector<std::string> TargetsOf(const fs::path& file) {
    const std::string name = file.filename().string();
    // Checked before the name tests, so any file with the signature suffix goes only to the
    // signature target, whatever its name.
    if (file.extension() == RELEASE_SIGNATURE_SUFFIX) return {"signature"};
    if (name == "GameInfo.ini") return {"versionlist", "envelope", "ini"};
    if (name == "AutoPatch.ini") return {"history", "profile", "ini"};
    // rfind with position 0 succeeds only when the name starts with the prefix.
    if (name.rfind("patchinfo_", 0) == 0) return {"patchinfo", "envelope", "ini", "profile"};
    if (name.rfind("intallinfo_", 0) == 0) return {"installinfo", "envelope"};
    if (file.extension() == ".zip") return {"zip"};
    return {};
}

void AddSeed(const fs::path& outDir, const std::string& target, const std::string& bytes, int& counter) {
    // The counter is incremented before use, so the first seed is seed-1.
    WriteBytes(outDir / target / ("seed-" + std::to_string(++counter)), bytes);
}

}  // namespace

bool WriteSeedCorpus(const std::string& outDirText, std::string* error) {
    const fs::path outDir = outDirText;
    const fs::path work = outDir / ".work";
    std::error_code ec;
    fs::remove_all(work, ec);
    int counter = 0;

    for (bool envelope : {false, true}) {
        // Each pass starts from an empty scratch directory, so the second publish never sees the
        // first one's output.
        fs::remove_all(work, ec);
        if (!PublishSample(work, envelope, error)) return false;
        for (const auto& entry : fs::recursive_directory_iterator(work / "server")) {
            if (!entry.is_regular_file()) continue;
            for (const std::string& target : TargetsOf(entry.path()))
                AddSeed(outDir, target, ReadBytes(entry.path()), counter);
        }
    }

    // A settings file as it ships beside the launcher.
    AddSeed(outDir, "profile",
            "[update]\r\nupdateUrl=http://127.0.0.1:8620/VELDMOR\r\n[repaire]\r\nrepaireUrl=\r\n"
            "[game]\r\ngameUrl = \"http://127.0.0.1:8620/VELDMOR\"\r\n[debug]\r\ndebug=1\r\n",
            counter);

    // Package members, whole and delta, with and without the LZMA layer, and the bare deltas.
    const auto versions = ClientVersions();
    const std::string oldFile = (work / "old.dat").string();
    const std::string newFile = (work / "new.dat").string();
    // The members encode the change from the version-1 table to the version-3 table.
    WriteBytes(oldFile, versions[0].at("data/table.dat"));
    WriteBytes(newFile, versions[2].at("data/table.dat"));
    for (bool lzma : {true, false}) {
        MemberOptions options;
        options.lzma = lzma;
        options.lzmaOptions.chunkSize = 1024;
        const std::string whole = (work / "whole.member").string();
        const std::string delta = (work / "delta.member").string();
        // WriteDeltaMember fills this in, but it is not used here.
        int64_t taggedSize = 0;
        if (!WriteWholeMember(newFile, whole, options, error) ||
            !WriteDeltaMember(oldFile, newFile, delta, options, taggedSize, error))
            return false;
        for (const std::string& member : {whole, delta})
            AddSeed(outDir, lzma ? "lzma" : "tags", ReadBytes(member), counter);
        // Only the non-LZMA delta member feeds the delta target, with its first five bytes cut
        // off; the same cut is applied to the patcher output below.
        if (!lzma) AddSeed(outDir, "delta", ReadBytes(delta).substr(5), counter);
    }
    // A delta against the fixed source itself.
    const std::string sourceFile = (work / "source.dat").string();
    WriteBytes(sourceFile, DeltaSource());
    const std::string deltaFile = (work / "source.delta").string();
    // The delta starts from the same bytes FuzzDelta writes as its source, so this seed applies
    // cleanly there.
    if (QzPatcher_xdelta::Instance().MakeDelta(sourceFile, newFile, deltaFile) != QZP_SUCCESS) {
        if (error) *error = "the delta patcher could not make a delta";
        return false;
    }
    AddSeed(outDir, "delta", ReadBytes(deltaFile).substr(5), counter);

    // Only a successful run removes the scratch directory; the early returns leave it behind.
    fs::remove_all(work, ec);
    return true;
}

}  // namespace fuzz
