// The update procedures against their own game root: symbolic links planted at every name the
// launcher creates (the download step's temporary files, the temporary siblings of files
// copied into place, the applier's staging files) and at a file it replaces, and the order in
// which renames, deletes and directory flushes reach the disk.

#include "common/ProcedureMessages.h"
#include "tests/reliability/OneTryChain.h"
#include "tests/support/ChainFixture.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedTimings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ChainFixture;
using testsupport::ReadFile;
using testsupport::Work;
using testsupport::WriteFile;

namespace {

constexpr char kVictimContent[] = "a file of the player's, outside the game root";

struct Planted {
    Work work;
    // Names relative to the launcher's directory where links are planted before the run.
    std::vector<std::string> names;
    // A file the run replaces: moved outside and linked to from its place.
    std::string replaced;
};

const std::vector<Planted>& PlantedCases() {
    static const std::vector<Planted> cases = {
        {Work::Repair,
         {"temp_d/~Qz.temp.version", "temp_d/~Qz.temp.GameInfo", "temp_d/~Qz.temp.world", "temp_d/~Qz.temp.new",
          "../Data/world.pak.dav-partial", "../Data/new.dat.dav-partial", "../GameInfo.ini.dav-partial"},
         "../Data/world.pak"},
        {Work::Patch,
         {"temp_d/~Qz.temp.AutoPatch", "temp_d/~Qz.temp.patchinfo_1.0_1.1", "temp_d/~Qz.temp.patch_1.0_1.1_0",
          "TempUpdata/Unzip/Data/world.pak.dav-partial", "TempUpdata/Unzip/Data/new.dat.dav-partial",
          "TempUpdata/Data/world.pak", "TempUpdata/Data/new.dat"},
         "../Data/world.pak"},
        {Work::SelfUpdate,
         {"temp_d/~Qz.temp.version", "temp_d/~Qz.temp.GameInfo", "temp_d/~Qz.temp.DAVureruvo",
          "temp_d/~Qz.temp.font", "DAVureruvo.exe.dav-partial", "res/font.dat.dav-partial",
          "GameInfo.ini.dav-partial"},
         "DAVureruvo.exe"},
    };
    return cases;
}

using LocalSafetyTest = OneTryChainTest;

TEST_F(LocalSafetyTest, LinksPlantedInTheGameRootChangeNothingOutsideIt) {
    ASSERT_TRUE(m_chain.Server().Started());
    for (const Planted& c : PlantedCases()) {
        // Every link at a file of the player's, then every link dangling into a folder of
        // the player's (a write through it would create the file).
        for (bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(ChainFixture::Name(c.work)) + (dangling ? ", dangling links" : ", links"));
            m_chain.Lay(c.work);
            testsupport::TempDir outside;
            WriteFile(outside / "victim", kVictimContent);
            for (size_t i = 0; i < c.names.size(); ++i) {
                fs::create_directories(fs::path(c.names[i]).parent_path().empty() ? "." : fs::path(c.names[i]).parent_path());
                const std::string target = dangling ? outside / ("created" + std::to_string(i)) : outside / "victim";
                fs::create_symlink(target, c.names[i]);
            }
            const std::string replacedContent = ReadFile(c.replaced);
            WriteFile(outside / "replaced", replacedContent);
            fs::remove(c.replaced);
            fs::create_symlink(outside / "replaced", c.replaced);

            const testsupport::RunOutcome outcome = m_chain.Run(c.work);
            EXPECT_EQ(outcome.finalMessage, ChainFixture::SuccessMessage(c.work)) << outcome.log;
            // Outside the game root: the player's files as they were, nothing created.
            EXPECT_EQ(ReadFile(outside / "victim"), kVictimContent);
            EXPECT_EQ(ReadFile(outside / "replaced"), replacedContent);
            size_t outsideFiles = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside.Path())) ++outsideFiles;
            EXPECT_EQ(outsideFiles, 2u);
            // The replaced file is a real file again, with the newest content.
            EXPECT_FALSE(fs::is_symlink(c.replaced));
            EXPECT_EQ(m_chain.DifferencesFromNewest(), std::vector<std::string>{});
        }
    }
}

