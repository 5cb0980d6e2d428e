// The applier killed with SIGKILL while it writes the client: every client file is whole
// afterwards (the old or the new version's bytes), and a second run ends as the kill point
// allows: a patch killed before its deletes converges by itself; one killed after them
// fails on the delete of a file already gone (the repair is the way back); one killed after
// its version list went in has finished. A killed install leaves no version list and the
// next install completes.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "patch/QzPatchUser.h"
#include "tests/patch/ClientFixture.h"
#include "tests/support/Spawn.h"

namespace fs = std::filesystem;

namespace patchtest {
namespace {

std::string RunnerPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "patch_kill_runner").string(); }

class QzPatchUserCrashTest : public ClientFixture {
public:
    // Runs the applier in its own process, killed at the Nth file put into the client;
    // asserts it was killed.
    void RunKilled(const std::vector<std::string>& args, int n, bool afterRename) {
        std::vector<std::string> argv = {RunnerPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(std::to_string(n));
        argv.push_back(afterRename ? "after" : "before");
        const pid_t pid = testsupport::SpawnProgram(argv, {}, Launcher(""), m_dir / "runner.out");
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "status " << status << "\n" << testsupport::ReadFile(m_dir / "runner.out");
    }
};

TEST_F(QzPatchUserCrashTest, KilledPatchLeavesWholeFilesAndARerunEndsAsNoted) {
    Publish();
    // Files put into the client by 1.0.0 -> 1.0.1: its adds and updates, the list last.
    const std::string name = PatchInfoName("1.0.0", "1.0.1");
    int renames = 0;
    for (const PatchPackageInfo& p : ReadDescription(StagePatch("1.0.0", "1.0.1"), name).GetPackageInfoVec()) {
        for (const PatchFileInfo& f : p.m_vecFiles) renames += f.m_nType == PFT_ADD || f.m_nType == PFT_UPDATE;
    }
    ASSERT_GE(renames, 4);
    const struct {
        const char* what;
        int n;
        bool after;
        QzPatchUserResult rerun;
    } cases[] = {
        {"before the first file (a delta update)", 1, false, CP_USER_SUCCESS},
        {"after the first file: the rerun finds it updated", 1, true, CP_USER_SUCCESS},
        {"after every file but the list, before the deletes", renames - 1, true, CP_USER_SUCCESS},
        {"after the deletes, before the list", renames, false, CP_USER_FILE_ERROR},
        {"after the list", renames, true, CP_USER_VERSION_MISMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGame();
        InstallBase();
        const std::string dir = StagePatch("1.0.0", "1.0.1");
        RunKilled({"patch", dir, name}, c.n, c.after);
        ExpectEveryFileWhole({"1.0.0", "1.0.1"});
        EXPECT_EQ(InstalledVersion(), c.n == renames && c.after ? "1.0.1" : "1.0.0");

        EXPECT_EQ(RunPatch(dir, name), c.rerun);
        if (c.rerun == CP_USER_FILE_ERROR) {
            // Every file is new but the list; what the patch deleted is gone.
            Tree client = ClientTree();
            EXPECT_EQ(client.erase("GameInfo.ini"), 1u);
            std::erase_if(client, [](const auto& item) { return item.first.ends_with(".dav-partial"); });
            EXPECT_TRUE(client == Version("1.0.1"));
            EXPECT_EQ(InstalledVersion(), "1.0.0");
        } else {
            ExpectClientIs("1.0.1");
        }
    }
}

TEST_F(QzPatchUserCrashTest, KilledInstallLeavesNoListAndTheNextInstallCompletes) {
    Publish();
    // Members of the 1.0.0 install (none empty), then the list.
    const int renames = int(Version("1.0.0").size()) + 1;
    const struct {
        const char* what;
        int n;
        bool after;
    } cases[] = {
        {"before the first member", 1, false},
        {"after the second member", 2, true},
        {"after every member, before the list", renames, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGame();
        const std::string info = StageInstall();
        RunKilled({"install", info, "temp_game_install"}, c.n, c.after);
        EXPECT_FALSE(fs::exists(Game("GameInfo.ini")));
        ExpectEveryFileWhole({"1.0.0"});

        QzPatchUser user({});
        user.SetInstallFile(info, "temp_game_install");
        EXPECT_EQ(user.InstallGamePage(), CP_USER_SUCCESS);
        ExpectClientIs("1.0.0");
    }
}

}  // namespace
}  // namespace patchtest
