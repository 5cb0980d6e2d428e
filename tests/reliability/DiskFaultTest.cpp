// A full disk, a failing rename, a read-only client file and a launcher directory that
// cannot be written, in every procedure: each run ends with one of the procedure's results
// and the failure's log line, leaves no file half-made, and the next run (with a repair where
// the patch cannot go on) brings the client and the launcher to their newest versions.

#include "Procedure/ProcedureMessages.h"
#include "tests/reliability/ChainFixture.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedTimings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

using testsupport::ChainFixture;
using testsupport::FaultOp;
using testsupport::RunOutcome;
using testsupport::Work;

constexpr Work kWorks[] = {Work::SelfUpdate, Work::Repair, Work::Install, Work::Patch};

// The log line each failure result writes (any one of them).
struct FailureLine {
    uint32_t message;
    std::vector<const char*> lines;
};

const char kDownloadFail[] = "start file download fail";
const char kCopyFail[] = "CopyFile Error szTempLauncherFile";
const char kApplierFail[] = "ret != CP_USER_SUCCESS";
const char kListFail[] = "InputVerRepairInfoFile Error";
const char kListRefused[] = "file list not whole refused";

const std::vector<FailureLine>& FailureLines() {
    static const std::vector<FailureLine> lines = {
        {UM_SELF_UPDATE_FAIL_DOWN_VERSION, {kDownloadFail}},
        {UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, {kDownloadFail}},
        {UM_SELF_UPDATE_FAIL_DOWN_FILE, {kDownloadFail}},
        {UM_SELF_UPDATE_FAIL_CMP_GAMEINFO, {kListFail, kListRefused}},
        {UM_SELF_UPDATE_FAIL_REPLACE_FILE, {kCopyFail}},
        {UM_SELF_UPDATE_FAIL_REPLACE_GAMEINFO, {kCopyFail}},
        {UM_REPAIR_FAIL_DOWN_VERSION, {kDownloadFail}},
        {UM_REPAIR_FAIL_DOWN_GAMEINFO, {kDownloadFail}},
        {UM_REPAIR_FAIL_DOWN_FILE, {kDownloadFail}},
        {UM_REPAIR_FAIL_CMP_GAMEINFO, {kListFail, kListRefused}},
        {UM_REPAIR_FAIL_REPLACE_FILE, {kCopyFail}},
        {UM_REPAIR_FAIL_REPLACE_GAMEINFO, {kCopyFail}},
        {UM_INSTALL_FAIL_DOWN_VERSION, {kDownloadFail}},
        {UM_INSTALL_FAIL_DOWN_INI, {kDownloadFail, ",DownloadFile"}},
        {UM_INSTALL_FAIL_DOWN_PACKAGE, {"PRO_GAME_PATCH_DOWNLOAD_ERROR"}},
        {UM_INSTALL_FAIL_UNZIP_PACKAGE, {kApplierFail}},
        {UM_PATCH_FAIL_CHECK_GAMEINFO, {"ParseVersionNow"}},
        {UM_PATCH_FAIL_PATCH_FILE, {kDownloadFail, "ParseAllPatchList error", "PRO_GAME_PATCH_DOWNLOAD_ERROR"}},
        {UM_PATCH_FAIL_DOWN_PATCH_FILE, {kDownloadFail, ",DownloadFile"}},
        {UM_PATCH_FAIL_FILE_UPDATE, {kApplierFail}},
    };
    return lines;
}

// The results a run may end with when a write or a rename fails: success (the failed call
// was one that does not decide the run, such as a log line) or a failure whose log line is
// in the table.
void ExpectResultAndLine(Work work, const RunOutcome& outcome) {
    ASSERT_NE(outcome.finalMessage, 0u) << "no final message";
    if (outcome.finalMessage == ChainFixture::SuccessMessage(work)) return;
    for (const FailureLine& f : FailureLines()) {
        if (f.message != outcome.finalMessage) continue;
        bool found = false;
        for (const char* line : f.lines) found = found || outcome.log.find(line) != std::string::npos;
        EXPECT_TRUE(found) << "result 0x" << std::hex << outcome.finalMessage << " without its log line in\n"
                           << outcome.log;
        return;
    }
    ADD_FAILURE() << "unexpected result 0x" << std::hex << outcome.finalMessage << "\n" << outcome.log;
}

// Runs work again without faults; where the patch cannot go on from what the failure left,
// the repair brings the client in line and the patch runs once more.
void ExpectConverges(ChainFixture& chain, Work work) {
    const uint32_t done = chain.Run(work).finalMessage;
    if (done != ChainFixture::SuccessMessage(work) && done != UM_SELF_UPDATE_NO_NEED && done != UM_REPAIR_NO_NEED &&
        done != UM_PATCH_NO_NEED) {
        const uint32_t repaired = chain.Run(Work::Repair).finalMessage;
        EXPECT_TRUE(repaired == UM_REPAIR_SUCCESS || repaired == UM_REPAIR_NO_NEED) << std::hex << repaired;
        const uint32_t patched = chain.Run(Work::Patch).finalMessage;
        EXPECT_TRUE(patched == UM_PATCH_NO_NEED || patched == UM_PATCH_DONE) << std::hex << patched;
    }
    EXPECT_EQ(chain.DifferencesFromNewest(work), std::vector<std::string>{});
}

