// A full disk, a failing write or rename, a read-only client file and a launcher directory
// that cannot be written, in every procedure, run as the player's launcher runs them (the main
// dialog, headless): each run ends with one of the procedures' results and the failure's log
// line, the player gets that result's box and analytics event (and the disk-full box where the
// download step finds too little space), no file is left half-made, and the next run (with a
// repair where the patch cannot go on) brings the client and the launcher to their newest
// versions.

#include "Procedure/ProcedureManager.h"
#include "common/LayoutNames.h"
#include "common/ProcedureMessages.h"
#include "common/UiTexts.h"
#include "tests/reliability/DialogRun.h"
#include "tests/reliability/OneTryChain.h"
#include "tests/support/ChainFixture.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedTimings.h"
#include "ui/WorkTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

using testsupport::ChainFixture;
using testsupport::DialogOutcome;
using testsupport::FaultOp;
using testsupport::RunOutcome;
using testsupport::Work;

constexpr Work kWorks[] = {Work::SelfUpdate, Work::Repair, Work::Install, Work::Patch};

// How the dialog answers a failure of each procedure: its box and the analytics event that
// reports it. The launcher's failures end it after their box; a failed repair (offered by the
// "-repaire" start) ends it as well; a failed patch offers the repair and a failed install the
// install through the repair, both declined here.
struct Reaction {
    std::u16string_view box;
    const char16_t* event;
};
constexpr Reaction kSelfUpdateFailed{TEXT_BOX_SELF_UPDATE_FAILED, EV_UPDATE_SELF_FAIL};
constexpr Reaction kRepairFailed{TEXT_BOX_REPAIR_FAILED, EV_GAME_REPAIR_FAIL};
constexpr Reaction kInstallFailed{TEXT_BOX_INSTALL_FAILED, EV_INSTALL_BY_CP_FAIL};
constexpr Reaction kPatchFailed{TEXT_BOX_PATCH_FAILED, EV_GAME_PATCH_FAIL};

// A failure result: the log lines it writes (any one of them), the dialog's reaction and the
// event's detail.
struct Failure {
    uint32_t message;
    std::vector<const char*> lines;
    Reaction reaction;
    const char16_t* detail;
};

const char kDownloadFail[] = "start file download fail";
const char kNoSpace[] = "not enough free space";
const char kCopyFail[] = "CopyFile Error szTempLauncherFile";
const char kApplierFail[] = "ret != CP_USER_SUCCESS";
const char kListFail[] = "InputVerRepairInfoFile Error";
const char kListRefused[] = "file list without version or entries refused";

