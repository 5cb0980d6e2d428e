// Attacks on the update path, run as the player's launcher runs them (the main dialog,
// headless, against the update server) by a launcher built with a release key: whoever
// controls the server or the way to it changes what is served, and the launcher must refuse
// it, change nothing in the client or the launcher directory, tell the player in its box and
// its failure event, and log why. An honest release signed by the right key applies, and a
// player whose clock is years ahead is not locked out.

#include "Procedure/ProcedureManager.h"
#include "common/ProcedureMessages.h"
#include "common/UiTexts.h"
#include "download/QzChecksum_MD5.h"
#include "download/ReleaseSignature.h"
#include "tests/reliability/DialogRun.h"
#include "tests/support/ChainFixture.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedTimings.h"
#include "tests/support/TempDir.h"
#include "tools/publish/lib/ReleaseSigner.h"
#include "ui/WorkTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using testsupport::ChainFixture;
using testsupport::ReadFile;
using testsupport::Work;
using testsupport::WriteFile;

namespace {

constexpr int64_t kNow = 1800000000;
constexpr int64_t kDay = 24 * 3600;
const std::string kLauncherArea = "VELDMOR/LauncherVersion/";
const std::string kLauncherList = kLauncherArea + "Launcher_2.0.1/GameInfo.ini";

std::string Md5Text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(QzChecksum_MD5::Instance().DigestFileText(path, text));
    return text;
}

// Every file below dir and a digest of its bytes, leaving out the launcher's own work
// directories, log and settings.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    static const char* const kOwn[] = {"temp_d", "temp_game_install", "temp_patch", "temp_game", "temp_launcher",
                                       "TempUpdata", "Launch.log", "Launch.log.bak", "launcher.ini"};
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename();
        if (std::find(std::begin(kOwn), std::end(kOwn), name) != std::end(kOwn)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[fs::relative(it->path(), dir).generic_string()] = Md5Text(it->path());
    }
    return files;
}

class SignedReleases : public ::testing::Test {
public:
    void SetUp() override {
        // Copies of the demo key pair: the sequence file they gain stays in the test's folder.
        fs::create_directories(m_dir / "keys");
        for (const char* file : {RELEASE_PRIVATE_KEY_FILE, RELEASE_PUBLIC_KEY_FILE}) {
            fs::copy_file(std::string(DAV_DEMO_KEY_DIR) + "/" + file, m_dir / ("keys/" + std::string(file)));
        }
        std::string text = ReadFile(m_dir / "keys/release.pub");
        ASSERT_TRUE(ParseReleaseHex(text.substr(0, text.find('\n')), m_key));
        fs::copy(ChainFixture::PublishedServerDir(), m_dir / "signed", fs::copy_options::recursive);
        Sign(m_dir / "signed");
        fs::create_directories(m_dir / "served");
        Serve(m_dir / "signed");
        m_chain = std::make_unique<ChainFixture>(m_dir / "served");
        ASSERT_TRUE(m_chain->Server().Started());
        ProcedureManager& manager = ProcedureManager::Instance();
        manager.SetReleaseKey(m_key);
        manager.SetReleaseClock([this] { return m_now; });
    }

    void TearDown() override {
        ProcedureManager::Instance().SetReleaseKey({});
        ProcedureManager::Instance().SetReleaseClock({});
        m_chain.reset();
    }

    // Signs the tree below dir with the demo key (the next sequence number).
    void Sign(const std::string& dir, const std::string& keys = "keys") {
        SignRequest request;
        request.outDir = dir + "/VELDMOR";
        request.keyPath = m_dir / (keys + "/" + RELEASE_PRIVATE_KEY_FILE);
        request.now = kNow;
        std::string error;
        ASSERT_TRUE(SignReleaseTree(request, nullptr, &error)) << error;
    }

