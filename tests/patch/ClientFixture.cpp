#include "tests/patch/ClientFixture.h"

#include <filesystem>

#include "common/CopyIntoPlace.h"
#include "patch/QzPatchUser.h"
#include "patch/QzVersionRepairInfo.h"
#include "tests/patch/PackageTestData.h"
#include "tools/publish/lib/EnvelopeWriter.h"
#include "tests/support/TestBytes.h"
#include "tools/publish/lib/TreePublisher.h"
#include "tools/publish/lib/VersionListWriter.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFileMakingDirs;

namespace patchtest {

namespace {

using testsupport::RandomBytes;

// 1.0.1 edits the 1.0.0 executable, replaces a.pak, adds new.bin and drops gone.txt. 1.0.2 starts
// as a copy of 1.0.1, edits the executable again, drops new.bin and adds sub/added.txt. Each blob
// gets its own seed, so no two blobs are equal.
std::map<std::string, Tree> MakeVersions() {
    using packagetest::EditedCopy;
    using packagetest::MixedData;
    std::map<std::string, Tree> v;
    Tree& a = v["1.0.0"];
    a["client/Morvane.exe"] = MixedData(200000, 1);
    a["client/data/a.pak"] = RandomBytes(30000, 2);
    a["client/data/gone.txt"] = "removed in 1.0.1";
    a["readme.txt"] = "version one";
    Tree& b = v["1.0.1"];
    b["client/Morvane.exe"] = EditedCopy(a["client/Morvane.exe"], 3);
    b["client/data/a.pak"] = RandomBytes(30000, 4);
    b["client/data/new.bin"] = MixedData(70000, 5);
    b["readme.txt"] = "version two";
    Tree& c = v["1.0.2"];
    c = b;
    c["client/Morvane.exe"] = EditedCopy(b["client/Morvane.exe"], 6);
    c.erase("client/data/new.bin");
    c["client/sub/added.txt"] = "added in 1.0.2";
    return v;
}

// Built once per process on first use and shared by every fixture.
const std::map<std::string, Tree>& AllVersions() {
    static const std::map<std::string, Tree> versions = MakeVersions();
    return versions;
}

// A relative path equals skipTop only at the top level ("x/launcher" does not), and that folder is
// not entered.
Tree FilesBelow(const std::string& dir, const std::string& skipTop) {
    Tree files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), dir).generic_string();
        if (rel == skipTop) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[rel] = ReadFile(it->path().string());
    }
    return files;
}

}  // namespace

ClientFixture::ClientFixture() {
    fs::create_directories(m_dir / "game/launcher");
    m_cwd.emplace(m_dir / "game/launcher");
}

// Empties both game and game/launcher while keeping the launcher folder itself. Note that a child
// named launcher inside game/launcher would also survive.
void ClientFixture::ResetGame() {
    for (const std::string& dir : {m_dir / "game", m_dir / "game/launcher"}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
        }
    }
}

const Tree& ClientFixture::Version(const std::string& version) { return AllVersions().at(version); }

const std::vector<std::string>& ClientFixture::Versions() {
    static const std::vector<std::string> names = {"1.0.0", "1.0.1", "1.0.2"};
    return names;
}

void ClientFixture::Publish(const FixtureOptions& options) {
    for (const std::string& v : Versions()) {
        for (const auto& [path, data] : Version(v)) WriteFileMakingDirs(m_dir / ("src/" + v + "/" + path), data);
    }
    PublishRequest request;
    request.envelope = options.envelope;
    request.patch.member.lzma = options.lzma;
    request.patch.member.lzmaOptions.level = 1;
    // The largest member is 200000 bytes, which gives several 64 KiB chunks; 60 KiB packages
    // likewise split the patch into several packages.
    request.patch.member.lzmaOptions.chunkSize = 64 * 1024;  // several chunks per member
    request.patch.packageBytes = 60 * 1024;                  // several packages
    std::string error;
    // Each case publishes anew: a published folder is never rewritten with other options.
    fs::remove_all(m_dir / "www-install");
    fs::remove_all(m_dir / "www");
    request.outDir = m_dir / "www-install";
    // The install page is published for 1.0.0 alone; www then gets all three versions.
    request.game = {{"1.0.0", m_dir / "src/1.0.0"}};
    ASSERT_TRUE(PublishTree(request, nullptr, &error)) << error;
    request.outDir = m_dir / "www";
    request.game.clear();
    for (const std::string& v : Versions()) request.game.push_back({v, m_dir / ("src/" + v)});
    ASSERT_TRUE(PublishTree(request, nullptr, &error)) << error;
    // ASSERT returns early on failure, so m_envelope changes only after both publishes succeed.
    m_envelope = options.envelope;
}

