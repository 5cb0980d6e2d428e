#pragma once
// The game root fixture with three client trees that the publisher turns into an update
// server tree (install page, patch history, patches) and that tests install directly, each
// under any version text. Between the trees files are added, changed a little (a delta),
// changed wholly and deleted:
//   tree 0: Morvane.exe, data/a.pak, data/old.txt, readme.txt
//   tree 1: data/a.pak changed a little, readme.txt changed, data/new.bin added,
//           data/old.txt deleted
//   tree 2: Morvane.exe replaced, data/a.pak changed a little, data/sub/added.dat added

#include "tests/Procedure/GameRootTest.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class GameVersionsTest : public GameRootTest {
protected:
    using Files = std::map<std::string, std::string>;

    // The files of tree 0, 1 or 2.
    static Files Tree(int tree);
    // Writes tree below the root once and returns its directory.
    std::string TreeDir(int tree);

    // Publishes the versions (version text, tree), oldest first, into "server/VELDMOR": the
    // patch between each pair in turn, the install page of installVersion (empty: the
    // newest), lists and patch descriptions enveloped when envelope is set. Packages hold
    // at most packageBytes of members each.
    void Publish(const std::vector<std::pair<std::string, int>>& versions, const std::string& installVersion = "",
                 bool envelope = true, uint64_t packageBytes = 1024);

    // The version list the publisher made for tree as version.
    std::string ListOf(const std::string& version, int tree, bool envelope = true);
    // Replaces the client with tree and its list as version.
    void InstallClient(const std::string& version, int tree, bool envelope = true);
    // Adds a test failure for each difference between the client and the files of tree
    // with its list as version.
    void ExpectClient(const std::string& version, int tree, bool envelope = true);

    // A byte count as the procedures send it ("%lf").
    static std::string Lf(double value);
    // The files in a server directory (below "server/VELDMOR"), by name.
    std::vector<std::string> ServerFiles(const std::string& dir, const std::string& extension) const;
};
