// The self-update and the repair against a hostile server: bodies that never end, lengths
// beyond any disk, a list claiming 2,147,483,647 entries or holding hundreds of thousands of
// sections, a version file of 1 GiB, redirects to another host and to another scheme. Each
// run happens in a child process, so that its peak memory can be read when it ends; each
// must end with the failure its procedure names for the step, with bounded memory, and must
// leave everything outside the game root as it was.

#include "Procedure/ProcedureGamePatch.h"
#include "Procedure/ProcedureGameRepair.h"
#include "Procedure/ProcedureManager.h"
#include "common/ProcedureMessages.h"
#include "Procedure/ProcedureSelfPatch.h"
#include "common/Timings.h"
#include "platform/Window.h"
#include "tests/support/Faults.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "tools/publish/lib/VersionListWriter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;

namespace {

// Peak resident memory a run may reach. A run that held a hostile body or list in memory
// would pass it many times over; sanitizer builds measure their own overhead, so there the
// peak is only reported.
constexpr long kPeakBoundKiB = 256 * 1024;
// A description of a million packages (20 MB, within the 30 MiB any description may have)
// is held whole by its readers.
constexpr long kMillionPackagesBoundKiB = 512 * 1024;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCheckPeak = false;
#else
constexpr bool kCheckPeak = true;
#endif

// Time a hostile run may take before the child is given up (not a speed target: a run that
// does not end at all is the fault looked for).
constexpr uint32_t kRunTimeoutMs = 120000;

const std::vector<uint32_t> kSelfUpdateEnds = {
    UM_SELF_UPDATE_FAIL_DOWN_VERSION,  UM_SELF_UPDATE_FAIL_READ_VERSION, UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO,
    UM_SELF_UPDATE_FAIL_CMP_GAMEINFO,  UM_SELF_UPDATE_FAIL_CREATE_DIR,   UM_SELF_UPDATE_FAIL_DOWN_FILE,
    UM_SELF_UPDATE_FAIL_REPLACE_FILE,  UM_SELF_UPDATE_FAIL_REPLACE_GAMEINFO, UM_SELF_UPDATE_NO_NEED,
    UM_SELF_UPDATE_SUCCESS};
const std::vector<uint32_t> kRepairEnds = {
    UM_REPAIR_FAIL_DOWN_VERSION, UM_REPAIR_FAIL_READ_VERSION, UM_REPAIR_FAIL_DOWN_GAMEINFO,
    UM_REPAIR_FAIL_CMP_GAMEINFO, UM_REPAIR_FAIL_CREATE_DIR,   UM_REPAIR_FAIL_DOWN_FILE,
    UM_REPAIR_FAIL_REPLACE_FILE, UM_REPAIR_FAIL_REPLACE_GAMEINFO, UM_REPAIR_NO_NEED, UM_REPAIR_SUCCESS};

const std::vector<uint32_t> kGamePatchEnds = {
    UM_PATCH_FAIL_CHECK_GAMEINFO, UM_PATCH_FAIL_CREATE_DIR,     UM_PATCH_FAIL_PATCH_FILE,
    UM_PATCH_FAIL_ANALYSE_FILE,   UM_PATCH_FAIL_CLIENT_VERSION, UM_PATCH_FAIL_GAME_RUNNING,
    UM_PATCH_FAIL_DOWN_PATCH_FILE, UM_PATCH_FAIL_FILE_UPDATE,   UM_PATCH_NO_NEED, UM_PATCH_DONE};

enum class Work { SelfUpdate, Repair, GamePatch };

struct Outcome {
    uint32_t message = 0;  // the final message, 0 when none came in time
    long peakKiB = 0;      // the child's peak resident memory
};

// Every path below dir, relative, each file with its size.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string line = fs::relative(e.path(), dir).string();
        if (e.is_regular_file()) line += " " + std::to_string(e.file_size());
        entries.insert(line);
    }
    return entries;
}

// A sandbox holding the game root (the launcher's directory below it is the current one),
// the served tree, the temporary directory and a file that must stay as it is.
class HostileServerTest : public testing::Test {
protected:
    static std::string MakeLayout(const testsupport::TempDir& dir) {
        fs::create_directories(dir / "game/launcher");
        fs::create_directories(dir / "server");
        fs::create_directories(dir / "tmp");
        WriteFile(dir / "outside.txt", "must stay");
        return dir / "game/launcher";
    }