const std::vector<Failure>& Failures() {
    static const std::vector<Failure> failures = {
        {UM_SELF_UPDATE_FAIL_DOWN_VERSION, {kDownloadFail, kNoSpace}, kSelfUpdateFailed, u"down version"},
        {UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, {kDownloadFail, kNoSpace}, kSelfUpdateFailed, u"down gameinfo"},
        {UM_SELF_UPDATE_FAIL_DOWN_FILE, {kDownloadFail, kNoSpace}, kSelfUpdateFailed, u"down rpfile"},
        {UM_SELF_UPDATE_FAIL_CMP_GAMEINFO, {kListFail, kListRefused}, kSelfUpdateFailed, u"cmp gameinfo"},
        {UM_SELF_UPDATE_FAIL_REPLACE_FILE, {kCopyFail}, kSelfUpdateFailed, u"replace rpfile"},
        {UM_SELF_UPDATE_FAIL_REPLACE_GAMEINFO, {kCopyFail}, kSelfUpdateFailed, u"replace gameinfo"},
        {UM_REPAIR_FAIL_DOWN_VERSION, {kDownloadFail, kNoSpace}, kRepairFailed, u"down version"},
        {UM_REPAIR_FAIL_DOWN_GAMEINFO, {kDownloadFail, kNoSpace}, kRepairFailed, u"down gameinfo"},
        {UM_REPAIR_FAIL_DOWN_FILE, {kDownloadFail, kNoSpace}, kRepairFailed, u"down rpfile"},
        {UM_REPAIR_FAIL_CMP_GAMEINFO, {kListFail, kListRefused}, kRepairFailed, u"cmp gameinfo"},
        {UM_REPAIR_FAIL_REPLACE_FILE, {kCopyFail}, kRepairFailed, u"replace rpfile"},
        {UM_REPAIR_FAIL_REPLACE_GAMEINFO, {kCopyFail}, kRepairFailed, u"replace gameinfo"},
        {UM_INSTALL_FAIL_DOWN_VERSION, {kDownloadFail, kNoSpace}, kInstallFailed, u"down Verion"},
        {UM_INSTALL_FAIL_DOWN_INI, {kDownloadFail, ",DownloadFile"}, kInstallFailed, u"down ini"},
        {UM_INSTALL_FAIL_DOWN_PACKAGE, {"PRO_GAME_PATCH_DOWNLOAD_ERROR"}, kInstallFailed, u"down page"},
        // The unpacking step reports its failure before the install's result, and the
        // dialog ends at the first.
        {UM_INSTALL_FAIL_UNZIP_INNER, {"UnComPress Error"}, kInstallFailed, u"unzip pageinner"},
        {UM_INSTALL_FAIL_FILE_MISSING, {"Packahe not find"}, kInstallFailed, u"file notexist"},
        {UM_INSTALL_FAIL_UNZIP_PACKAGE, {kApplierFail}, kInstallFailed, u"unzip page"},
        {UM_PATCH_FAIL_CHECK_GAMEINFO, {"ParseVersionNow"}, kPatchFailed, u"check gameinfo"},
        {UM_PATCH_FAIL_CREATE_DIR, {"CreateFileDir error"}, kPatchFailed, u"create dir"},
        {UM_PATCH_FAIL_PATCH_FILE, {kDownloadFail, kNoSpace, "ParseAllPatchList error", "PRO_GAME_PATCH_DOWNLOAD_ERROR"},
         kPatchFailed, u"patch file"},
        {UM_PATCH_FAIL_DOWN_PATCH_FILE, {kDownloadFail, ",DownloadFile"}, kPatchFailed, u"down patchfile"},
        {UM_PATCH_FAIL_FILE_UPDATE, {kApplierFail}, kPatchFailed, u"file update"},
    };
    return failures;
}

const Failure* FindFailure(uint32_t message) {
    for (const Failure& f : Failures()) {
        if (f.message == message) return &f;
    }
    return nullptr;
}

// The final messages with which the dialog's chain ends well.
bool EndsWell(uint32_t message) {
    return message == UM_SELF_UPDATE_SUCCESS || message == UM_PATCH_NO_NEED || message == UM_PATCH_DONE ||
           message == UM_REPAIR_NO_NEED;
}

