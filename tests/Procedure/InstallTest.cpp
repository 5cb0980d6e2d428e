/*
 * Tests of the game install procedure against a published server tree. Each test publishes
 * versions through GameVersionsTest, starts the test server, begins an install through
 * ProcedureManager and waits on the recording dialog for one of the install's final messages. A
 * run is judged by its final message, the trace of kept message ids with their arguments, the
 * server paths requested, counts of log lines and the client left in the game root. Tests place
 * packages in temp_game_install/InstallPage_<version> beforehand to stand for what an earlier run
 * left there.
 */
#include "Procedure/ProcedureGameInstall.h"
#include "common/ProcedureMessages.h"
#include "tests/Procedure/GameVersionsTest.h"
#include "tools/publish/lib/EnvelopeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;

namespace {

// The final messages of a game install.
const std::vector<uint32_t> kInstallFinal = {
    UM_INSTALL_FAIL_USER_CANCEL, UM_INSTALL_DONE,          UM_INSTALL_FAIL_DOWN_VERSION, UM_INSTALL_FAIL_READ_VERSION,
    UM_INSTALL_FAIL_CREATE_DIR,  UM_INSTALL_FAIL_DOWN_INI, UM_INSTALL_FAIL_GET_FILESIZE, UM_INSTALL_FAIL_ANALYSE_INFO,
    UM_INSTALL_FAIL_DOWN_PACKAGE, UM_INSTALL_FAIL_UNZIP_PACKAGE};

// What the trace of an install keeps: the procedure's own messages and the applier's
// install messages.
const std::vector<uint32_t> kInstallTraceIds = {
    UM_INSTALL_START,         UM_LATEST_VERSION,        UM_CURRENT_VERSION,      UM_INSTALL_DOWNLOAD_TOTAL,
    UM_INSTALL_PACKAGE_COUNT, UM_INSTALL_TIMER_START,   UM_INSTALL_DOWNLOAD_DONE, UM_INSTALL_PACKAGE_INDEX,
    UM_UNZIP_START,           UM_UNZIP_COUNT,           UM_UNZIP_STATUS,         UM_UNZIP_FILE,
    UM_UNZIP_PROGRESS,        UM_INSTALL_FAIL_FILE_MISSING, UM_INSTALL_FAIL_UNZIP_INNER, UM_INSTALL_SUCCESS};

class InstallTest : public GameVersionsTest {
protected:
    // Begins an install at the test server's base and waits for any final install message; a
    // failed assert here ends only this helper, so the caller's own checks still run.
    void RunInstall() {
        ASSERT_TRUE(ProcedureManager::Instance().BeginInstall(Base()));
        ASSERT_TRUE(m_dialog.WaitFor(kInstallFinal));
    }
    // Walks the recorded messages from the newest back, so when several final messages were
    // recorded the last one is returned; 0 when none came.
    uint32_t Final() const {
        for (auto it = m_dialog.Messages().rbegin(); it != m_dialog.Messages().rend(); ++it) {
            if (std::find(kInstallFinal.begin(), kInstallFinal.end(), it->id) != kInstallFinal.end()) return it->id;
        }
        return 0;
    }
    // The install packages of version on the server, by name.
    std::vector<std::string> Packages(const std::string& version) const {
        // The package names of the version's install page directory, as ServerFiles lists them
        // below server/VELDMOR.
        return ServerFiles("InstallVersion/InstallPage_" + version, ".zip");
    }
    std::string ServerPackage(const std::string& version, const std::string& name) const {
        return m_dir / ("server/VELDMOR/InstallVersion/InstallPage_" + version + "/" + name);
    }
    // Empties the game root except its launcher directory, so each case installs into an empty
    // client.
    void RemoveClient() {
        for (const auto& entry : fs::directory_iterator(m_dir / "game")) {
            if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
        }
    }
};

// The install of 1.0.0 from two packages, then, as the dialog does on the install's success,
// the chain of patches to 1.0.2.
TEST_F(InstallTest, TwoPackagesThenTheChainOfPatches) {
    // Three versions are published with the install page of 1.0.0. A package limit of 16384 bytes
    // makes tree 0 come out as exactly two packages, which the next lines require.
    Publish({{"1.0.0", 0}, {"1.0.1", 1}, {"1.0.2", 2}}, "1.0.0", true, 16384);
    const std::vector<std::string> packages = Packages("1.0.0");
    ASSERT_EQ(packages.size(), 2u);
    StartServer();
    ProcedureManager& manager = InitManager();
    bool patchStarted = false;
    // Begins the patch on UM_INSTALL_SUCCESS, as the dialog does, so the patch chain runs while
    // the install has not yet sent its own final message.
    m_dialog.OnMessage([&](const testsupport::RecordedMessage& m) {
        if (m.id == UM_INSTALL_SUCCESS) patchStarted = manager.BeginGamePatch(Base());
    });
    ASSERT_TRUE(manager.BeginInstall(Base()));
    // Waits for the end of the patch or an install failure, so a failed install ends the wait
    // instead of running into the timeout.
    ASSERT_TRUE(m_dialog.WaitFor({UM_PATCH_DONE, UM_PATCH_FAIL_FILE_UPDATE, UM_PATCH_FAIL_PATCH_FILE,
                                  UM_INSTALL_FAIL_UNZIP_PACKAGE, UM_INSTALL_FAIL_DOWN_PACKAGE}));
    ASSERT_TRUE(patchStarted);
    EXPECT_TRUE(m_dialog.Received(UM_PATCH_DONE));
    ASSERT_TRUE(m_dialog.WaitFor({UM_INSTALL_DONE}));  // the install's own final message
    ExpectClient("1.0.2", 2);
    // After the install the page directory is gone, while the version file that was read stays in
    // the work directory.
    EXPECT_FALSE(fs::exists("temp_game_install/InstallPage_1.0.0"));
    EXPECT_EQ(ReadFile("temp_game_install/version"), "1.0.0");

    const double size0 = double(fs::file_size(ServerPackage("1.0.0", packages[0])));
    const double size1 = double(fs::file_size(ServerPackage("1.0.0", packages[1])));
    // The first eleven kept entries cover the start, both versions, the total of both package
    // sizes, the package count 2 and, for each package, a timer start, a running byte count and
    // its index. The running count goes Lf(size0), then Lf(size0 + size1).
    std::vector<std::string> trace = Trace(kInstallTraceIds);
    trace.resize(std::min<size_t>(trace.size(), 11));
    EXPECT_EQ(trace, (std::vector<std::string>{"4953", "4927 1.0.0", "4928 1.0.0", "4954 " + Lf(size0 + size1), "4955 2",
                                               "4962", "4956 " + Lf(size0), "4957 1", "4962",
                                               "4956 " + Lf(size0 + size1), "4957 2"}));
    EXPECT_EQ(Trace({UM_UNZIP_START, UM_INSTALL_SUCCESS}), (std::vector<std::string>{"4511", "4518"}));
    const std::vector<std::string> paths = RequestedPaths();
    // The first four requests are the version file, the description and the two packages in order;
    // the patch requests that follow are not checked here.
    ASSERT_GE(paths.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 4),
              (std::vector<std::string>{"/VELDMOR/InstallVersion/version",
                                        "/VELDMOR/InstallVersion/InstallPage_1.0.0/intallinfo_1.0.0.ini",
                                        "/VELDMOR/InstallVersion/InstallPage_1.0.0/" + packages[0],
                                        "/VELDMOR/InstallVersion/InstallPage_1.0.0/" + packages[1]}));
    EXPECT_EQ(LogCount("Start Install Game Page!\r\n"), 1);
}