    void SetUp() override {
        PublishArea("LauncherVersion", "Launcher_", "2.0", {{"DAVureruvo.exe", "new launcher"}});
        PublishArea("GameVersion", "Game_", "1.1", {{"a.dat", "game file a"}, {"Data/b.dat", "game file b"}});
        WriteFile("DAVureruvo.exe", "old launcher");
        m_server = std::make_unique<testsupport::UpdateServer>(m_dir / "server");
        ASSERT_TRUE(m_server->Started());
        WriteFile("launcher.ini", "[launcher]\nlauncherUrl=" + Base() + "\n");
    }

    std::string Base() const { return m_server->BaseUrl() + "/VELDMOR"; }

    void PublishArea(const std::string& area, const std::string& prefix, const std::string& version,
                     const std::map<std::string, std::string>& files) {
        const std::string source = m_dir / ("src-" + version);
        for (const auto& [path, data] : files) WriteFileMakingDirs(source + "/" + path, data);
        VersionAreaOptions options;
        options.prefix = prefix;
        options.envelope = true;
        std::string error;
        ASSERT_TRUE(PublishVersionArea(source, m_dir / ("server/VELDMOR/" + area), version, options, &error)) << error;
        fs::remove_all(source);
    }

    // Runs the work in a child process with the download limits given, every base pointing
    // at the test server; the final message and the child's peak memory.
    Outcome Run(Work work, const Timings& timings = {}) {
        m_outside = Listing(m_dir.Path());
        // The child must not write out again what this process still holds unwritten.
        std::cout.flush();
        std::fflush(stdout);
        int fds[2];
        if (pipe(fds) != 0) return {};
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            uint32_t message = RunHere(work, timings);
            _exit(write(fds[1], &message, sizeof message) == sizeof message ? 0 : 1);
        }
        close(fds[1]);
        Outcome outcome;
        if (read(fds[0], &outcome.message, sizeof outcome.message) != sizeof outcome.message) outcome.message = 0;
        close(fds[0]);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        outcome.peakKiB = usage.ru_maxrss;
        std::cout << "peak resident memory of the run: " << outcome.peakKiB / 1024 << " MiB\n";
        RecordProperty("peak_kib", std::to_string(outcome.peakKiB));
        return outcome;
    }

    // The child's part: drive the manager as the dialog would, until a final message.
    uint32_t RunHere(Work work, const Timings& timings) {
        setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);  // the launcher's working copies go here
        SetTimings(timings);
        testsupport::ScopedFreeSpace space{uint64_t{1} << 40};
        testsupport::RecordingWindow dialog{{}, {}};
        ProcedureManager& m = ProcedureManager::Instance();
        m.SetMessageBox([](std::u16string_view, std::u16string_view, platform::WindowHandle) { return 2; });
        m.Init(dialog.Handle());
        auto fallbacks = [&](auto* procedure) {
            procedure->SetSecondUrl(Base());
            procedure->SetThirdUrl(Base());
        };
        fallbacks(static_cast<ProcedureSelfPatch*>(m.GetProcedure(PROCEDURE_SELF_PATCH)));
        fallbacks(static_cast<ProcedureGameRepair*>(m.GetProcedure(PROCEDURE_GAME_REPAIR)));
        fallbacks(static_cast<ProcedureGamePatch*>(m.GetProcedure(PROCEDURE_GAME_PATCH)));
        bool started = false;
        const std::vector<uint32_t>* endsOf = &kSelfUpdateEnds;
        switch (work) {
        case Work::SelfUpdate:
            started = m.BeginSelfUpdate();
            break;
        case Work::Repair:
            started = m.BeginRepair(Base());
            endsOf = &kRepairEnds;
            break;
        case Work::GamePatch:
            started = m.BeginGamePatch(Base());
            endsOf = &kGamePatchEnds;
            break;
        }
        const std::vector<uint32_t>& ends = *endsOf;
        uint32_t message = 0;
        if (started && dialog.WaitFor(ends, kRunTimeoutMs)) {
            for (const auto& r : dialog.Messages())
                if (std::find(ends.begin(), ends.end(), r.id) != ends.end()) message = r.id;
        }
        m.Shutdown();
        return message;
    }

    // Nothing outside the game root changed, and the temporary directory is empty again.
    void ExpectOutsideUntouched() {
        EXPECT_EQ(ReadFile(m_dir / "outside.txt"), "must stay");
        EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
        std::set<std::string> now = Listing(m_dir.Path());
        std::set<std::string> before = m_outside;
        for (auto* set : {&now, &before}) {
            std::erase_if(*set, [](const std::string& p) { return p == "game" || p.rfind("game/", 0) == 0; });
        }
        EXPECT_EQ(now, before);
    }

    void ExpectBounded(const Outcome& outcome, long boundKiB = kPeakBoundKiB) {
        if (kCheckPeak) {
            EXPECT_LT(outcome.peakKiB, boundKiB);
        }
    }

    testsupport::TempDir m_dir;
    testsupport::ScopedCurrentDir m_cd{MakeLayout(m_dir)};
    std::unique_ptr<testsupport::UpdateServer> m_server;
    std::set<std::string> m_outside;  // the sandbox as it was when the run began
};

