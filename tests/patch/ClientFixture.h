#pragma once
// A game root for the applier tests, laid out as the launcher sees it: the launcher's
// directory "game/launcher" is the current directory, the client is its parent "..\", and
// an update server tree published from three versions of a small client lies beside it.
//   1.0.0 -> 1.0.1: an executable changed (delta), an archive replaced (whole file), a new
//                   file, a deleted file, a text changed; the version list updated.
//   1.0.1 -> 1.0.2: the executable changed again (delta), the new file deleted, a file
//                   added in a new directory.
// Patch members are LZMA-chunked (several chunks each), patches span several packages, and
// lists and patch descriptions are enveloped unless asked otherwise.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "patch/QzPatchInfo.h"
#include "patch/QzPatchUser.h"
#include "platform/Window.h"
#include "tests/support/TempDir.h"

namespace patchtest {

using Tree = std::map<std::string, std::string>;  // relative path ("/") -> bytes

struct FixtureOptions {
    bool lzma = true;
    bool envelope = true;
};

class ClientFixture : public ::testing::Test {
public:
    ClientFixture();

    // The source tree of a version ("1.0.0", "1.0.1", "1.0.2").
    static const Tree& Version(const std::string& version);
    static const std::vector<std::string>& Versions();

    // Empties the game root and the launcher's directory (which stays the current one).
    void ResetGame();
    // Publishes the install page of 1.0.0 and the patches of the chain.
    void Publish(const FixtureOptions& options = {});
    // Copies the install page of 1.0.0 to "temp_game_install" and returns the description's
    // path there.
    std::string StageInstall();
    // Installs 1.0.0 through the applier; asserts success.
    void InstallBase();
    // Copies the patch from -> to into "temp_patch\AutoPatch_<from>_<to>" and returns that
    // directory; the description's name is PatchInfoName(from, to).
    std::string StagePatch(const std::string& from, const std::string& to);
    static std::string PatchInfoName(const std::string& from, const std::string& to);
    // Applies a staged patch with the client directory "..\".
    QzPatchUserResult RunPatch(const std::string& patchDir, const std::string& name, platform::WindowHandle window = {});
    // Stages and applies a patch.
    QzPatchUserResult ApplyPatch(const std::string& from, const std::string& to, platform::WindowHandle window = {});
    // The description of a staged patch, read from a copy.
    QzPatchInfo ReadDescription(const std::string& patchDir, const std::string& name);

    // Every client file (below the game root, the launcher's directory left out).
    Tree ClientTree() const;
    // The installed list's version ("" when there is none).
    std::string InstalledVersion() const;
    // Asserts the client holds exactly version's files and list.
    void ExpectClientIs(const std::string& version) const;
    // Asserts every client file is whole: its bytes are those of the path in one of the
    // versions given, and the installed list is one of theirs. Temporary siblings a crash
    // left beside them are passed over.
    void ExpectEveryFileWhole(const std::vector<std::string>& versions) const;

    // The published list of a version.
    std::string ExpectedList(const std::string& version) const;

    std::string Game(const std::string& path) const { return m_dir / ("game/" + path); }
    // A path below the launcher's directory; the launcher's backslashes become slashes.
    std::string Launcher(std::string path) const {
        std::replace(path.begin(), path.end(), '\\', '/');
        return m_dir / ("game/launcher/" + path);
    }

    testsupport::TempDir m_dir;
    std::optional<testsupport::ScopedCurrentDir> m_cwd;
    bool m_envelope = true;
};

}  // namespace patchtest