// Packages already in the page directory with their MD5 are not fetched again, and no timer
// start is announced for them.
TEST_F(InstallTest, PackagesAlreadyPresentAreNotFetchedAgain) {
    // One version without patches; the empty install version selects the newest, 1.0.0.
    Publish({{"1.0.0", 0}}, "", true, 16384);
    const std::vector<std::string> packages = Packages("1.0.0");
    ASSERT_EQ(packages.size(), 2u);
    StartServer();
    InitManager();
    struct Case {
        const char* name;
        bool secondChanged;  // the second package lies there with one byte changed
        size_t timerStarts;
    };
    // With both packages valid in the page directory only the version file and the description are
    // fetched. With the second changed, only that one is fetched again, which gives exactly one
    // timer start.
    for (const Case& c : {Case{"both present", false, 0}, Case{"the second one changed", true, 1}}) {
        SCOPED_TRACE(c.name);
        RemoveClient();
        for (const std::string& p : packages) {
            WriteFileMakingDirs("temp_game_install/InstallPage_1.0.0/" + p, ReadFile(ServerPackage("1.0.0", p)));
        }
        if (c.secondChanged) {
            std::string data = ReadFile(ServerPackage("1.0.0", packages[1]));
            // Flipping the low bit of the middle byte keeps the size the same while changing the
            // content.
            data[data.size() / 2] ^= 1;
            WriteFile("temp_game_install/InstallPage_1.0.0/" + packages[1], data);
        }
        m_dialog.Clear();
        // Requests are counted from here, so those of the earlier case are left out.
        const size_t before = m_server->Requests().size();
        RunInstall();
        EXPECT_EQ(Final(), UM_INSTALL_DONE);
        std::vector<std::string> want = {"/VELDMOR/InstallVersion/version",
                                         "/VELDMOR/InstallVersion/InstallPage_1.0.0/intallinfo_1.0.0.ini"};
        if (c.secondChanged) want.push_back("/VELDMOR/InstallVersion/InstallPage_1.0.0/" + packages[1]);
        EXPECT_EQ(RequestedPaths(before), want);
        EXPECT_EQ(Trace({UM_INSTALL_TIMER_START}).size(), c.timerStarts);
        // Both package indices are announced whether a package was fetched or found already
        // present.
        EXPECT_EQ(Trace({UM_INSTALL_PACKAGE_INDEX}), (std::vector<std::string>{"4957 1", "4957 2"}));
        ExpectClient("1.0.0", 0);
    }
}