// The same limits with a body limit of a few MiB, so that eighteen attempts at an endless
// body take moments; the limit's default is checked by the cases that keep it.
Timings SmallBodyLimit() {
    Timings timings;
    timings.download.maxBodyBytes = 4 << 20;
    return timings;
}

TEST_F(HostileServerTest, AnswersWithoutEndFailTheFetch) {
    const struct {
        Work work;
        std::string fault;
        bool smallLimit;
        uint32_t expected;
    } cases[] = {
        {Work::SelfUpdate, "/VELDMOR/LauncherVersion/version=endless", true, UM_SELF_UPDATE_FAIL_DOWN_VERSION},
        {Work::SelfUpdate, "/VELDMOR/LauncherVersion/version=length:4611686018427387904", false,
         UM_SELF_UPDATE_FAIL_DOWN_VERSION},
        {Work::Repair, "/VELDMOR/GameVersion/Game_1.1/GameInfo.ini=endless", true, UM_REPAIR_FAIL_DOWN_GAMEINFO},
        {Work::Repair, "/VELDMOR/GameVersion/Game_1.1/Data/b.dat=length:4611686018427387904", false,
         UM_REPAIR_FAIL_DOWN_FILE},
        {Work::Repair, "/VELDMOR/GameVersion/Game_1.1/GameInfo.ini=redirect:file:///etc/hostname", false,
         UM_REPAIR_FAIL_DOWN_GAMEINFO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        m_server->SetFaults({c.fault});
        const Outcome outcome = Run(c.work, c.smallLimit ? SmallBodyLimit() : Timings{});
        EXPECT_EQ(outcome.message, c.expected);
        ExpectBounded(outcome);
        ExpectOutsideUntouched();
        EXPECT_EQ(ReadFile("DAVureruvo.exe"), "old launcher");
        EXPECT_FALSE(fs::exists("GameInfo.ini"));
        EXPECT_FALSE(fs::exists(m_dir / "game/GameInfo.ini"));
    }
}

TEST_F(HostileServerTest, AListClaimingTwoBillionEntriesIsReadWithoutHoldingThem) {
    // The version's own entries under a count of 2,147,483,647: reading it holds only its
    // lines, and as the list is not whole nothing is deleted on its word.
    const std::string version = m_dir / "server/VELDMOR/GameVersion/Game_1.1";
    std::vector<VersionListEntry> entries;
    ASSERT_TRUE(ScanTree(version, {"GameInfo.ini"}, entries));
    const std::string count = "FileCount=" + std::to_string(entries.size());
    WriteFile(version + "/GameInfo.ini",
              testsupport::Replaced(FormatVersionList("1.1", entries), count, "FileCount=2147483647"));

    const Outcome outcome = Run(Work::Repair);
    EXPECT_EQ(outcome.message, UM_REPAIR_SUCCESS);
    ExpectBounded(outcome);
    ExpectOutsideUntouched();
}

TEST_F(HostileServerTest, AListOfManySectionsLoads) {
    // 200,000 section headers and the real entries at the end.
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "[s" + std::to_string(i) + "]\n";
    text += "[Version]\nVersion=1.1\n[FileList]\nFileCount=0\n";
    WriteFile(m_dir / "server/VELDMOR/GameVersion/Game_1.1/GameInfo.ini", text);
    const Outcome outcome = Run(Work::Repair);
    EXPECT_EQ(outcome.message, UM_REPAIR_NO_NEED);
    ExpectBounded(outcome);
    ExpectOutsideUntouched();
}

TEST_F(HostileServerTest, ARedirectToAnotherHostIsFollowedAndItsListJudgedLikeAnyOther) {
    // The other host serves a launcher list naming a file beside the game root.
    testsupport::TempDir other;
    WriteFileMakingDirs(other / "list.ini", "[Version]\nVersion=2.0\n[FileList]\nFileCount=1\n"
                                            "File0=..\\..\\escape.dat,00000000000000000000000000000000,00000000,1,0\n");
    testsupport::UpdateServer otherHost(other.Path());
    ASSERT_TRUE(otherHost.Started());
    const std::string location = "http://localhost:" + std::to_string(otherHost.Port()) + "/list.ini";
    m_server->SetFaults({"/VELDMOR/LauncherVersion/Launcher_2.0/GameInfo.ini=redirect:" + location});
    const Outcome outcome = Run(Work::SelfUpdate);
    EXPECT_EQ(outcome.message, UM_SELF_UPDATE_FAIL_CMP_GAMEINFO);
    EXPECT_FALSE(otherHost.Requests().empty());
    ExpectBounded(outcome);
    ExpectOutsideUntouched();
    EXPECT_FALSE(fs::exists(m_dir / "escape.dat"));
    EXPECT_EQ(ReadFile("DAVureruvo.exe"), "old launcher");
}

// Long runs, labelled "soak" (not part of "./run test").
using HostileServerSoakTest = HostileServerTest;

// A version file of 1 GiB, made up by the server as it is sent: it is fetched whole (it is
// within the body limit), then refused for its length.
TEST_F(HostileServerSoakTest, AVersionFileOfOneGiB) {
    m_server->SetFaults({"/VELDMOR/GameVersion/version=length:1073741824"});
    const Outcome outcome = Run(Work::Repair);
    EXPECT_EQ(outcome.message, UM_REPAIR_FAIL_READ_VERSION);
    ExpectBounded(outcome);
    ExpectOutsideUntouched();
}

TEST_F(HostileServerSoakTest, ADescriptionOfAMillionPackagesEndsAtItsFirstMissingPackage) {
    // A client at 1.0, a history with one patch to 1.1, and its description naming a million
    // packages (short lines, so the file stays within the size any description may have).
    WriteFile(m_dir / "game/GameInfo.ini", "[Version]\nVersion=1.0\n[FileList]\nFileCount=0\n");
    WriteFileMakingDirs(m_dir / "server/VELDMOR/AutoPatch/AutoPatch.ini",
                        "[PatchHistory]\nPatchNum=1\nVersionNow=1.1\n[Patch_0]\nVersionFrom=1.0\nVersionTo=1.1\n");
    std::string description = "[PatchVersion]\nVersionOld=1.0\nVersionNew=1.1\n[Packages]\nPackageNum=1000000\n";
    for (int i = 0; i < 1000000; ++i) {
        description += "Package" + std::to_string(i) + "=p,0,1,M\n";
    }
    WriteFileMakingDirs(m_dir / "server/VELDMOR/AutoPatch/AutoPatch_1.0_1.1/patchinfo_1.0_1.1.ini", description);

    const Outcome outcome = Run(Work::GamePatch);
    EXPECT_EQ(outcome.message, UM_PATCH_FAIL_PATCH_FILE);
    // The readers hold every package line at once (the profile reader and the description
    // reader each keep their copy): the size limit of a description bounds that.
    ExpectBounded(outcome, kMillionPackagesBoundKiB);
    ExpectOutsideUntouched();
    EXPECT_EQ(ReadFile(m_dir / "game/GameInfo.ini"), "[Version]\nVersion=1.0\n[FileList]\nFileCount=0\n");
}

}  // namespace
