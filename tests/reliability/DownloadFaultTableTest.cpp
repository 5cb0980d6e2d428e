// Every kind of fetch the procedures make, against every fault of the update server: the run
// ends in bounded time with the procedure's result for that fetch, the failure is logged,
// and no client or launcher file is left half-made.

#include "Procedure/ProcedureMessages.h"
#include "tests/reliability/ChainFixture.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedTimings.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ChainFixture;
using testsupport::Work;

// One kind of fetch: the procedure that makes it, the server path, the result when it
// cannot be fetched, and the result when its bytes were changed on the way.
struct Fetch {
    const char* name;
    Work work;
    std::string path;
    uint32_t failed;
    uint32_t changed;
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
    // A changed version text names a version the server does not have, so the next fetch
    // (the list, the description) fails; a changed list cannot be read; a changed file or
    // package fails its MD5 check three times.
    return {
        {"launcher version file", Work::SelfUpdate, launcher + "version", UM_SELF_UPDATE_FAIL_DOWN_VERSION,
         UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO},
        {"launcher list", Work::SelfUpdate, launcher + "Launcher_2.0.1/GameInfo.ini", UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO,
         UM_SELF_UPDATE_FAIL_CMP_GAMEINFO},
        {"launcher file", Work::SelfUpdate, launcher + "Launcher_2.0.1/DAVureruvo.exe", UM_SELF_UPDATE_FAIL_DOWN_FILE,
         UM_SELF_UPDATE_FAIL_DOWN_FILE},
        {"game version file", Work::Repair, game + "version", UM_REPAIR_FAIL_DOWN_VERSION, UM_REPAIR_FAIL_DOWN_GAMEINFO},
        {"game list", Work::Repair, game + "Game_1.1/GameInfo.ini", UM_REPAIR_FAIL_DOWN_GAMEINFO,
         UM_REPAIR_FAIL_CMP_GAMEINFO},
        {"repair file", Work::Repair, game + "Game_1.1/Data/world.pak", UM_REPAIR_FAIL_DOWN_FILE, UM_REPAIR_FAIL_DOWN_FILE},
        {"history", Work::Patch, patch + "AutoPatch.ini", UM_PATCH_FAIL_PATCH_FILE, UM_PATCH_FAIL_PATCH_FILE},
        {"patch description", Work::Patch, patch + "AutoPatch_1.0_1.1/patchinfo_1.0_1.1.ini",
         UM_PATCH_FAIL_DOWN_PATCH_FILE, UM_PATCH_FAIL_DOWN_PATCH_FILE},
        {"patch package", Work::Patch, ChainFixture::PatchPackagePath(), UM_PATCH_FAIL_PATCH_FILE,
         UM_PATCH_FAIL_PATCH_FILE},
        {"install version file", Work::Install, install + "version", UM_INSTALL_FAIL_DOWN_VERSION,
         UM_INSTALL_FAIL_DOWN_INI},
        // A changed description reads as naming no package: the install extracts nothing and
        // reports done, and the patch that follows finds no client and offers the repair.
        {"install description", Work::Install, install + "InstallPage_1.1/intallinfo_1.1.ini",
         UM_INSTALL_FAIL_DOWN_INI, UM_INSTALL_DONE},
        {"install package", Work::Install, chain.InstallPackagePath(), UM_INSTALL_FAIL_DOWN_PACKAGE,
         UM_INSTALL_FAIL_DOWN_PACKAGE},
    };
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
            const uint32_t want = served ? ChainFixture::SuccessMessage(fetch.work)
                                  : fault.fault == Fault::Changed ? fetch.changed
                                                                  : fetch.failed;
            const testsupport::RunOutcome outcome =
                chain.Run(fetch.work, fault.fault == Fault::Mirror ? chain.MirrorBase() : "");
            EXPECT_EQ(outcome.finalMessage, want) << std::hex << "0x" << outcome.finalMessage;
            // Bounded: three bases of one attempt each, every stalled transfer cut after about a
            // second, and three MD5 rounds for a changed file.
            EXPECT_LT(outcome.seconds, 20.0);
            EXPECT_EQ(chain.HalfMadeFiles(), std::vector<std::string>{});
            // A failed run deletes nothing here: no laid file left the lists.
            if (!served) {
                EXPECT_EQ(chain.VanishedFiles(), std::vector<std::string>{});
            }
            if (served) {
                EXPECT_EQ(chain.DifferencesFromNewest(fetch.work), std::vector<std::string>{});
            } else if (fault.fault == Fault::Changed && (want == UM_SELF_UPDATE_FAIL_DOWN_FILE ||
                                                         want == UM_REPAIR_FAIL_DOWN_FILE ||
                                                         want == UM_INSTALL_FAIL_DOWN_PACKAGE ||
                                                         (fetch.path.ends_with(".zip")))) {
                EXPECT_NE(outcome.log.find("DownFile Md5 Warning"), std::string::npos);
            } else if (fault.fault != Fault::Changed) {
                EXPECT_NE(outcome.log.find("start file download fail"), std::string::npos);
            }
        }
    }
}

}  // namespace
