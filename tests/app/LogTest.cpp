/*
 * Exercises the launcher log: WriteLog echoes each entry to standard output and appends it,
 * stamped and ended in CR LF, to Launch.log in the current directory; WriteLogFileOnly writes the
 * file alone, and the LogUnit objects add their fixed prefixes. Each test moves into a fresh
 * temporary directory so the relative log path lands there, captures standard output with the
 * gtest capture calls, then reads the file back through LogLines. The cases cover the stamp,
 * code-page handling, the length cut, an unopenable file, concurrent writers and line endings.
 */
#include "common/Log.h"
#include "common/LogUnit.h"
#include "platform/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using testsupport::ReadFile;
using testsupport::ScopedCurrentDir;
using testsupport::TempDir;

namespace {

// Splits the log into lines on CR LF only, so a bare LF stays inside a line; "a\r\nb\r\n" gives
// {"a", "b"} and empty text gives no lines.
std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        // A tail without CR LF fails the test and is dropped; without the break, end + 2 would
        // wrap npos around to 1 and the loop would rescan the text.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

TEST(WriteLog, CreatesTheFileAndWritesStampedCrLfLines) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    testing::internal::CaptureStdout();
    WriteLog("FILE=%s,LINE=%d ,%s", "Procedure\\ProcedureManager", 42, "first");
    WriteLog("second");
    std::string echoed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(echoed, "FILE=Procedure\\ProcedureManager,LINE=42 ,first\nsecond\n");

    std::vector<std::string> lines = LogLines(ReadFile("Launch.log"));
    ASSERT_EQ(lines.size(), 2u);
    // The stamp is two digits, an underscore and a time in brackets, then ": " and the message,
    // which group 1 captures.
    std::regex stamp(R"(\[\d\d_\d\d:\d\d:\d\d\]: (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, stamp)) << lines[0];
    EXPECT_EQ(m[1], "FILE=Procedure\\ProcedureManager,LINE=42 ,first");
    ASSERT_TRUE(std::regex_match(lines[1], m, stamp));
    EXPECT_EQ(m[1], "second");
}

// The log keeps the message's own bytes (code page 936); standard output carries UTF-8. An
// entry for the file only is not echoed.
TEST(WriteLog, EchoesUtf8AndFileOnlyEntriesStayInTheFile) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    const std::string gbk = "\xD6\xD0\xCE\xC4";  // two characters in code page 936
    testing::internal::CaptureStdout();
    WriteLog("path %s", gbk.c_str());
    // The literal is split so the hex escape stops after 01; as one literal, \x01b would be read
    // as a single byte.
    WriteLogFileOnly("appkey=1&log=%s", "a\x01" "b");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "path \xE4\xB8\xAD\xE6\x96\x87\n");

    std::vector<std::string> lines = LogLines(ReadFile("Launch.log"));
    ASSERT_EQ(lines.size(), 2u);
    // Skipping past the first "]: " drops the stamp and leaves the message body.
    EXPECT_EQ(lines[0].substr(lines[0].find("]: ") + 3), "path " + gbk);
    EXPECT_EQ(lines[1].substr(lines[1].find("]: ") + 3), "appkey=1&log=a\x01" "b");
}

TEST(WriteLog, CutsMessagesTo1023Characters) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    testing::internal::CaptureStdout();
    WriteLog("%s", std::string(2000, 'm').c_str());
    // Ends the capture; the echo is not checked here, only the cut from 2000 to 1023 characters in
    // the file.
    testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = LogLines(ReadFile("Launch.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].find("]: ") + 3), std::string(1023, 'm'));
}

TEST(WriteLog, DropsTheEntryWhenTheFileCannotBeOpened) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    // Opening the file fails, yet the echo still happens and the directory is left in place.
    platform::MakeDirectory("Launch.log");  // a directory stands where the file would be
    testing::internal::CaptureStdout();
    WriteLog("dropped");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dropped\n");
    EXPECT_TRUE(platform::IsDirectory("Launch.log"));
}

TEST(WriteLog, ConcurrentCallersLoseNoLine) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Eight threads of 200 calls each must give exactly 1600 lines, none split or merged.
            for (int i = 0; i < kLines; ++i) WriteLog("thread %d line %d", t, i);
        });
    }
    for (std::thread& th : threads) th.join();
    testing::internal::GetCapturedStdout();

    std::vector<std::string> lines = LogLines(ReadFile("Launch.log"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Each thread's lines appear whole and in its own call order.
    std::vector<int> next(kThreads, 0);
    // One digit is enough for the thread number because t stays below 8; next[t] holds the line
    // number each thread must show next.
    std::regex entry(R"(\[\d\d_\d\d:\d\d:\d\d\]: thread (\d) line (\d+))");
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[t]++);
    }
}

TEST(WriteLog, EveryLineOfAMessageEndsInCrLfAndNoneEchoesAsAFrontEndLine) {
    struct Case {
        const char* message;
        const char* echoed;  // on standard output
        const char* filed;   // in the file after the stamp
    };
    // Embedded LF, CR and CR LF each end one line in the file as CR LF, a trailing break adds no
    // empty line, and an empty message still writes one; on standard output every line starting
    // "[ui] " gets a leading space, so no echoed line begins with it.
    const Case cases[] = {
        {"member\n[ui] msgbox x|y\n[ui] end", "member\n [ui] msgbox x|y\n [ui] end\n",
         "member\r\n[ui] msgbox x|y\r\n[ui] end\r\n"},
        {"[ui] end", " [ui] end\n", "[ui] end\r\n"},
        {"a\r\nb\rc\n", "a\nb\nc\n", "a\r\nb\r\nc\r\n"},
        {"", "\n", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        ScopedCurrentDir cd(dir.Path());
        testing::internal::CaptureStdout();
        WriteLog("%s", c.message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.echoed);
        const std::string file = ReadFile("Launch.log");
        const size_t body = file.find("]: ") + 3;
        EXPECT_EQ(file.substr(body), c.filed);
        // Scans every LF in the file, stamp line included; lf - 1 is valid because the file begins
        // with the stamp's bracket.
        for (size_t lf = file.find('\n'); lf != std::string::npos; lf = file.find('\n', lf + 1)) {
            EXPECT_EQ(file[lf - 1], '\r') << "a bare LF at " << lf;
        }
    }
}

TEST(LogUnit, FailureLinesNameTheirUnitInBothPrefixes) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    testing::internal::CaptureStdout();
    // Fail gives this unit's "FILE=...,LINE=n ," prefix and FailSpaced the "FILE =..., Line =n,"
    // form; trailing blanks in the format survive into the output.
    LOG_PROCEDURE_MANAGER.Fail(42, "TerminateProcess Error,  errorcode =%d  ", 5);
    LOG_AUTO_DOWNLOAD_CURL.FailSpaced(7, "DownFile Error MoveFile Error ErrorCode =%d", 13);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FILE=Procedure\\ProcedureManager,LINE=42 ,TerminateProcess Error,  errorcode =5  \n"
              "FILE =AutoDownload_Curl, Line =7,DownFile Error MoveFile Error ErrorCode =13\n");
}