std::string ClientFixture::StageInstall() {
    fs::remove_all(Launcher("temp_game_install"));
    fs::copy(m_dir / "www-install/InstallVersion/InstallPage_1.0.0", Launcher("temp_game_install"));
    // Backslash paths are the form the client code is given; here the path is relative to
    // game/launcher.
    return "temp_game_install\\intallinfo_1.0.0.ini";
}

void ClientFixture::InstallBase() {
    QzPatchUser user({});
    user.SetInstallFile(StageInstall(), "temp_game_install");
    ASSERT_EQ(user.InstallGamePage(), CP_USER_SUCCESS);
}

// For example, "1.0.0" to "1.0.1" gives "patchinfo_1.0.0_1.0.1.ini".
std::string ClientFixture::PatchInfoName(const std::string& from, const std::string& to) {
    return "patchinfo_" + from + "_" + to + ".ini";
}

std::string ClientFixture::StagePatch(const std::string& from, const std::string& to) {
    const std::string name = "AutoPatch_" + from + "_" + to;
    fs::remove_all(Launcher("temp_patch/" + name));
    fs::create_directories(Launcher("temp_patch"));
    fs::copy(m_dir / ("www/AutoPatch/" + name), Launcher("temp_patch/" + name));
    // For example, "1.0.0" to "1.0.1" gives "temp_patch\\AutoPatch_1.0.0_1.0.1".
    return "temp_patch\\" + name;
}

QzPatchUserResult ClientFixture::RunPatch(const std::string& patchDir, const std::string& name, platform::WindowHandle window) {
    QzPatchUser user(window);
    user.SetPatchFile(name, patchDir);
    // The client folder is the parent of game/launcher, which is the game folder.
    user.m_strClientDir = "..\\";
    return user.UpdatePatchFile();
}

QzPatchUserResult ClientFixture::ApplyPatch(const std::string& from, const std::string& to, platform::WindowHandle window) {
    return RunPatch(StagePatch(from, to), PatchInfoName(from, to), window);
}

QzPatchInfo ClientFixture::ReadDescription(const std::string& patchDir, const std::string& name) {
    const std::string copy = m_dir / "description-copy.ini";
    // Removed first: the Windows runtime's copy does not overwrite.
    fs::remove(copy);
    fs::copy_file(Launcher(patchDir + "/" + name), copy);
    QzPatchInfo info;
    EXPECT_EQ(info.InputPatchInfoFile(copy), 0);
    return info;
}

Tree ClientFixture::ClientTree() const { return FilesBelow(m_dir / "game", "launcher"); }

std::string ClientFixture::InstalledVersion() const {
    // An empty string means no version list exists yet, as before InstallBase.
    if (!fs::exists(Game("GameInfo.ini"))) return "";
    QzVersionRepairInfo list;
    EXPECT_TRUE(list.InputVerRepairInfoFile(Game("GameInfo.ini")));
    return list.GetVersion();
}

std::string ClientFixture::ExpectedList(const std::string& version) const {
    std::vector<VersionListEntry> entries;
    EXPECT_TRUE(ScanTree(m_dir / ("src/" + version), {"GameInfo.ini"}, entries));
    std::string list = FormatVersionList(version, entries);
    std::string wrapped;
    // If wrapping fails, the plain list is returned.
    if (m_envelope && MakeEnvelope(list, wrapped)) list = wrapped;
    return list;
}

// The client must hold exactly the version's files plus GameInfo.ini. Missing, differing and extra
// files are each reported by path.
void ClientFixture::ExpectClientIs(const std::string& version) const {
    Tree expected = Version(version);
    expected["GameInfo.ini"] = ExpectedList(version);
    const Tree client = ClientTree();
    EXPECT_EQ(client.size(), expected.size());
    for (const auto& [path, data] : expected) {
        const auto found = client.find(path);
        if (found == client.end()) {
            ADD_FAILURE() << path << " missing";
        } else {
            EXPECT_TRUE(found->second == data) << path << " differs from " << version;
        }
    }
    for (const auto& item : client) EXPECT_EQ(expected.count(item.first), 1u) << item.first << " left over";
}

// Each file must equal its content in at least one of the given versions, so a mix of old and new
// files passes but a torn file does not. A path that is in none of the versions also fails.
void ClientFixture::ExpectEveryFileWhole(const std::vector<std::string>& versions) const {
    for (const auto& [path, data] : ClientTree()) {
        // A temporary sibling left by a crash is not a client file.
        if (path.ends_with(PARTIAL_FILE_SUFFIX)) continue;
        bool whole = false;
        for (const std::string& v : versions) {
            if (path == "GameInfo.ini") {
                whole = whole || data == ExpectedList(v);
            } else {
                const Tree& files = Version(v);
                const auto found = files.find(path);
                whole = whole || (found != files.end() && found->second == data);
            }
        }
        EXPECT_TRUE(whole) << path << " is not whole";
    }
}

}  // namespace patchtest