class DiskFaultTest : public testing::Test {
protected:
    testsupport::ScopedTimings m_timings{[](Timings& t) {
        t.download.series = 1;
        t.download.attemptsPerSeries = 1;
    }};
    testsupport::ScopedFreeSpace m_space{uint64_t{1} << 40};
    ChainFixture m_chain;
};

TEST_F(DiskFaultTest, AFailedWriteOrRenameInEveryStepOfEveryProcedure) {
    ASSERT_TRUE(m_chain.Server().Started());
    // Calls spread over the whole run, the first and the last included.
    constexpr int kPointsPerRun = 8;
    struct OpCase {
        FaultOp op;
        int error;
        const char* name;
    };
    const OpCase ops[] = {{FaultOp::Write, ENOSPC, "write"}, {FaultOp::Rename, EIO, "rename"}};
    for (Work work : kWorks) {
        for (const OpCase& op : ops) {
            m_chain.Lay(work);
            int calls = 0;
            {
                testsupport::ScopedFault counter(op.op, INT_MAX, 0);
                ASSERT_EQ(m_chain.Run(work).finalMessage, ChainFixture::SuccessMessage(work)) << ChainFixture::Name(work);
                calls = counter.Calls();
            }
            ASSERT_GT(calls, 0);
            std::set<int> points;
            for (int i = 0; i < kPointsPerRun; ++i) points.insert(1 + (calls - 1) * i / (kPointsPerRun - 1));
            for (int nth : points) {
                SCOPED_TRACE(std::string(ChainFixture::Name(work)) + ", " + op.name + " " + std::to_string(nth) +
                             " of " + std::to_string(calls) + " fails");
                m_chain.Lay(work);
                RunOutcome outcome;
                {
                    testsupport::ScopedFault fault(op.op, nth, op.error);
                    outcome = m_chain.Run(work);
                }
                ExpectResultAndLine(work, outcome);
                EXPECT_EQ(m_chain.HalfMadeFiles(), std::vector<std::string>{});
                ExpectConverges(m_chain, work);
            }
        }
    }
}

TEST_F(DiskFaultTest, AReadOnlyClientFileIsReplacedAndKeepsItsOtherBits) {
    ASSERT_TRUE(m_chain.Server().Started());
    for (Work work : {Work::Repair, Work::Patch}) {
        SCOPED_TRACE(ChainFixture::Name(work));
        m_chain.Lay(work);
        const std::string pak = m_chain.ClientDir() + "/Data/world.pak";
        fs::permissions(pak, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(m_chain.Run(work).finalMessage, ChainFixture::SuccessMessage(work));
        EXPECT_EQ(m_chain.DifferencesFromNewest(work), std::vector<std::string>{});
        EXPECT_EQ(m_chain.HalfMadeFiles(), std::vector<std::string>{});
        const fs::perms mode = fs::status(pak).permissions();
        EXPECT_NE(mode & fs::perms::owner_write, fs::perms::none);
        EXPECT_EQ(mode & fs::perms::others_write, fs::perms::none);
    }
}

TEST_F(DiskFaultTest, ALauncherDirectoryThatCannotBeWrittenChangesNothing) {
    ASSERT_TRUE(m_chain.Server().Started());
    // Every procedure works below the launcher's directory: its first download has nowhere
    // to go, so it ends with its first failure and every file stays as it was.
    const std::pair<Work, uint32_t> cases[] = {
        {Work::SelfUpdate, UM_SELF_UPDATE_FAIL_DOWN_VERSION},
        {Work::Repair, UM_REPAIR_FAIL_DOWN_VERSION},
        {Work::Install, UM_INSTALL_FAIL_DOWN_VERSION},
        {Work::Patch, UM_PATCH_FAIL_CREATE_DIR},
    };
    for (const auto& [work, failure] : cases) {
        SCOPED_TRACE(ChainFixture::Name(work));
        m_chain.Lay(work);
        RunOutcome outcome;
        {
            testsupport::ScopedUnwritableDirectory locked(m_chain.LauncherDir());
            outcome = m_chain.Run(work);
        }
        EXPECT_EQ(outcome.finalMessage, failure) << std::hex << outcome.finalMessage;
        EXPECT_EQ(m_chain.HalfMadeFiles(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(m_chain.LauncherDir() + "/temp_d"));
        ExpectConverges(m_chain, work);
    }
}

}  // namespace