// The message that ended the dialog's chain. An install's unpacking starts the patch while
// the install's worker still ends, so the worker's own success may come after the patch's
// result: it does not end the chain.
uint32_t ChainEnd(const std::vector<uint32_t>& finals) {
    for (auto it = finals.rbegin(); it != finals.rend(); ++it) {
        if (*it != UM_INSTALL_DONE) return *it;
    }
    return finals.back();
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Checks a dialog run of work: it ended (in time) with its chain done or with a failure of the
// table whose log line was written; the player got the repair offer of the "-repaire" start
// (once the self-update found nothing to do), fullBoxes disk-full boxes and the failure's box,
// and the failure's event once and no other failure's. Returns the failure (null: none).
// logWritable false: the log itself could not be written.
const Failure* ExpectResultLineAndPlayer(Work work, const DialogOutcome& outcome, int fullBoxes = 0,
                                         bool logWritable = true) {
    EXPECT_FALSE(outcome.timedOut);
    if (outcome.finals.empty()) {
        ADD_FAILURE() << "no final message";
        return nullptr;
    }
    const uint32_t last = ChainEnd(outcome.finals);
    const Failure* failure = EndsWell(last) ? nullptr : FindFailure(last);
    if (!EndsWell(last) && failure == nullptr) {
        ADD_FAILURE() << "unexpected result " << Hex(last) << "\n" << outcome.run.log;
        return nullptr;
    }
    std::vector<std::string> boxes;
    const bool selfUpdateDone =
        std::find(outcome.finals.begin(), outcome.finals.end(), UM_SELF_UPDATE_NO_NEED) != outcome.finals.end();
    if (work == Work::Repair && selfUpdateDone) boxes.push_back(testsupport::BoxLine(TEXT_BOX_ASK_REPAIR));
    boxes.insert(boxes.end(), fullBoxes, testsupport::BoxLine(TEXT_DISK_FULL));
    std::vector<std::string> events;
    if (failure != nullptr) {
        bool logged = false;
        for (const char* line : failure->lines) logged = logged || outcome.run.log.find(line) != std::string::npos;
        EXPECT_TRUE(logged || !logWritable) << "result " << Hex(last) << " without its log line in\n" << outcome.run.log;
        boxes.push_back(testsupport::BoxLine(failure->reaction.box));
        events.push_back(testsupport::EventLine(failure->reaction.event, failure->detail));
    }
    EXPECT_EQ(outcome.boxes, boxes) << "result " << Hex(last);
    EXPECT_EQ(testsupport::FailureEvents(outcome.events), events) << "result " << Hex(last);
    return failure;
}

// Runs again without faults, by the bare procedures, what the player's next start would: the
// self-update where the dialog's run of work failed in it, then work; where the patch cannot
// go on from what the failure left, the repair brings the client in line and the patch runs
// once more.
void ExpectConverges(ChainFixture& chain, Work work, const DialogOutcome& failed) {
    const bool selfUpdateFailed = std::none_of(failed.finals.begin(), failed.finals.end(), [](uint32_t m) {
        return m == UM_SELF_UPDATE_NO_NEED || m == UM_SELF_UPDATE_SUCCESS;
    });
    if (work != Work::SelfUpdate && selfUpdateFailed) {
        const uint32_t self = chain.Run(Work::SelfUpdate).finalMessage;
        EXPECT_TRUE(self == UM_SELF_UPDATE_NO_NEED || self == UM_SELF_UPDATE_SUCCESS) << Hex(self);
    }
    const uint32_t done = chain.Run(work).finalMessage;
    if (done != ChainFixture::SuccessMessage(work) && done != UM_SELF_UPDATE_NO_NEED && done != UM_REPAIR_NO_NEED &&
        done != UM_PATCH_NO_NEED) {
        const uint32_t repaired = chain.Run(Work::Repair).finalMessage;
        EXPECT_TRUE(repaired == UM_REPAIR_SUCCESS || repaired == UM_REPAIR_NO_NEED) << Hex(repaired);
        const uint32_t patched = chain.Run(Work::Patch).finalMessage;
        EXPECT_TRUE(patched == UM_PATCH_NO_NEED || patched == UM_PATCH_DONE) << Hex(patched);
    }
    EXPECT_EQ(chain.DifferencesFromNewest(), std::vector<std::string>{});
}

using DiskFaultTest = OneTryChainTest;

TEST_F(DiskFaultTest, AFailedWriteOrRenameInEveryStepOfEveryProcedure) {
    ASSERT_TRUE(m_chain.Server().Started());
    // Calls spread over the whole run of the dialog (the self-update before the work and the
    // patch after it included), the first and the last among them. The log's writes, which
    // every thread makes as it goes, are left out: the Nth write is then the Nth of the
    // procedures' own files in the clean run and in the faulty one alike.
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
                counter.Spare(LOG_FILE_NAME);
                const DialogOutcome clean = testsupport::RunInDialog(m_chain, work);
                ASSERT_EQ(clean.run.finalMessage, ChainFixture::SuccessMessage(work)) << ChainFixture::Name(work);
                ASSERT_EQ(ExpectResultLineAndPlayer(work, clean), nullptr) << ChainFixture::Name(work);
                calls = counter.Calls();
            }
            ASSERT_GT(calls, 0);
            std::set<int> points;
            for (int i = 0; i < kPointsPerRun; ++i) points.insert(1 + (calls - 1) * i / (kPointsPerRun - 1));
            for (int nth : points) {
                SCOPED_TRACE(std::string(ChainFixture::Name(work)) + ", " + op.name + " " + std::to_string(nth) +
                             " of " + std::to_string(calls) + " fails");
                m_chain.Lay(work);
                DialogOutcome outcome;
                {
                    testsupport::ScopedFault fault(op.op, nth, op.error);
                    fault.Spare(LOG_FILE_NAME);
                    outcome = testsupport::RunInDialog(m_chain, work);
                }
                ExpectResultLineAndPlayer(work, outcome);
                EXPECT_EQ(m_chain.HalfMadeFiles(), std::vector<std::string>{});
                ExpectConverges(m_chain, work, outcome);
            }
        }
    }
}