// What the run did to directory entries, in order: "rename DEST", "unlink PATH" (successful
// ones) and "sync DIR" (a flushed directory), each path normalised relative to the launcher's
// directory.
class EntryRecorder {
public:
    EntryRecorder() {
        std::lock_guard lock(s_mutex);
        s_events.clear();
        s_dirs.clear();
        s_real = platform::Ops();
        platform::SysOps ops = s_real;
        ops.open = [](const char* path, int flags, mode_t mode) {
            const int fd = s_real.open(path, flags, mode);
            std::lock_guard lock(s_mutex);
            if (fd >= 0 && (flags & O_DIRECTORY) != 0) s_dirs[fd] = Normal(path);
            return fd;
        };
        ops.close = [](int fd) {
            {
                std::lock_guard lock(s_mutex);
                s_dirs.erase(fd);
            }
            return s_real.close(fd);
        };
        ops.fsync = [](int fd) {
            const int rc = s_real.fsync(fd);
            std::lock_guard lock(s_mutex);
            if (rc == 0 && s_dirs.count(fd)) s_events.push_back("sync " + s_dirs[fd]);
            return rc;
        };
        ops.rename = [](const char* from, const char* to) {
            const int rc = s_real.rename(from, to);
            std::lock_guard lock(s_mutex);
            if (rc == 0) s_events.push_back("rename " + Normal(to));
            return rc;
        };
        ops.unlink = [](const char* path) {
            const int rc = s_real.unlink(path);
            std::lock_guard lock(s_mutex);
            if (rc == 0) s_events.push_back("unlink " + Normal(path));
            return rc;
        };
        m_scoped = std::make_unique<platform::ScopedSysOps>(ops);
    }

    std::vector<std::string> Events() const {
        std::lock_guard lock(s_mutex);
        return s_events;
    }

    static std::string Normal(const std::string& path) {
        std::string p = fs::path(path).lexically_normal().generic_string();
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return p.empty() ? "." : p;
    }

private:
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_events;
    static inline std::map<int, std::string> s_dirs;
    static inline platform::SysOps s_real;
    std::unique_ptr<platform::ScopedSysOps> m_scoped;
};

std::string Parent(const std::string& path) {
    const std::string parent = fs::path(path).parent_path().generic_string();
    return parent.empty() ? "." : parent;
}

// A change in one of the launcher's work directories need not survive a power cut.
bool InWorkDirectory(const std::string& path) {
    for (const char* dir : {"temp_d/", "TempUpdata/", "temp_game/", "temp_launcher/", "temp_patch/",
                            "temp_game_install/"}) {
        if (path.rfind(dir, 0) == 0) return true;
    }
    // The private working directory of the user lies outside the game root.
    return path.rfind("Launch.log", 0) == 0 || path.rfind("/", 0) == 0;
}

TEST_F(LocalSafetyTest, EveryDirectoryEntryReachesTheDiskBeforeTheListThatNamesIt) {
    ASSERT_TRUE(m_chain.Server().Started());
    const struct {
        Work work;
        std::string list;  // the installed list, relative to the launcher's directory
    } cases[] = {
        {Work::Repair, "../GameInfo.ini"},
        {Work::Patch, "../GameInfo.ini"},
        {Work::Install, "../GameInfo.ini"},
        {Work::SelfUpdate, "GameInfo.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ChainFixture::Name(c.work));
        m_chain.Lay(c.work);
        std::vector<std::string> events;
        {
            EntryRecorder recorder;
            const testsupport::RunOutcome outcome = m_chain.Run(c.work);
            ASSERT_EQ(outcome.finalMessage, ChainFixture::SuccessMessage(c.work)) << outcome.log;
            events = recorder.Events();
        }
        const std::string listRename = "rename " + c.list;
        const auto list = std::find(events.begin(), events.end(), listRename);
        ASSERT_NE(list, events.end());
        size_t checked = 0;
        for (auto it = events.begin(); it != list; ++it) {
            const std::string path = it->substr(it->find(' ') + 1);
            if (it->rfind("sync ", 0) == 0 || InWorkDirectory(path)) continue;
            ++checked;
            EXPECT_NE(std::find(it + 1, list, "sync " + Parent(path)), list)
                << *it << " is not flushed before the list is renamed into place";
        }
        EXPECT_GT(checked, 0u);
        // The list's own rename is flushed as well.
        EXPECT_NE(std::find(list + 1, events.end(), "sync " + Parent(c.list)), events.end());
    }
}

}  // namespace