// An enveloped install description reads as no packages to the procedure, so nothing is
// fetched; the applier then finds the first package (left by an earlier run) but not the
// second: it fails with 2 after extracting the first, and the page directory stays.
TEST_F(InstallTest, AMissingPackageFailsAfterTheEarlierOnesAndKeepsThePageDirectory) {
    Publish({{"1.0.0", 0}}, "", true, 16384);
    const std::vector<std::string> packages = Packages("1.0.0");
    ASSERT_EQ(packages.size(), 2u);
    // Wrapped as the publisher wraps it when asked.
    const std::string description = m_dir / "server/VELDMOR/InstallVersion/InstallPage_1.0.0/intallinfo_1.0.0.ini";
    std::string wrapped;
    // The fetch is limited to the version file and the description, and the download total is
    // reported as 0.
    ASSERT_TRUE(MakeEnvelope(ReadFile(description), wrapped));
    WriteFile(description, wrapped);
    // Only the first package is placed in the page directory, so the applier finds that one and
    // misses the second.
    WriteFileMakingDirs("temp_game_install/InstallPage_1.0.0/" + packages[0], ReadFile(ServerPackage("1.0.0", packages[0])));
    StartServer();
    InitManager();
    RunInstall();
    EXPECT_EQ(Final(), UM_INSTALL_FAIL_UNZIP_PACKAGE);
    EXPECT_EQ(RequestedPaths().size(), 2u);
    // The package count carries no argument, unzip progress reaches 1 and 2, and the missing file
    // is reported for package 2.
    EXPECT_EQ(Trace({UM_INSTALL_DOWNLOAD_TOTAL, UM_INSTALL_PACKAGE_COUNT, UM_UNZIP_PROGRESS,
                     UM_INSTALL_FAIL_FILE_MISSING}),
              (std::vector<std::string>{"4954 0.000000", "4955", "4515 1", "4515 2", "4516 2"}));
    EXPECT_EQ(LogCount("PatchUser return: 2\r\n"), 1);
    EXPECT_EQ(LogCount("ret != CP_USER_SUCCESS"), 1);
    EXPECT_TRUE(fs::exists("temp_game_install/InstallPage_1.0.0/" + packages[0]));
    EXPECT_TRUE(fs::exists(m_dir / "game/Morvane.exe"));   // from the first package
    EXPECT_FALSE(fs::exists(m_dir / "game/GameInfo.ini"));  // no list names an incomplete client
}