TEST_F(DiskFaultTest, ADiskFullBeforeEachDownloadShowsItsBoxAndTheFailure) {
    ASSERT_TRUE(m_chain.Server().Started());
    // Every download of a dialog run of each work, in order, as the download step's free-space
    // query sees them: the volume reports less than 2 GiB free from that download on. The step
    // shows the disk-full box and fails at each call, so a fetch ends after its three bases
    // (three boxes), and a file checked by its MD5 after three rounds of them (nine); then the
    // procedure fails as for any failed fetch.
    struct Download {
        const char* name;
        uint32_t failure;
        int boxes;
    };
    const Download launcherVersion{"launcher version file", UM_SELF_UPDATE_FAIL_DOWN_VERSION, 3};
    const Download launcherList{"launcher list", UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, 3};
    const Download history{"patch history", UM_PATCH_FAIL_PATCH_FILE, 3};
    const std::pair<Work, std::vector<Download>> runs[] = {
        {Work::SelfUpdate,
         {launcherVersion, launcherList, {"DAVureruvo.exe", UM_SELF_UPDATE_FAIL_DOWN_FILE, 9},
          {"res/font.dat", UM_SELF_UPDATE_FAIL_DOWN_FILE, 9}, {"res/skin.dat", UM_SELF_UPDATE_FAIL_DOWN_FILE, 9}}},
        {Work::Repair,
         {launcherVersion, launcherList, {"game version file", UM_REPAIR_FAIL_DOWN_VERSION, 3},
          {"game list", UM_REPAIR_FAIL_DOWN_GAMEINFO, 3}, {"Data/new.dat", UM_REPAIR_FAIL_DOWN_FILE, 9},
          {"Data/world.pak", UM_REPAIR_FAIL_DOWN_FILE, 9}, history}},
        {Work::Install,
         {launcherVersion, launcherList, {"install version file", UM_INSTALL_FAIL_DOWN_VERSION, 3},
          {"install description", UM_INSTALL_FAIL_DOWN_INI, 3}, {"install package", UM_INSTALL_FAIL_DOWN_PACKAGE, 9},
          history}},
        {Work::Patch,
         {launcherVersion, launcherList, history, {"patch description", UM_PATCH_FAIL_DOWN_PATCH_FILE, 3},
          {"patch package", UM_PATCH_FAIL_PATCH_FILE, 9}}},
    };
    for (const auto& [work, downloads] : runs) {
        m_chain.Lay(work);
        {
            testsupport::ScopedFreeSpace counter(uint64_t{1} << 40);
            const DialogOutcome clean = testsupport::RunInDialog(m_chain, work);
            ASSERT_EQ(clean.run.finalMessage, ChainFixture::SuccessMessage(work)) << ChainFixture::Name(work);
            ASSERT_EQ(counter.Queries(), int(downloads.size())) << ChainFixture::Name(work) << "'s downloads";
        }
        for (size_t i = 0; i < downloads.size(); ++i) {
            const Download& download = downloads[i];
            SCOPED_TRACE(std::string(ChainFixture::Name(work)) + ", disk full from the " + download.name + " on");
            m_chain.Lay(work);
            DialogOutcome outcome;
            {
                testsupport::ScopedFreeSpace full(MIN_FREE_BYTES - 1, int(i) + 1);
                outcome = testsupport::RunInDialog(m_chain, work);
            }
            const Failure* failure = ExpectResultLineAndPlayer(work, outcome, download.boxes);
            EXPECT_EQ(failure, FindFailure(download.failure))
                << Hex(outcome.finals.empty() ? 0 : outcome.finals.back()) << " instead of " << Hex(download.failure);
            EXPECT_NE(outcome.run.log.find(kNoSpace), std::string::npos) << outcome.run.log;
            EXPECT_EQ(m_chain.HalfMadeFiles(), std::vector<std::string>{});
            ExpectConverges(m_chain, work, outcome);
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
        const DialogOutcome outcome = testsupport::RunInDialog(m_chain, work);
        EXPECT_EQ(outcome.run.finalMessage, ChainFixture::SuccessMessage(work));
        EXPECT_EQ(ExpectResultLineAndPlayer(work, outcome), nullptr);
        EXPECT_EQ(m_chain.DifferencesFromNewest(), std::vector<std::string>{});
        EXPECT_EQ(m_chain.HalfMadeFiles(), std::vector<std::string>{});
        const fs::perms mode = fs::status(pak).permissions();
        EXPECT_NE(mode & fs::perms::owner_write, fs::perms::none);
        EXPECT_EQ(mode & fs::perms::others_write, fs::perms::none);
    }
}

TEST_F(DiskFaultTest, ALauncherDirectoryThatCannotBeWrittenChangesNothing) {
    ASSERT_TRUE(m_chain.Server().Started());
    // Every procedure works below the launcher's directory: its first download has nowhere
    // to go, so it ends with its first failure and every file stays as it was. The player's
    // launcher meets it in its self-update, the first procedure of every start, whatever work
    // would follow.
    const std::pair<Work, uint32_t> cases[] = {
        {Work::SelfUpdate, UM_SELF_UPDATE_FAIL_DOWN_VERSION},
        {Work::Repair, UM_REPAIR_FAIL_DOWN_VERSION},
        {Work::Install, UM_INSTALL_FAIL_DOWN_VERSION},
        {Work::Patch, UM_PATCH_FAIL_CREATE_DIR},
    };
    for (const auto& [work, failure] : cases) {
        SCOPED_TRACE(ChainFixture::Name(work));
        for (bool inDialog : {false, true}) {
            m_chain.Lay(work);
            RunOutcome bare;
            DialogOutcome player;
            {
                testsupport::ScopedUnwritableDirectory locked(m_chain.LauncherDir());
                if (inDialog) {
                    player = testsupport::RunInDialog(m_chain, work);
                } else {
                    bare = m_chain.Run(work);
                }
            }
            if (inDialog) {
                EXPECT_EQ(ExpectResultLineAndPlayer(work, player, 0, false), FindFailure(UM_SELF_UPDATE_FAIL_DOWN_VERSION));
            } else {
                EXPECT_EQ(bare.finalMessage, failure) << Hex(bare.finalMessage);
            }
            EXPECT_EQ(m_chain.HalfMadeFiles(), std::vector<std::string>{});
            EXPECT_EQ(m_chain.VanishedFiles(), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(m_chain.LauncherDir() + "/temp_d"));
            ExpectConverges(m_chain, work, player);
        }
    }
}

}  // namespace
