// Every kind of fetch the procedures make, against every fault of the update server, run as
// the player's launcher runs it (the main dialog, headless): the run ends in bounded time with
// the procedure's result for that fetch, the player gets that result's box and analytics
// event, the failure is logged, and no client or launcher file is left half-made.

#include "Procedure/ProcedureMessages.h"
#include "common/UiTexts.h"
#include "tests/reliability/ChainFixture.h"
#include "tests/reliability/DialogRun.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedTimings.h"
#include "ui/WorkTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::ChainFixture;
using testsupport::Work;

// What the player gets from a run: the box that tells the outcome (empty: none) and the
// analytics event that reports it.
struct Player {
    std::u16string_view box;
    const char16_t* event;
    const char16_t* detail;
};

// One outcome of a fetch: the procedure's final message and what the player gets.
struct Outcome {
    uint32_t message;
    Player player;
};

// One kind of fetch: the procedure that makes it, the server path, the outcome when it
// cannot be fetched, when its bytes were changed on the way, and the event of the success
// when base 2 serves it.
struct Fetch {
    const char* name;
    Work work;
    std::string path;
    Outcome failed;
    Outcome changed;
    const char16_t* servedEvent;
};

// The faults of the server on base 1. A body without a Content-Length cannot be checked
// for completeness, so the downloader refuses it like a cut one.
enum class Fault { NotFound, ServerError, RedirectLoop, NoLength, CutBody, Stall, Trickle, Changed, Refused, Mirror };

struct FaultCase {
    Fault fault;
    const char* name;
};

const FaultCase kFaults[] = {
    {Fault::NotFound, "404"},          {Fault::ServerError, "500"},      {Fault::RedirectLoop, "redirect loop"},
    {Fault::NoLength, "no length"},    {Fault::CutBody, "cut body"},     {Fault::Stall, "stall"},
    {Fault::Trickle, "trickle"},       {Fault::Changed, "changed bytes"}, {Fault::Refused, "refused"},
    {Fault::Mirror, "base 2 serves"},
};

