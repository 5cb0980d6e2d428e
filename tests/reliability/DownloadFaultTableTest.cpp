// Every kind of fetch the procedures make, against every fault of the update server, run as
// the player's launcher runs it (the main dialog, headless): the run ends in bounded time with
// the procedure's result for that fetch, the player gets that result's box and analytics
// event, the failure is logged, and no client or launcher file is left half-made.

#include "common/ProcedureMessages.h"
#include "common/UiTexts.h"
#include "tests/reliability/DialogRun.h"
#include "tests/support/ChainFixture.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedTimings.h"
#include "ui/WorkTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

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

// One outcome of a fetch: the procedure's final message, what the player gets, and the log
// line that tells why (empty: none checked).
struct Outcome {
    uint32_t message;
    Player player;
    const char* logLine;
};

// Where a broken mirror changes a served file: the byte `plus` bytes past the start of the
// field that follows `after` (the file's first byte when empty) and `commas` further commas.
struct Spot {
    const char* after;
    int commas;
    size_t plus;
};

// The body offset of spot in data; npos when data does not hold it.
size_t Offset(const std::string& data, const Spot& spot) {
    size_t at = data.find(spot.after);
    if (at == std::string::npos) return at;
    at += std::string_view(spot.after).size();
    for (int i = 0; i < spot.commas && at != std::string::npos; ++i) {
        at = data.find(',', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos || at + spot.plus >= data.size() ? std::string::npos : at + spot.plus;
}

// One kind of fetch: the procedure that makes it, the server path, the outcome when it
// cannot be fetched, the byte a broken mirror changes and the outcome of that change, and
// the event of the success when base 2 serves it.
struct Fetch {
    const char* name;
    Work work;
    std::string path;
    Outcome failed;
    Spot changedAt;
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

// The log lines of a fetch that failed on every base, and of a fetched file whose MD5 is not
// the one its list or description names.
constexpr char kFetchFailed[] = "start file download fail";
constexpr char kMd5Mismatch[] = "DownFile Md5 Warning";

// The fetches, with the install package at installPackage (where the chain published it).
std::vector<Fetch> Fetches(const std::string& installPackage) {
    const std::string launcher = "/VELDMOR/LauncherVersion/";
    const std::string game = "/VELDMOR/GameVersion/";
    const std::string patch = "/VELDMOR/AutoPatch/";
    const std::string install = "/VELDMOR/InstallVersion/";
    // The launcher's failures end it after their box; a failed repair (offered by the
    // "-repaire" start) ends it as well; a failed patch offers the repair and a failed install
    // the install through the repair, both declined here.
    auto outcome = [](std::u16string_view box, const char16_t* event) {
        return [box, event](uint32_t message, const char16_t* reason, const char* line = kFetchFailed) {
            return Outcome{message, {box, event, reason}, line};
        };
    };
    const auto self = outcome(TEXT_BOX_SELF_UPDATE_FAILED, EV_UPDATE_SELF_FAIL);
    const auto repair = outcome(TEXT_BOX_REPAIR_FAILED, EV_GAME_REPAIR_FAIL);
    const auto patched = outcome(TEXT_BOX_PATCH_FAILED, EV_GAME_PATCH_FAIL);
    const auto installed = outcome(TEXT_BOX_INSTALL_FAILED, EV_INSTALL_BY_CP_FAIL);
    // The changed byte is one the reader of the file acts on. A version file's text names a
    // version the server does not have, so the next fetch fails. A list's MD5 of a file the
    // run must fetch, a package line's MD5, or a byte inside a fetched file or package fails
    // the MD5 check of every copy fetched in three rounds, and nothing unchecked is put in
    // place. The history's first patch then starts at no installed version.
    return {
        {"launcher version file", Work::SelfUpdate, launcher + "version",
         self(UM_SELF_UPDATE_FAIL_DOWN_VERSION, u"down version"), {"", 0, 0},
         self(UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, u"down gameinfo"), EV_UPDATE_SELF_SUCCESS},
        {"launcher list", Work::SelfUpdate, launcher + "Launcher_2.0.1/GameInfo.ini",
         self(UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, u"down gameinfo"), {"DAVureruvo.exe,", 0, 0},
         self(UM_SELF_UPDATE_FAIL_DOWN_FILE, u"down rpfile", kMd5Mismatch), EV_UPDATE_SELF_SUCCESS},
        {"launcher file", Work::SelfUpdate, launcher + "Launcher_2.0.1/DAVureruvo.exe",
         self(UM_SELF_UPDATE_FAIL_DOWN_FILE, u"down rpfile"), {"", 0, 20000},
         self(UM_SELF_UPDATE_FAIL_DOWN_FILE, u"down rpfile", kMd5Mismatch), EV_UPDATE_SELF_SUCCESS},
        {"game version file", Work::Repair, game + "version", repair(UM_REPAIR_FAIL_DOWN_VERSION, u"down version"),
         {"", 0, 0}, repair(UM_REPAIR_FAIL_DOWN_GAMEINFO, u"down gameinfo"), EV_GAME_REPAIR_SUCCESS},
        {"game list", Work::Repair, game + "Game_1.1/GameInfo.ini", repair(UM_REPAIR_FAIL_DOWN_GAMEINFO, u"down gameinfo"),
         {"Data\\world.pak,", 0, 0}, repair(UM_REPAIR_FAIL_DOWN_FILE, u"down rpfile", kMd5Mismatch),
         EV_GAME_REPAIR_SUCCESS},
        {"repair file", Work::Repair, game + "Game_1.1/Data/world.pak", repair(UM_REPAIR_FAIL_DOWN_FILE, u"down rpfile"),
         {"", 0, 50000}, repair(UM_REPAIR_FAIL_DOWN_FILE, u"down rpfile", kMd5Mismatch), EV_GAME_REPAIR_SUCCESS},
        {"history", Work::Patch, patch + "AutoPatch.ini", patched(UM_PATCH_FAIL_PATCH_FILE, u"patch file"),
         {"VersionFrom=", 0, 0},
         patched(UM_PATCH_FAIL_CLIENT_VERSION, u"client version", "no patch from the installed version"),
         EV_GAME_PATCH_NO_NEED},
        {"patch description", Work::Patch, patch + "AutoPatch_1.0_1.1/patchinfo_1.0_1.1.ini",
         patched(UM_PATCH_FAIL_DOWN_PATCH_FILE, u"down patchfile"), {"Package0=", 3, 0},
         patched(UM_PATCH_FAIL_PATCH_FILE, u"patch file", kMd5Mismatch), EV_GAME_PATCH_NO_NEED},
        // Inside the delta member of the client's pak.
        {"patch package", Work::Patch, ChainFixture::PatchPackagePath(), patched(UM_PATCH_FAIL_PATCH_FILE, u"patch file"),
         {"Data/world.pak", 0, 64}, patched(UM_PATCH_FAIL_PATCH_FILE, u"patch file", kMd5Mismatch),
         EV_GAME_PATCH_NO_NEED},
        {"install version file", Work::Install, install + "version",
         installed(UM_INSTALL_FAIL_DOWN_VERSION, u"down Verion"), {"", 0, 0},
         installed(UM_INSTALL_FAIL_DOWN_INI, u"down ini"), EV_INSTALL_SUCCESS},
        {"install description", Work::Install, install + "InstallPage_1.1/intallinfo_1.1.ini",
         installed(UM_INSTALL_FAIL_DOWN_INI, u"down ini"), {"Package0=", 3, 0},
         installed(UM_INSTALL_FAIL_DOWN_PACKAGE, u"down page", kMd5Mismatch), EV_INSTALL_SUCCESS},
        // Inside the member of the client's pak.
        {"install package", Work::Install, installPackage,
         installed(UM_INSTALL_FAIL_DOWN_PACKAGE, u"down page"), {"Data/world.pak", 0, 4096},
         installed(UM_INSTALL_FAIL_DOWN_PACKAGE, u"down page", kMd5Mismatch), EV_INSTALL_SUCCESS},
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

// The server directive that makes fault on path (none for the served faults); a changed
// body has the byte at changedAt inverted.
std::string Directive(Fault fault, const std::string& path, size_t changedAt, const testsupport::RefusedPort& refused) {
    switch (fault) {
        case Fault::NotFound: return path + "=404";
        case Fault::ServerError: return path + "=500";
        case Fault::RedirectLoop: return path + "=redirect:" + path;
        case Fault::NoLength: return path + "=nolength:close";
        case Fault::CutBody: return path + "=truncate:1";
        case Fault::Stall: return path + "=stall:0";
        case Fault::Trickle: return path + "=trickle:3";
        case Fault::Changed: return path + "=flip:" + std::to_string(changedAt);
        case Fault::Refused: return path + "=redirect:" + refused.BaseUrl() + path;
        case Fault::Mirror: return path + "=404";
    }
    return "";
}

// One test per fetch, named after it; each runs the fetch against every fault.
class DownloadFaultTable : public ::testing::TestWithParam<size_t> {};

std::string FetchTestName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name = Fetches("").at(info.param).name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

TEST_P(DownloadFaultTable, EveryServerFault) {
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
    const Fetch fetch = Fetches(chain.InstallPackagePath()).at(GetParam());
    const size_t changedAt = Offset(chain.ServedFile(fetch.path), fetch.changedAt);
    ASSERT_NE(changedAt, std::string::npos) << fetch.name;
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(std::string(fetch.name) + " / " + fault.name +
                     (fault.fault == Fault::Changed ? " at " + std::to_string(changedAt) : ""));
        chain.Lay(fetch.work);
        chain.Server().SetFaults({Directive(fault.fault, fetch.path, changedAt, refused)});
        const bool served = fault.fault == Fault::Mirror;
        const Outcome want = served ? Outcome{ChainFixture::SuccessMessage(fetch.work), {{}, fetch.servedEvent, u""}, ""}
                             : fault.fault == Fault::Changed ? fetch.changed
                                                             : fetch.failed;
        const testsupport::DialogOutcome outcome =
            testsupport::RunInDialog(chain, fetch.work, served ? chain.MirrorBase() : "");
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.run.finalMessage, want.message) << std::hex << "0x" << outcome.run.finalMessage;
        ExpectPlayer(fetch.work, want.player, outcome);
        EXPECT_NE(outcome.run.log.find(want.logLine), std::string::npos) << want.logLine;
        // Bounded: three bases of one attempt each, every stalled transfer cut after about a
        // second, and three MD5 rounds for a changed file; the self-update before the work
        // and the patch after it find nothing to do.
        EXPECT_LT(outcome.run.seconds, 20.0);
        EXPECT_EQ(chain.HalfMadeFiles(), std::vector<std::string>{});
        if (want.message == ChainFixture::SuccessMessage(fetch.work)) {
            EXPECT_EQ(chain.DifferencesFromNewest(), std::vector<std::string>{});
        } else {
            // A failed run deletes nothing here: no laid file left the lists.
            EXPECT_EQ(chain.VanishedFiles(), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFetch, DownloadFaultTable, ::testing::Range<size_t>(0, Fetches("").size()), FetchTestName);

}  // namespace
