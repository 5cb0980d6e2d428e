/*
 * Tests the analytics report path end to end against a local update server. Each test has a
 * launcher.ini in the current directory naming the server, a registry location variable pointing
 * into a temporary directory, and a stored device identifier; it then calls the reporting
 * functions. Records the server received are split on \x01 into fields, and positions 6 (click
 * identifier), 15 (vxbiID file), 16 (event name) and 17 (detail) are checked. Retries, time limits
 * and asynchronous reports are driven through server faults and ScopedTimings. Failures are
 * checked through lines in Launch.log.
 */
#include "telemetry/BiReport.h"

#include "platform/Registry.h"
#include "tests/support/ScopedTimings.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

namespace {

using platform::RegistryHive;
using platform::RegistryKey;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The server path every post goes to; the fault specs below are keyed on it as "path=fault".
constexpr const char* kUploadPath = "/vx-bi-log-service/UploadHttpServlet";
// Stored in SetUp and expected back verbatim as field 1: three parts joined by \x02, which is not
// the \x01 field separator, so the identifier stays one field.
const std::string kDeviceId =
    "UNITYPC\x02" "0123456789abcdef0123456789abcdef01234567" "\x02" "12345678-9abc-def0-1122-334455667788";

// Splits on \x01 with no escaping; starting from one empty field means n separators give n+1
// fields, e.g. "a\x01\x01b" gives "a", "", "b", and an empty log gives one empty field.
std::vector<std::string> SplitFields(const std::string& log) {
    std::vector<std::string> fields(1);
    for (char c : log) {
        if (c == '\x01')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The search resumes one byte after each hit, so overlapping matches count too, e.g. "aa" in "aaa"
// counts 2.
size_t CountOccurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A launcher directory as the current directory, a registry holding a device identifier,
// an update server taking analytics posts, and short time limits.
class BiReportTest : public ::testing::Test {
protected:
    // Runs after all members are built, so the current directory and the registry variable already
    // point into m_dir; a failed assert here stops the test before any report.
    void SetUp() override {
        ASSERT_TRUE(m_server.Started());
        PointAt(m_server.BaseUrl());
        RegistryKey key;
        ASSERT_TRUE(key.Create(RegistryHive::CurrentUser, "SOFTWARE\\tallowind\\Morvane"));
        // This stored value is what field 1 of every record is expected to carry.
        ASSERT_TRUE(key.WriteBinary("deviceid_h1602965840", kDeviceId));
    }
    // Sets the analytics limits for the rest of the test.
    void Limits(uint32_t connectMs, uint32_t totalMs, uint32_t exitGraceMs) {
        // emplace destroys the held ScopedTimings before building the new one, so only these
        // values are in force.
        m_timings.emplace([=](Timings& t) {
            t.bi.connectMs = connectMs;
            t.bi.totalMs = totalMs;
            t.bi.exitGraceMs = exitGraceMs;
        });
    }

    // Rewrites launcher.ini, so the next report posts to base; tests with their own server call it
    // again.
    void PointAt(const std::string& base) {
        WriteFile(m_dir / "launcher.ini", "[bi]\r\nbiUrl=" + base + "\r\n");
    }

    RegistryKey GameKey() {
        RegistryKey key;
        // EXPECT rather than ASSERT, so a key that fails to open is still returned and the test
        // goes on.
        EXPECT_TRUE(key.Open(RegistryHive::CurrentUser, "SOFTWARE\\tallowind\\Morvane"));
        return key;
    }

    // The fields of the only record the server received.
    std::vector<std::string> OnlyRecordFields() {
        std::vector<testsupport::AnalyticsRecord> records = m_server.AnalyticsRecords();
        // Exactly one record, and it must have arrived complete; with none, the caller gets an
        // empty field list instead of a crash.
        EXPECT_EQ(records.size(), 1u);
        if (records.empty()) return {};
        EXPECT_TRUE(records[0].complete);
        return SplitFields(records[0].log);
    }

    testsupport::TempDir m_dir;
    testsupport::TempDir m_tree;
    // Members are built in declaration order, so m_dir exists before these use its path, and
    // destroyed in reverse, so the server stops and the directory is restored before m_dir is
    // removed.
    testsupport::ScopedCurrentDir m_cwd{m_dir.Path()};
    testsupport::ScopedEnv m_registry{"DAVURERUVO_REGISTRY", (m_dir / "registry").c_str()};
    testsupport::UpdateServer m_server{m_tree.Path()};
    // Default limits for every test, short enough that repeated failing attempts end quickly.
    std::optional<testsupport::ScopedTimings> m_timings{std::in_place, [](Timings& t) {
                                                            t.bi.connectMs = 1000;
                                                            t.bi.totalMs = 2000;
                                                            t.bi.exitGraceMs = 2000;
                                                        }};
};

TEST_F(BiReportTest, PostsOneRecordOfEighteenFieldsAsItIs) {
    // The file's content, CRLF included, is expected unchanged as field 15.
    WriteFile(m_dir / "vxbiID", "bi-7f3a\r\n");
    ReportEvent(u"LE_GamePatchFail", u"a&b=c 실패: x");

    std::vector<testsupport::AnalyticsRecord> records = m_server.AnalyticsRecords();
    ASSERT_EQ(records.size(), 1u);
    const std::string& body = records[0].body;
    // The form body: a fixed appkey and type, then the log running to the end of the body.
    const std::string prefix = "appkey=5290317462905&type=adevent&log=";
    ASSERT_EQ(body.substr(0, prefix.size()), prefix);
    const std::string log = body.substr(prefix.size());
    // 17 separators for 18 fields, so no field's value contains \x01.
    EXPECT_EQ(CountOccurrences(log, "\x01"), 17u);

    std::vector<std::string> f = SplitFields(log);
    ASSERT_EQ(f.size(), 18u);
    // Field 0 is a time stamp, so the expected list takes it from the record itself.
    EXPECT_TRUE(std::regex_match(f[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << f[0];
    // Fields 2 to 14 are fixed values, with "pc" in field 6 when no click identifier is stored;
    // the detail in field 17 is not form-encoded, so its '&', '=' and space come back unchanged.
    const std::vector<std::string> expected = {
        f[0], kDeviceId, "1000000002", "0", "0", "pc", "pc", "0x0", "network", "0", "1000",
        "v1.8", "", "", "", "bi-7f3a\r\n", "LE_GamePatchFail", "a&b=c \xec\x8b\xa4\xed\x8c\xa8: x",
    };
    EXPECT_EQ(f, expected);

    // ReportEvent has already returned, so its single POST is among the requests.
    auto requests = m_server.WaitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kUploadPath);
    // The body is written to the log before it is sent.
    EXPECT_NE(ReadFile(m_dir / "Launch.log").find(prefix + f[0]), std::string::npos);
}

TEST_F(BiReportTest, ClickIdentifierComesFromTheGameKey) {
    struct Case {
        const char* name;
        int type;  // 0 none, 1 binary, 2 string
        std::u16string value;
        std::string expected;
    } cases[] = {
        {"absent", 0, u"", "pc"},
        {"binary", 1, u"abc", "gclid\x02" "abc"},
        {"string", 2, u"xyz", "gclid\x02" "xyz"},
        {"empty", 1, u"", "pc"},
    };
    // Each case gets its own server over a fresh tree, so records from earlier cases don't count.
    for (const Case& c : cases) {
        testsupport::TempDir tree;
        testsupport::UpdateServer server(tree.Path());
        ASSERT_TRUE(server.Started());
        PointAt(server.BaseUrl());
        RegistryKey key = GameKey();
        // Narrows each UTF-16 unit to one byte; the values are ASCII, so the binary form holds the
        // same text.
        std::string narrow(c.value.begin(), c.value.end());
        if (c.type == 1) {
            ASSERT_TRUE(key.WriteBinary("gclidshort", narrow));
        } else if (c.type == 2) {
            ASSERT_TRUE(key.WriteString("gclidshort", c.value));
        }

        // ReportEvent returns only after the post, so the record can be read at once.
        ReportEvent(u"LE_LauncherStart", u"");
        std::vector<testsupport::AnalyticsRecord> records = server.AnalyticsRecords();
        ASSERT_EQ(records.size(), 1u) << c.name;
        std::vector<std::string> f = SplitFields(records[0].log);
        ASSERT_EQ(f.size(), 18u) << c.name;
        // When the value is present and non-empty, as binary or as string, field 6 is "gclid" and
        // the value joined by \x02; otherwise it is "pc".
        EXPECT_EQ(f[6], c.expected) << c.name;
        // No "vxbiID" file and no detail: the fields are there, empty.
        EXPECT_EQ(f[15], "") << c.name;
        EXPECT_EQ(f[16], "LE_LauncherStart") << c.name;
        EXPECT_EQ(f[17], "") << c.name;
        // Values are files in the key's directory with a suffix by type; removing both makes the
        // next case start with no value.
        std::filesystem::remove(key.Directory() + "/gclidshort.bin");
        std::filesystem::remove(key.Directory() + "/gclidshort.sz");
    }
}

TEST_F(BiReportTest, OnlyAResponseContainingZeroEndsTheAttempts) {
    struct Case {
        const char* reply;
        size_t posts;
    } cases[] = {
        {"ok", 5},
        {"{\"code\":0}", 1},
        {"0", 1},
        {"rejected", 5},
    };
    for (const Case& c : cases) {
        // The server answers every post with this body; only a body containing "0" stops the
        // retries, and otherwise all five attempts are made.
        m_server.SetFaults({std::string(kUploadPath) + "=body:" + c.reply});
        // Records pile up on the one server across cases, so each case counts only its own.
        size_t before = m_server.AnalyticsRecords().size();
        ReportEvent(u"LE_UpdateSelfStart", u"");
        EXPECT_EQ(m_server.AnalyticsRecords().size() - before, c.posts) << c.reply;
    }
}

TEST_F(BiReportTest, UnreachableServiceIsTriedFiveTimesAndDropped) {
    // A port with nothing listening, so every connect is refused.
    testsupport::RefusedPort refused;
    PointAt(refused.BaseUrl());
    ReportEvent(u"LE_LauncherStart", u"");
    const std::string log = ReadFile(m_dir / "Launch.log");
    // Each attempt writes its body to the log before sending, so the count of bodies is the count
    // of attempts.
    EXPECT_EQ(CountOccurrences(log, "appkey=5290317462905&type=adevent&log="), 5u);
    // Each failed attempt says why, with the HTTP library's code (7: no connection).
    EXPECT_EQ(CountOccurrences(log, "FILE=telemetry\\BiUpload,LINE="), 5u);
    EXPECT_EQ(CountOccurrences(log, ",UploadHttpServlet Error, curlcode =7 "), 5u) << log;
}

TEST_F(BiReportTest, SilentServiceIsGivenUpWithinTheTimeLimits) {
    // Connect limit 200 ms and total limit 300 ms per attempt, so the five stalled attempts take
    // about 1.5 s.
    Limits(200, 300, 2000);
    // The server takes the post and never answers.
    m_server.SetFaults({std::string(kUploadPath) + "=stall"});
    ReportEvent(u"LE_LauncherStart", u"");
    EXPECT_EQ(m_server.AnalyticsRecords().size(), 5u);
    // Without the limits a stalled answer never ends: each of the five attempts ended on
    // the total limit (the HTTP library's code 28: timed out).
    const std::string log = ReadFile(m_dir / "Launch.log");
    EXPECT_EQ(CountOccurrences(log, ",UploadHttpServlet Error, curlcode =28 "), 5u) << log;
}

TEST_F(BiReportTest, AsynchronousReportsArriveAndCanBeCutShort) {
    ReportEventAsync(u"LE_StartRepire", u"");
    ReportEventAsync(u"LE_GameStartError", u"2");
    // Both reports run on their own threads; this waits up to 10000 ms for them.
    FinishPendingReports(10000);
    std::vector<testsupport::AnalyticsRecord> records = m_server.AnalyticsRecords();
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::string> names;
    // Arrival order is not fixed, so the names are sorted before comparing.
    for (const auto& r : records) names.push_back(SplitFields(r.log).at(16));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LE_GameStartError", "LE_StartRepire"}));

    // A report stuck on a silent service does not hold up the end of the process for its
    // whole time limit: it is abandoned and no further attempt starts.
    Limits(1000, 20000, 0);
    m_server.SetFaults({std::string(kUploadPath) + "=stall"});
    ReportEventAsync(u"LE_GameStartSuccess", u"");
    auto start = std::chrono::steady_clock::now();
    // Waits, for at most 5 s, until the third post has reached the server, so the cut falls
    // mid-transfer.
    while (m_server.AnalyticsRecords().size() < 3 && SecondsSince(start) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Zero ms: the pending report is abandoned at once.
    FinishPendingReports(0);
    // Still three: the abandoned report starts no further attempt.
    EXPECT_EQ(m_server.AnalyticsRecords().size(), 3u);
    // The transfer ended because it was called off (the HTTP library's code 42), not on its
    // own limit.
    const std::string log = ReadFile(m_dir / "Launch.log");
    EXPECT_EQ(CountOccurrences(log, ",UploadHttpServlet Error, curlcode =42 "), 1u) << log;
    EXPECT_EQ(CountOccurrences(log, ",UploadHttpServlet Error, curlcode =28 "), 0u) << log;
}

TEST_F(BiReportTest, ReportWithoutAThreadIsDroppedWithALogLine) {
    {
        // Thread creation fails with EAGAIN only inside this block.
        testsupport::ScopedFault noThreads(testsupport::FaultOp::CreateThread, 1, EAGAIN, true);
        ReportEventAsync(u"LE_GameStartSuccess", u"");
    }
    // Nothing was started, so this returns without any post.
    FinishPendingReports(10000);
    EXPECT_TRUE(m_server.AnalyticsRecords().empty());
    EXPECT_NE(ReadFile(m_dir / "Launch.log").find("ReportEventAsync CreateThread Error"),
              std::string::npos);
}

}  // namespace
