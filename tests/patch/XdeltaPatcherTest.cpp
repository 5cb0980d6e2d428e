/*
 * Tests the shared QzPatcher_xdelta. Its MakeDelta writes a member made of the five-byte tag XD
 * followed by an xdelta delta, while ApplyDelta takes the bare delta and rebuilds the target from
 * the source. Each test starts from a 300000-byte source and an edited copy of it as the target,
 * written into the work directory by SetUp. Further tests check that deltas from the standard
 * xdelta3 command apply, and that failures return QZP_ENGINE_FAILED and log an error code. They
 * also check that concurrent calls all succeed, and that RunXdeltaCommand captures messages and
 * reports how many blocks were left to free.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "patch/QzPatcher_xdelta.h"
#include "patch/XdeltaCommand.h"
#include "tests/patch/PackageTestData.h"
#include "tests/support/ScopedEnv.h"

using packagetest::EditedCopy;
using packagetest::MixedData;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The explicit length keeps the trailing NUL as part of the tag; the literal alone would stop
// before it.
const std::string XD("QZXD\0", 5);

// Output of a shell command, or nullopt when it could not run or failed.
std::optional<std::string> RunShell(const std::string& command) {
    // Appending " 2>&1" folds the command's error messages into the captured output.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    // pclose yields the command's status, so a command that ran but failed also gives nullopt, and
    // its output is dropped.
    if (::pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output;
}

class XdeltaPatcherTest : public packagetest::WorkDirTest {
protected:
    void SetUp() override {
        m_source = MixedData(300000, 21);
        m_target = EditedCopy(m_source, 22);
        WriteFile(PathOf("source"), m_source);
        WriteFile(PathOf("target"), m_target);
    }

    // Makes a member with MakeDelta and strips its tag into "delta".
    void MakeBareDelta() {
        // ApplyDelta expects a delta without the tag, so the member's first five bytes are checked
        // and cut off to make "delta".
        ASSERT_EQ(m_patcher.MakeDelta(PathOf("source"), PathOf("target"), PathOf("member")), QZP_SUCCESS);
        const std::string member = ReadFile(PathOf("member"));
        ASSERT_EQ(member.substr(0, 5), XD);
        WriteFile(PathOf("delta"), member.substr(5));
    }

    QzPatcher_xdelta& m_patcher = QzPatcher_xdelta::Instance();
    std::string m_source;
    std::string m_target;
};

TEST_F(XdeltaPatcherTest, OneSharedInstanceOfKindXdelta) {
    EXPECT_EQ(&QzPatcher_xdelta::Instance(), &m_patcher);
    EXPECT_EQ(m_patcher.GetPatchType(), CPT_XDELTA);
    // Pins the kind's number as well as its name, so a renumbering fails here.
    EXPECT_EQ(CPT_XDELTA, 2);
}

TEST_F(XdeltaPatcherTest, MadeDeltaCarriesTheTagAndRebuildsTheTarget) {
    MakeBareDelta();
    EXPECT_FALSE(Exists("member.tag"));
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only stale output" : "stale output");
        WriteFile(PathOf("out"), "stale output");
        // The second pass leaves the old output with owner read permission only, so ApplyDelta
        // must replace even a file it cannot write.
        if (readOnly) std::filesystem::permissions(PathOf("out"), std::filesystem::perms::owner_read);
        ASSERT_EQ(m_patcher.ApplyDelta(PathOf("source"), PathOf("delta"), PathOf("out")), QZP_SUCCESS);
        EXPECT_EQ(ReadFile(PathOf("out")), m_target);
    }
}

TEST_F(XdeltaPatcherTest, DeltaMadeByTheStandardCommandApplies) {
    // RunShell gives nullopt when the command fails, so a missing xdelta3 skips the test rather
    // than failing it.
    if (!RunShell("xdelta3 -V")) {
        GTEST_SKIP() << "the xdelta3 command is not installed";
    }
    ASSERT_TRUE(RunShell("xdelta3 -e -s '" + PathOf("source") + "' '" + PathOf("target") + "' '" +
                    PathOf("cli.xd3") + "'"));
    // The standard command compresses the delta's sections with LZMA by default.
    const std::optional<std::string> header = RunShell("xdelta3 printhdr '" + PathOf("cli.xd3") + "'");
    ASSERT_TRUE(header);
    // The header check shows the applied delta really uses LZMA secondary compression, so the
    // patcher is tested on that input.
    EXPECT_NE(header->find("secondary compressor:  lzma"), std::string::npos) << *header;

    ASSERT_EQ(m_patcher.ApplyDelta(PathOf("source"), PathOf("cli.xd3"), PathOf("out")), QZP_SUCCESS);
    EXPECT_EQ(ReadFile(PathOf("out")), m_target);
}

TEST_F(XdeltaPatcherTest, FailedApplicationsReturnTwoAndLeaveNoStaleOutput) {
    MakeBareDelta();
    WriteFile(PathOf("other"), MixedData(300000, 99));
    WriteFile(PathOf("garbage"), MixedData(5000, 98));
    WriteFile(PathOf("empty"), "");
    struct Case {
        const char* what;
        std::string source;
        std::string delta;
    } cases[] = {
        {"wrong source", PathOf("other"), PathOf("delta")},
        {"missing source", PathOf("missing"), PathOf("delta")},
        {"missing delta", PathOf("source"), PathOf("missing")},
        {"garbage delta", PathOf("source"), PathOf("garbage")},
        {"tag still in front", PathOf("source"), PathOf("member")},
        {"empty delta", PathOf("source"), PathOf("empty")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is removed first, so Log() holds only the lines from this case.
        std::filesystem::remove(PathOf("Launch.log"));
        WriteFile(PathOf("out"), "stale output");
        EXPECT_EQ(m_patcher.ApplyDelta(c.source, c.delta, PathOf("out")), QZP_ENGINE_FAILED);
        // Whatever the failure, the old content of "out" must be gone.
        EXPECT_NE(ReadFile(PathOf("out")), "stale output");
        EXPECT_NE(Log().find(",xdelta Fail ErrorCode = 1"), std::string::npos) << Log();
        EXPECT_NE(Log().find("FILE =QzPatcher_xdelta, Line ="), std::string::npos);
    }
}

TEST_F(XdeltaPatcherTest, MakeDeltaFailures) {
    EXPECT_EQ(m_patcher.MakeDelta("", PathOf("target"), PathOf("d")), QZP_EMPTY_PATH);
    EXPECT_EQ(m_patcher.MakeDelta(PathOf("source"), "", PathOf("d")), QZP_EMPTY_PATH);
    EXPECT_EQ(m_patcher.MakeDelta(PathOf("source"), PathOf("target"), ""), QZP_EMPTY_PATH);
    EXPECT_EQ(m_patcher.MakeDelta(PathOf("source"), PathOf("missing"), PathOf("d")), QZP_ENGINE_FAILED);
    EXPECT_NE(Log().find(",xdelta Fail ErrorCode = "), std::string::npos);

    // The encoder never overwrites an existing delta, whatever the environment asks for.
    WriteFile(PathOf("existing"), "keep");
    {
        // Even with XDELTA set to "-f", MakeDelta must fail and leave "keep" in place.
        const testsupport::ScopedEnv force("XDELTA", "-f");
        EXPECT_EQ(m_patcher.MakeDelta(PathOf("source"), PathOf("target"), PathOf("existing")), QZP_ENGINE_FAILED);
    }
    EXPECT_EQ(ReadFile(PathOf("existing")), "keep");
}

TEST_F(XdeltaPatcherTest, RunsFromSeveralThreadsAreSerialised) {
    MakeBareDelta();
    std::vector<std::thread> threads;
    // Slots start as failures, so a thread that never stores a result is reported as one.
    std::vector<QzPatcherResult> results(4, QZP_ENGINE_FAILED);
    for (size_t i = 0; i < results.size(); ++i) {
        // i is captured by value, and each thread writes its own slot and its own output file. The
        // threads therefore share only the patcher.
        threads.emplace_back([&, i] {
            results[i] = m_patcher.ApplyDelta(PathOf("source"), PathOf("delta"),
                                              PathOf("out" + std::to_string(i)));
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], QZP_SUCCESS);
        EXPECT_EQ(ReadFile(PathOf("out" + std::to_string(i))), m_target);
    }
}

TEST_F(XdeltaPatcherTest, MessagesAreCapturedNotPrinted) {
    // The arguments are passed as a command line, with the program name first.
    const XdeltaRun run = RunXdeltaCommand({"xdelta3", "-d", "-s", PathOf("source"), PathOf("missing"), PathOf("x")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.messages.find("missing"), std::string::npos) << run.messages;
}

TEST_F(XdeltaPatcherTest, FailedRunsLeaveNothingAllocated) {
    // A successful run frees all it took, so freeing leftovers never touches live state.
    const XdeltaRun encoded = RunXdeltaCommand({"xdelta3", "-e", "-s", PathOf("source"), PathOf("target"), PathOf("delta")});
    ASSERT_EQ(encoded.exitCode, 0);
    // Both successful runs must leave no blocks to free.
    EXPECT_EQ(encoded.releasedBlocks, 0u);
    const XdeltaRun decoded = RunXdeltaCommand({"xdelta3", "-d", "-s", PathOf("source"), PathOf("delta"), PathOf("out")});
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.releasedBlocks, 0u);
    // Decoding against the wrong source fails in the middle, with its stream still open.
    WriteFile(PathOf("other"), MixedData(300000, 99));
    const XdeltaRun failed = RunXdeltaCommand({"xdelta3", "-d", "-s", PathOf("other"), PathOf("delta"), PathOf("out2")});
    EXPECT_NE(failed.exitCode, 0);
    // Decoding against the wrong source fails while its stream is open, which must leave blocks
    // for RunXdeltaCommand to release.
    EXPECT_GT(failed.releasedBlocks, 0u);
}

}  // namespace