std::vector<Fetch> Fetches(const ChainFixture& chain) {
    const std::string launcher = "/VELDMOR/LauncherVersion/";
    const std::string game = "/VELDMOR/GameVersion/";
    const std::string patch = "/VELDMOR/AutoPatch/";
    const std::string install = "/VELDMOR/InstallVersion/";
    // The launcher's failures end it after their box; a failed repair (offered by the
    // "-repaire" start) ends it as well; a failed patch offers the repair and a failed install
    // the install through the repair, both declined here.
    auto self = [](const char16_t* reason) { return Player{TEXT_BOX_SELF_UPDATE_FAILED, EV_UPDATE_SELF_FAIL, reason}; };
    auto repair = [](const char16_t* reason) { return Player{TEXT_BOX_REPAIR_FAILED, EV_GAME_REPAIR_FAIL, reason}; };
    auto patched = [](const char16_t* reason) { return Player{TEXT_BOX_PATCH_FAILED, EV_GAME_PATCH_FAIL, reason}; };
    auto installed = [](const char16_t* reason) { return Player{TEXT_BOX_INSTALL_FAILED, EV_INSTALL_BY_CP_FAIL, reason}; };
    // A changed version text names a version the server does not have, so the next fetch
    // (the list, the description) fails; a changed list cannot be read; a changed file or
    // package fails its MD5 check three times.
    return {
        {"launcher version file", Work::SelfUpdate, launcher + "version",
         {UM_SELF_UPDATE_FAIL_DOWN_VERSION, self(u"down version")},
         {UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, self(u"down gameinfo")}, EV_UPDATE_SELF_SUCCESS},
        {"launcher list", Work::SelfUpdate, launcher + "Launcher_2.0.1/GameInfo.ini",
         {UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, self(u"down gameinfo")},
         {UM_SELF_UPDATE_FAIL_CMP_GAMEINFO, self(u"cmp gameinfo")}, EV_UPDATE_SELF_SUCCESS},
        {"launcher file", Work::SelfUpdate, launcher + "Launcher_2.0.1/DAVureruvo.exe",
         {UM_SELF_UPDATE_FAIL_DOWN_FILE, self(u"down rpfile")}, {UM_SELF_UPDATE_FAIL_DOWN_FILE, self(u"down rpfile")},
         EV_UPDATE_SELF_SUCCESS},
        {"game version file", Work::Repair, game + "version", {UM_REPAIR_FAIL_DOWN_VERSION, repair(u"down version")},
         {UM_REPAIR_FAIL_DOWN_GAMEINFO, repair(u"down gameinfo")}, EV_GAME_REPAIR_SUCCESS},
        {"game list", Work::Repair, game + "Game_1.1/GameInfo.ini", {UM_REPAIR_FAIL_DOWN_GAMEINFO, repair(u"down gameinfo")},
         {UM_REPAIR_FAIL_CMP_GAMEINFO, repair(u"cmp gameinfo")}, EV_GAME_REPAIR_SUCCESS},
        {"repair file", Work::Repair, game + "Game_1.1/Data/world.pak", {UM_REPAIR_FAIL_DOWN_FILE, repair(u"down rpfile")},
         {UM_REPAIR_FAIL_DOWN_FILE, repair(u"down rpfile")}, EV_GAME_REPAIR_SUCCESS},
        {"history", Work::Patch, patch + "AutoPatch.ini", {UM_PATCH_FAIL_PATCH_FILE, patched(u"patch file")},
         {UM_PATCH_FAIL_PATCH_FILE, patched(u"patch file")}, EV_GAME_PATCH_NO_NEED},
        {"patch description", Work::Patch, patch + "AutoPatch_1.0_1.1/patchinfo_1.0_1.1.ini",
         {UM_PATCH_FAIL_DOWN_PATCH_FILE, patched(u"down patchfile")},
         {UM_PATCH_FAIL_DOWN_PATCH_FILE, patched(u"down patchfile")}, EV_GAME_PATCH_NO_NEED},
        {"patch package", Work::Patch, ChainFixture::PatchPackagePath(), {UM_PATCH_FAIL_PATCH_FILE, patched(u"patch file")},
         {UM_PATCH_FAIL_PATCH_FILE, patched(u"patch file")}, EV_GAME_PATCH_NO_NEED},
        {"install version file", Work::Install, install + "version",
         {UM_INSTALL_FAIL_DOWN_VERSION, installed(u"down Verion")}, {UM_INSTALL_FAIL_DOWN_INI, installed(u"down ini")},
         EV_INSTALL_SUCCESS},
        // The changed first byte lies in the description's version section, which the install
        // does not read: its packages, checked by their MD5, install the whole client.
        {"install description", Work::Install, install + "InstallPage_1.1/intallinfo_1.1.ini",
         {UM_INSTALL_FAIL_DOWN_INI, installed(u"down ini")}, {UM_INSTALL_DONE, {{}, EV_INSTALL_SUCCESS, u""}},
         EV_INSTALL_SUCCESS},
        {"install package", Work::Install, chain.InstallPackagePath(), {UM_INSTALL_FAIL_DOWN_PACKAGE, installed(u"down page")},
         {UM_INSTALL_FAIL_DOWN_PACKAGE, installed(u"down page")}, EV_INSTALL_SUCCESS},
    };
}

// Checks what the player got against player: the boxes are the one that led to work (the
// repair that the "-repaire" start offers) and player's; the event is reported once, and no
// other failure is.
void ExpectPlayer(Work work, const Player& player, const testsupport::DialogOutcome& outcome) {
    std::vector<std::string> boxes;
    if (work == Work::Repair) boxes.push_back(testsupport::BoxLine(TEXT_BOX_ASK_REPAIR));
    if (!player.box.empty()) boxes.push_back(testsupport::BoxLine(player.box));
    EXPECT_EQ(outcome.boxes, boxes);
    const std::string event = testsupport::EventLine(player.event, player.detail);
    const std::vector<std::string> failures = testsupport::FailureEvents({event});
    EXPECT_EQ(testsupport::FailureEvents(outcome.events), failures);
    EXPECT_EQ(std::count(outcome.events.begin(), outcome.events.end(), event), 1)
        << event << " in " << ::testing::PrintToString(outcome.events);
}