    // Makes the served tree a copy of the one at dir.
    void Serve(const std::string& dir) {
        fs::remove_all(m_dir / "served/VELDMOR");
        fs::copy(dir, m_dir / "served", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    std::string Served(const std::string& path) const { return m_dir / ("served/" + path); }

    testsupport::ScopedTimings m_timings{[](Timings& t) {
        t.download.series = 1;
        t.download.attemptsPerSeries = 1;
    }};
    testsupport::ScopedFreeSpace m_space{uint64_t{1} << 40};
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_registry{"DAVURERUVO_REGISTRY", (m_dir / "registry").c_str()};
    std::string m_key;
    int64_t m_now = kNow;
    std::unique_ptr<ChainFixture> m_chain;
};

// One attack: what it changes on the server (and the clock), and what the self-update that
// every start begins with ends with, the event's detail and the log line that says why.
struct Attack {
    const char* name;
    std::function<void(SignedReleases&)> prepare;
    uint32_t message;
    const char16_t* detail;
    const char* logLine;
};

class SignedReleaseAttacks : public SignedReleases {
public:
    // The refusals, each on a fresh game root whose launcher needs the update.
    void Run(const Attack& attack) {
        SCOPED_TRACE(attack.name);
        Serve(m_dir / "signed");
        m_now = kNow;
        m_chain->Lay(Work::SelfUpdate);
        attack.prepare(*this);
        const auto launcherBefore = Snapshot(m_chain->LauncherDir());
        const auto clientBefore = Snapshot(m_chain->ClientDir());
        const testsupport::DialogOutcome outcome = testsupport::RunInDialog(*m_chain, Work::SelfUpdate);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.run.finalMessage, attack.message) << std::hex << "0x" << outcome.run.finalMessage;
        EXPECT_EQ(outcome.boxes, std::vector<std::string>{testsupport::BoxLine(TEXT_BOX_SELF_UPDATE_FAILED)});
        EXPECT_EQ(testsupport::FailureEvents(outcome.events),
                  std::vector<std::string>{testsupport::EventLine(EV_UPDATE_SELF_FAIL, attack.detail)});
        EXPECT_NE(outcome.run.log.find(attack.logLine), std::string::npos) << attack.logLine << "\n" << outcome.run.log;
        EXPECT_EQ(Snapshot(m_chain->LauncherDir()), launcherBefore);
        EXPECT_EQ(Snapshot(m_chain->ClientDir()), clientBefore);
    }

    // Replaces the launcher executable on the server and writes its MD5 into the list.
    void ReplaceLauncher() {
        const std::string exe = Served(kLauncherArea + "Launcher_2.0.1/DAVureruvo.exe");
        const std::string oldMd5 = Md5Text(exe);
        WriteFile(exe, "\x7f" "ELF hostile launcher");
        std::string list = ReadFile(Served(kLauncherList));
        list.replace(list.find(oldMd5), oldMd5.size(), Md5Text(exe));
        WriteFile(Served(kLauncherList), list);
    }
};

TEST_F(SignedReleaseAttacks, EveryAttackIsRefusedAndChangesNothing) {
    const Attack attacks[] = {
        {"a replaced launcher with its MD5 in a rewritten list", [](SignedReleases& t) {
             static_cast<SignedReleaseAttacks&>(t).ReplaceLauncher();
         },
         UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, u"down gameinfo", "release signature wrong"},
        {"a tree signed by another key", [](SignedReleases& t) {
             std::string error;
             ASSERT_TRUE(GenerateReleaseKeys(t.m_dir / "other-keys", &error)) << error;
             t.Sign(t.m_dir / "served", "other-keys");
         },
         UM_SELF_UPDATE_FAIL_DOWN_VERSION, u"down version", "release signature wrong"},
        {"an expired signature (a frozen mirror)", [](SignedReleases& t) {
             t.m_now = kNow + (RELEASE_DEFAULT_LIFETIME_DAYS + 1) * kDay;
         },
         UM_SELF_UPDATE_FAIL_DOWN_VERSION, u"down version", "release signature expired"},
        {"a signature moved to another path", [](SignedReleases& t) {
             for (const char* suffix : {"", ".sig"}) {
                 fs::copy_file(t.Served(std::string("VELDMOR/GameVersion/version") + suffix),
                               t.Served(kLauncherArea + "version" + suffix), fs::copy_options::overwrite_existing);
             }
         },
         UM_SELF_UPDATE_FAIL_DOWN_VERSION, u"down version", "release signature made for another path"},
        {"a truncated signature file", [](SignedReleases& t) {
             const std::string sig = ReadFile(t.Served(kLauncherList + ".sig"));
             WriteFile(t.Served(kLauncherList + ".sig"), sig.substr(0, sig.size() / 2));
         },
         UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, u"down gameinfo", "release signature malformed"},
        {"the signature file missing", [](SignedReleases& t) { fs::remove(t.Served(kLauncherArea + "version.sig")); },
         UM_SELF_UPDATE_FAIL_DOWN_VERSION, u"down version", "release signature missing"},
    };
    for (const Attack& attack : attacks) Run(attack);
}

TEST_F(SignedReleaseAttacks, AnOldReleaseReplayedAfterANewerOneIsRefused) {
    // The release signed first (sequence 1), then a newer signing of the same tree, which the
    // player accepts.
    fs::copy(m_dir / "signed", m_dir / "old", fs::copy_options::recursive);
    Sign(m_dir / "signed");
    Serve(m_dir / "signed");
    m_chain->Lay(Work::SelfUpdate);
    EXPECT_EQ(testsupport::RunInDialog(*m_chain, Work::SelfUpdate).run.finalMessage, UM_SELF_UPDATE_SUCCESS);
    Run({"the older release replayed", [](SignedReleases& t) { t.Serve(t.m_dir / "old"); },
         UM_SELF_UPDATE_FAIL_DOWN_VERSION, u"down version", "rollback"});
}

// Honest releases apply through every procedure, and a clock years off locks nobody out.
TEST_F(SignedReleases, AnHonestReleaseAppliesEvenWithAClockYearsOff) {
    const int64_t kYear = 365 * kDay;
    for (const int64_t clock : {kNow, kNow - 6 * kYear, kNow + 4 * kYear}) {
        m_now = clock;
        for (Work work : {Work::SelfUpdate, Work::Install, Work::Patch, Work::Repair}) {
            SCOPED_TRACE(std::string(ChainFixture::Name(work)) + " at " + std::to_string(clock));
            m_chain->Lay(work);
            const testsupport::DialogOutcome outcome = testsupport::RunInDialog(*m_chain, work);
            EXPECT_EQ(outcome.run.finalMessage, ChainFixture::SuccessMessage(work)) << outcome.run.log;
            EXPECT_EQ(testsupport::FailureEvents(outcome.events), std::vector<std::string>{});
            EXPECT_EQ(m_chain->DifferencesFromNewest(), std::vector<std::string>{});
            EXPECT_EQ(outcome.run.log.find("not verified"), std::string::npos);
            EXPECT_EQ(outcome.run.log.find("taken to be wrong") != std::string::npos, clock > kNow);
        }
    }
}

// A launcher built without a key takes an unsigned tree as before, and says once that
// releases are not verified.
TEST_F(SignedReleases, WithoutAKeyAnUnsignedTreeWorksAndTheLogSaysSo) {
    ProcedureManager::Instance().SetReleaseKey({});
    Serve(ChainFixture::PublishedServerDir());
    m_chain->Lay(Work::Install);
    const testsupport::DialogOutcome outcome = testsupport::RunInDialog(*m_chain, Work::Install);
    EXPECT_EQ(outcome.run.finalMessage, ChainFixture::SuccessMessage(Work::Install));
    const std::string line = "releases are not verified";
    const size_t at = outcome.run.log.find(line);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(outcome.run.log.find(line, at + 1), std::string::npos);
}

}  // namespace
