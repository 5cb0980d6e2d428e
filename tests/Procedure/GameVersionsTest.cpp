/*
 * Builds the version fixtures: cumulative client trees 0 to 3 of deterministic files, each written
 * once to its own directory. The trees are published into the served tree with the publishing
 * library and installed into the game root with a matching installed list. Afterwards the game
 * root is compared back against a tree. Installed lists are always rebuilt from the tree
 * directories, so they match what the publisher lists.
 */
#include "tests/Procedure/GameVersionsTest.h"

#include "tools/publish/lib/EnvelopeWriter.h"
#include "tools/publish/lib/TreePublisher.h"
#include "tools/publish/lib/VersionListWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Deterministic text-like bytes, so that deltas between versions stay small.
std::string Blob(uint32_t seed, size_t size) {
    std::string data(size, '\0');
    for (char& c : data) {
        // A linear congruential step. Bits 16 and up taken modulo 26 give a lower-case letter, so
        // the same seed and size always give the same bytes.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return data;
}

// The client's files below root, relative with "/" separators; the launcher's directory
// and the installed list are left out.
std::map<std::string, std::string> ClientFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        // The launcher's directory is skipped without descending into it, so the launcher's own
        // files never count as client files.
        if (relative == "launcher") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && relative != "GameInfo.ini") {
            files[relative] = testsupport::ReadFile(it->path().string());
        }
    }
    return files;
}

}  // namespace

GameVersionsTest::Files GameVersionsTest::Tree(int tree) {
    // a.pak differs between trees only in 8 bytes at offset 5000 and 8 bytes at offset 15000,
    // which keeps the patch deltas small.
    std::string pak = Blob(1, 24000);
    Files files = {{"Morvane.exe", Blob(10, 5000)}, {"data/old.txt", "old"}, {"readme.txt", "readme 0"}};
    if (tree >= 1) {
        pak.replace(5000, 8, "CHANGED1");
        files.erase("data/old.txt");
        files["readme.txt"] = "readme 1";
        files["data/new.bin"] = Blob(2, 3000);
    }
    if (tree >= 2) {
        pak.replace(15000, 8, "CHANGED2");
        files["Morvane.exe"] = Blob(11, 5000);
        files["data/sub/added.dat"] = "added";
    }
    // Tree 3 includes all changes of trees 1 and 2, since each step applies on top of the earlier
    // ones.
    if (tree >= 3) {
        // Only the case of a name changes, and its content with it.
        files.erase("readme.txt");
        files["README.TXT"] = "readme 3";
    }
    files["data/a.pak"] = pak;
    return files;
}

std::string GameVersionsTest::TreeDir(int tree) {
    const std::string dir = m_dir / ("tree" + std::to_string(tree));
    // A tree's files depend only on its number, so its directory is written once per test and
    // reused by Publish and ListOf.
    if (!fs::exists(dir)) {
        for (const auto& [path, data] : Tree(tree)) testsupport::WriteFileMakingDirs(dir + "/" + path, data);
    }
    return dir;
}

void GameVersionsTest::Publish(const std::vector<std::pair<std::string, int>>& versions,
                               const std::string& installVersion, bool envelope, uint64_t packageBytes) {
    PublishRequest request;
    request.outDir = m_dir / "server/VELDMOR";
    for (const auto& [version, tree] : versions) request.game.push_back({version, TreeDir(tree)});
    request.installVersion = installVersion;
    request.envelope = envelope;
    request.patch.packageBytes = packageBytes;
    std::string error;
    // The ASSERT returns only from Publish, with the publisher's error text in the failure
    // message.
    ASSERT_TRUE(PublishTree(request, {}, &error)) << error;
}

std::string GameVersionsTest::ListOf(const std::string& version, int tree, bool envelope) {
    std::vector<VersionListEntry> entries;
    // GameInfo.ini is excluded from the scan, so the list describes only the client's own files.
    EXPECT_TRUE(ScanTree(TreeDir(tree), {"GameInfo.ini"}, entries));
    std::string list = FormatVersionList(version, entries);
    std::string wrapped;
    if (envelope) {
        EXPECT_TRUE(MakeEnvelope(list, wrapped));
    }
    return envelope ? wrapped : list;
}

void GameVersionsTest::InstallClient(const std::string& version, int tree, bool envelope) {
    const std::string root = m_dir / "game";
    // Everything except the launcher's directory is removed first, so no file from an earlier case
    // survives into the next.
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
    }
    for (const auto& [path, data] : Tree(tree)) testsupport::WriteFileMakingDirs(root + "/" + path, data);
    testsupport::WriteFile(root + "/GameInfo.ini", ListOf(version, tree, envelope));
}

void GameVersionsTest::ExpectClient(const std::string& version, int tree, bool envelope) {
    const Files want = Tree(tree);
    const Files have = ClientFiles(m_dir / "game");
    // Checks both directions: each expected file is present with equal bytes, and the loop below
    // rejects any extra file.
    for (const auto& [path, data] : want) {
        auto found = have.find(path);
        if (found == have.end()) {
            ADD_FAILURE() << path << " is missing";
        } else {
            EXPECT_TRUE(found->second == data) << path << " differs";
        }
    }
    for (const auto& [path, data] : have) EXPECT_TRUE(want.count(path)) << path << " should not be there";
    EXPECT_TRUE(Game("GameInfo.ini") == ListOf(version, tree, envelope)) << "the installed list is not that of " << version;
}

std::string GameVersionsTest::Lf(double value) {
    char text[64];
    // %lf prints six decimals, so 1500 becomes 1500.000000, matching the procedure's messages.
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

std::vector<std::string> GameVersionsTest::ServerFiles(const std::string& dir, const std::string& extension) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir / ("server/VELDMOR/" + dir))) {
        if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
    }
    // Sorted so that the package order does not depend on the order of directory entries.
    std::sort(names.begin(), names.end());
    return names;
}