// The server directive that makes fault on path (none for the served faults).
std::string Directive(Fault fault, const std::string& path, const testsupport::RefusedPort& refused) {
    switch (fault) {
        case Fault::NotFound: return path + "=404";
        case Fault::ServerError: return path + "=500";
        case Fault::RedirectLoop: return path + "=redirect:" + path;
        case Fault::NoLength: return path + "=nolength:close";
        case Fault::CutBody: return path + "=truncate:1";
        case Fault::Stall: return path + "=stall:0";
        case Fault::Trickle: return path + "=trickle:0.6";
        case Fault::Changed: return path + "=flip:0";
        case Fault::Refused: return path + "=redirect:" + refused.BaseUrl() + path;
        case Fault::Mirror: return path + "=404";
    }
    return "";
}

TEST(DownloadFaultTable, EveryFetchAgainstEveryServerFault) {
    // A transfer slower than 100 bytes a second for a second is cut; one attempt per call of
    // the download step, so a fetch that cannot succeed ends after three bases.
    testsupport::ScopedTimings timings([](Timings& t) {
        t.download.series = 1;
        t.download.attemptsPerSeries = 1;
        t.download.lowSpeedTimeSeconds = 1;
        t.download.lowSpeedLimitBytes = 100;
    });
    testsupport::ScopedFreeSpace space{uint64_t{1} << 40};
    ChainFixture chain;
    ASSERT_TRUE(chain.Server().Started());
    testsupport::RefusedPort refused;
    for (const Fetch& fetch : Fetches(chain)) {
        for (const FaultCase& fault : kFaults) {
            SCOPED_TRACE(std::string(fetch.name) + " / " + fault.name);
            chain.Lay(fetch.work);
            chain.Server().SetFaults({Directive(fault.fault, fetch.path, refused)});
            const bool served = fault.fault == Fault::Mirror;
            const Outcome want = served ? Outcome{ChainFixture::SuccessMessage(fetch.work), {{}, fetch.servedEvent, u""}}
                                 : fault.fault == Fault::Changed ? fetch.changed
                                                                 : fetch.failed;
            const bool succeeds = want.message == ChainFixture::SuccessMessage(fetch.work);
            const testsupport::DialogOutcome outcome =
                testsupport::RunInDialog(chain, fetch.work, served ? chain.MirrorBase() : "");
            EXPECT_FALSE(outcome.timedOut);
            EXPECT_EQ(outcome.run.finalMessage, want.message) << std::hex << "0x" << outcome.run.finalMessage;
            ExpectPlayer(fetch.work, want.player, outcome);
            // Bounded: three bases of one attempt each, every stalled transfer cut after about a
            // second, and three MD5 rounds for a changed file; the self-update before the work
            // and the patch after it find nothing to do.
            EXPECT_LT(outcome.run.seconds, 20.0);
            EXPECT_EQ(chain.HalfMadeFiles(), std::vector<std::string>{});
            const std::string& log = outcome.run.log;
            if (succeeds) {
                EXPECT_EQ(chain.DifferencesFromNewest(fetch.work), std::vector<std::string>{});
                continue;
            }
            // A failed run deletes nothing here: no laid file left the lists.
            EXPECT_EQ(chain.VanishedFiles(), std::vector<std::string>{});
            if (fault.fault == Fault::Changed && (want.message == UM_SELF_UPDATE_FAIL_DOWN_FILE ||
                                                  want.message == UM_REPAIR_FAIL_DOWN_FILE ||
                                                  want.message == UM_INSTALL_FAIL_DOWN_PACKAGE ||
                                                  fetch.path.ends_with(".zip"))) {
                EXPECT_NE(log.find("DownFile Md5 Warning"), std::string::npos);
            } else if (fault.fault != Fault::Changed) {
                EXPECT_NE(log.find("start file download fail"), std::string::npos);
            }
        }
    }
}

}  // namespace
