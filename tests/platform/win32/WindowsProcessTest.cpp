// Processes on Windows: a start through CreateProcessW with the program found from our own
// directory and run in another, its arguments (blanks and code page 936 text) and exit code,
// termination, the Toolhelp snapshot and the running-image test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/ProcessInfo.h"

namespace {

// The recording child, built beside this test.
std::string ChildPath() {
    const std::string self = platform::ExecutablePath();
    return self.substr(0, self.find_last_of("\\/") + 1) + "dav_recording_child.exe";
}

class WindowsProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::MakePrivateTempDirectory("dav-proc-", m_dir)); }
    std::string m_dir;  // ends in "\"
};

TEST_F(WindowsProcessTest, StartPassesArgumentsAndDirectoryAndReportsTheExitCode) {
    ASSERT_TRUE(platform::MakeDirectory(m_dir + "work"));
    const std::string record = m_dir + "record.txt";
    // "中文" in code page 936 as an argument, and one with a blank.
    const std::string commandLine = "\"" + ChildPath() + "\" \"" + record + "\" 7 \"two words\" \xD6\xD0\xCE\xC4";
    platform::Process child;
    ASSERT_TRUE(platform::StartProcess(commandLine, m_dir + "work", child));
    ASSERT_TRUE(child.Wait(platform::kWaitForever));
    uint32_t code = 0;
    ASSERT_TRUE(child.ExitCode(code));
    EXPECT_EQ(code, 7u);

    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(record, text));
    EXPECT_NE(text.find("arg=two words\n"), std::string::npos) << text;
    EXPECT_NE(text.find("arg=\xE4\xB8\xAD\xE6\x96\x87\n"), std::string::npos) << text;  // UTF-8 of the same
    EXPECT_NE(text.find("\\work\n"), std::string::npos) << text;  // its working directory
}

TEST_F(WindowsProcessTest, TerminateEndsARunningProcessWithTheGivenCode) {
    platform::Process child;
    ASSERT_TRUE(platform::StartProcess("\"" + ChildPath() + "\" \"" + m_dir + "r.txt\" wait", "", child));
    EXPECT_FALSE(child.Wait(0));
    uint32_t code = 0;
    EXPECT_FALSE(child.ExitCode(code));  // still running
    ASSERT_TRUE(child.Terminate(42));
    ASSERT_TRUE(child.Wait(platform::kWaitForever));
    ASSERT_TRUE(child.ExitCode(code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(child.Terminate(1));  // already ended
}

TEST_F(WindowsProcessTest, MissingProgramFailsToStart) {
    platform::Process child;
    EXPECT_FALSE(platform::StartProcess("\"" + m_dir + "missing.exe\" a", "", child));
    EXPECT_FALSE(child.IsValid());
}

TEST(WindowsProcessSnapshotTest, FindsThisProgramByNameAndImage) {
    const std::string self = platform::ExecutablePath();
    ASSERT_FALSE(self.empty());
    const std::string name = self.substr(self.find_last_of("\\/") + 1);
    std::vector<platform::ProcessEntry> entries;
    ASSERT_TRUE(platform::SnapshotProcesses(entries));
    bool found = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(entries[i - 1].pid, entries[i].pid);  // ascending ids
        }
        found = found || entries[i].exeName == name;
    }
    EXPECT_TRUE(found) << name;
    EXPECT_TRUE(platform::IsRunningImage(self));
    EXPECT_FALSE(platform::IsRunningImage(ChildPath()));  // not running now
}

}  // namespace