// The version file and the install description: what each case leads to, with the
// requests it makes.
TEST_F(InstallTest, VersionFileAndDescriptionCases) {
    struct Case {
        const char* name;
        std::string versionFile;
        std::string description;  // served for the version when not empty
        uint32_t final;
        size_t requests;          // made in all
        const char* shown;        // the version shown, "" for none
        const char* log;          // a log line the case writes, "" for none
    };
    // A fourth field of 32 hex digits, so the package line leading out of the directory is refused
    // for its name and not for its number of fields.
    const std::string md5 = ",0123456789ABCDEF0123456789ABCDEF\n";
    // Each case gives the version file and the description served. "1.0.7" plus 58 spaces is 63
    // bytes and is read, but plus 59 it is 64 bytes and refused. The CR LF and the trailing spaces
    // do not reach the version shown.
    const std::vector<Case> cases = {
        {"CR LF after the version", "1.0.7\r\n", "[Packages]\nPackageNum=0\n", UM_INSTALL_DONE, 2, "1.0.7", ""},
        {"63 bytes", "1.0.7" + std::string(58, ' '), "[Packages]\nPackageNum=0\n", UM_INSTALL_DONE, 2, "1.0.7", ""},
        {"64 bytes", "1.0.7" + std::string(59, ' '), "", UM_INSTALL_FAIL_READ_VERSION, 1, "",
         "version file temp_game_install\\version unreadable or too long"},
        {"a version leading out of the work directory", "x\\..\\..\\..\\data", "", UM_INSTALL_FAIL_READ_VERSION, 1, "",
         "unsafe install version refused: x\\..\\..\\..\\data"},
        {"a package line of three fields", "1.0.7", "[Packages]\nPackageNum=1\nPackage0=p.zip,0,5\n",
         UM_INSTALL_FAIL_GET_FILESIZE, 2, "1.0.7", "vTemp.size()"},
        {"a package outside the page directory", "1.0.7",
         "[Packages]\nPackageNum=1\nPackage0=..\\..\\..\\evil.zip,0,5" + md5, UM_INSTALL_FAIL_GET_FILESIZE, 2, "1.0.7",
         "unsafe package name refused: ..\\..\\..\\evil.zip"},
    };
    // A file in game/data lets the end of the test show that nothing was written where the refused
    // version x\..\..\..\data leads.
    WriteFileMakingDirs(m_dir / "game/data/keep.txt", "kept");
    StartServer();
    InitManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh InstallVersion directory, so a description left by an
        // earlier case is never served.
        fs::remove_all(m_dir / "server/VELDMOR/InstallVersion");
        WriteFileMakingDirs(m_dir / "server/VELDMOR/InstallVersion/version", c.versionFile);
        if (!c.description.empty()) {
            WriteFileMakingDirs(m_dir / "server/VELDMOR/InstallVersion/InstallPage_1.0.7/intallinfo_1.0.7.ini",
                                c.description);
        }
        m_dialog.Clear();
        const size_t before = m_server->Requests().size();
        RunInstall();
        EXPECT_EQ(Final(), c.final);
        const std::vector<std::string> paths = RequestedPaths(before);
        EXPECT_EQ(paths.size(), c.requests);
        // Whatever the case, a second request must be the description of 1.0.7.
        if (paths.size() == 2) {
            EXPECT_EQ(paths[1], "/VELDMOR/InstallVersion/InstallPage_1.0.7/intallinfo_1.0.7.ini");
        }
        const std::vector<std::string> shown = Trace({UM_LATEST_VERSION, UM_CURRENT_VERSION});
        // An empty shown value means that neither the latest nor the current version was
        // announced.
        if (*c.shown != '\0') {
            EXPECT_EQ(shown, (std::vector<std::string>{std::string("4927 ") + c.shown, std::string("4928 ") + c.shown}));
        } else {
            EXPECT_TRUE(shown.empty());
        }
        if (*c.log != '\0') {
            EXPECT_EQ(LogCount(c.log), 1);
        }
    }
    // Nothing was written where the refused names lead.
    std::vector<std::string> data;
    // Only keep.txt may remain, so the order of the directory listing does not matter.
    for (const auto& e : fs::directory_iterator(m_dir / "game/data")) data.push_back(e.path().filename().string());
    EXPECT_EQ(data, std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(fs::exists(m_dir / "evil.zip"));
}

}  // namespace
