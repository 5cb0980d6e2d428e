#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/Clock.h"
#include "tests/support/Faults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(Files, BackslashesReachTheSystemAsSlashes) {
    TempDir dir;
    ASSERT_TRUE(MakeDirectory(dir.Path() + "\\sub"));
    ASSERT_TRUE(WriteWholeFile(dir.Path() + "\\sub\\a.txt", "hello"));
    EXPECT_EQ(ReadFile(dir / "sub/a.txt"), "hello");
    EXPECT_EQ(FileSize(dir.Path() + "\\sub\\a.txt"), 5);
    EXPECT_TRUE(IsDirectory(dir.Path() + "\\sub\\"));
    EXPECT_EQ(FileSize(dir.Path() + "\\sub"), -1);
    EXPECT_EQ(FileSize(dir / "missing"), -1);
}

TEST(Files, ReadOnlyIsTheMissingOwnerWriteBit) {
    TempDir dir;
    WriteFile(dir / "f", "x");
    EXPECT_FALSE(IsReadOnly(dir / "f"));
    ASSERT_TRUE(SetReadOnly(dir / "f", true));
    EXPECT_TRUE(IsReadOnly(dir / "f"));
    // Like the system it stands in for, a read-only file is neither deleted nor overwritten.
    EXPECT_FALSE(RemoveFile(dir / "f"));
    WriteFile(dir / "g", "y");
    EXPECT_FALSE(CopyFileTo(dir / "g", dir / "f", false));
    ASSERT_TRUE(SetNormalAttributes(dir / "f"));
    EXPECT_TRUE(CopyFileTo(dir / "g", dir / "f", false));
    EXPECT_EQ(ReadFile(dir / "f"), "y");
    EXPECT_TRUE(RemoveFile(dir / "f"));
    EXPECT_FALSE(PathExists(dir / "f"));
    EXPECT_FALSE(SetNormalAttributes(dir / "f"));
}

TEST(Files, MoveRefusesAnExistingDestinationAndCopyCanToo) {
    TempDir dir;
    WriteFile(dir / "a", "A");
    WriteFile(dir / "b", "B");
    EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
    EXPECT_FALSE(CopyFileTo(dir / "a", dir / "b", true));
    EXPECT_EQ(ReadFile(dir / "b"), "B");
    EXPECT_TRUE(RenameFile(dir / "a", dir / "c"));
    EXPECT_FALSE(PathExists(dir / "a"));
    EXPECT_FALSE(CopyFileTo(dir / "missing", dir / "d", false));
}

// An installed file keeps the mode of the file it replaces; a new one is executable only
// when its content is a program.
TEST(Files, InstalledModeFollowsTheReplacedFileOrTheContent) {
    struct Case {
        const char* what;
        const char* content;
        int replacedMode;  // -1: nothing is replaced
        mode_t expected;
    };
    const Case cases[] = {
        {"program over a program", "\x7F" "ELF\x02", 0755, 0755},
        {"text over a program keeps the program's mode", "text", 0750, 0750},
        {"program over a private file", "#!/bin/sh\n", 0600, 0600},
        {"read-only program: writable afterwards", "x", 0555, 0755},
        {"new ELF program", "\x7F" "ELF\x02\x01", -1, 0755},
        {"new script", "#!/bin/sh\nexit 0\n", -1, 0755},
        {"new data", "ELF but not at the start", -1, 0644},
        {"new one-byte file", "#", -1, 0644},
        {"new empty file", "", -1, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "new", c.content);
        ::chmod((dir / "new").c_str(), 0600);
        if (c.replacedMode >= 0) {
            WriteFile(dir / "old", "old");
            ::chmod((dir / "old").c_str(), static_cast<mode_t>(c.replacedMode));
        }
        ASSERT_TRUE(SetInstalledMode(dir / "new", dir / "old"));
        struct stat st {};
        ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}

TEST(Files, ListDirectoryAndFreeSpace) {
    TempDir dir;
    WriteFile(dir / "f", "");
    ASSERT_TRUE(MakeDirectory(dir / "d"));
    EXPECT_TRUE(MakeDirectory(dir / "d"));  // existing directory counts as success
    std::vector<DirEntry> entries;
    ASSERT_TRUE(ListDirectory(dir.Path(), entries));
    ASSERT_EQ(entries.size(), 2u);
    for (const DirEntry& e : entries) EXPECT_EQ(e.isDirectory, e.name == "d");
    EXPECT_FALSE(ListDirectory(dir / "missing", entries));

    uint64_t bytes = 0;
    EXPECT_TRUE(FreeSpace(dir.Path(), bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(FreeSpace(dir / "missing", bytes));
    testsupport::ScopedFreeSpace fixed(1234);
    ASSERT_TRUE(FreeSpace(dir.Path(), bytes));
    EXPECT_EQ(bytes, 1234u);
}

TEST(Files, ReadWholeFileRefusesFilesOverTheLimit) {
    TempDir dir;
    WriteFile(dir / "f", std::string(100, 'x'));
    std::string data;
    EXPECT_TRUE(ReadWholeFile(dir / "f", data, 100));
    EXPECT_EQ(data.size(), 100u);
    EXPECT_FALSE(ReadWholeFile(dir / "f", data, 99));
    EXPECT_FALSE(ReadWholeFile(dir.Path(), data));  // a directory is not a file
}

TEST(Files, InjectedWriteFaultFailsTheWrite) {
    TempDir dir;
    testsupport::ScopedFault fault(testsupport::FaultOp::Write, 1, ENOSPC);
    EXPECT_FALSE(WriteWholeFile(dir / "f", "data"));
    EXPECT_EQ(fault.Calls(), 1);
}

TEST(Text, CodePage936RoundTripsThroughUtf16AndUtf8) {
    const std::string gbk = "\xD6\xD0\xCE\xC4 ok";  // "中文 ok"
    EXPECT_EQ(AnsiToUtf16(gbk), u"中文 ok");
    EXPECT_EQ(Utf16ToAnsi(u"中文 ok"), gbk);
    EXPECT_EQ(AnsiToUtf8(gbk), "中文 ok");
    EXPECT_EQ(Utf8ToAnsi("中文 ok"), gbk);
    EXPECT_EQ(Utf16ToUtf8(u"한국어"), "한국어");
    EXPECT_EQ(Utf8ToUtf16("한국어"), u"한국어");
}

TEST(Text, UnconvertibleInputBecomesQuestionMarks) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a?b");
    EXPECT_EQ(Utf16ToAnsi(u"a한b"), "a?b");  // Hangul has no code page 936 form
    EXPECT_EQ(AnsiToUtf16(""), u"");
}

TEST(Text, EqualsNoCaseFoldsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("DAVureruvo.EXE", "davureruvo.exe"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
}

TEST(Thread, HasEndedIsAZeroTimeoutTest) {
    ManualResetEvent release;
    Thread thread;
    EXPECT_TRUE(thread.HasEnded());  // never started
    ASSERT_TRUE(thread.Start([&] { release.Wait(10000); }));
    EXPECT_FALSE(thread.HasEnded());
    release.Set();
    thread.Join();
    EXPECT_TRUE(thread.HasEnded());
}

TEST(Thread, StartReportsACreationFailure) {
    testsupport::ScopedFault fault(testsupport::FaultOp::CreateThread, 1, EAGAIN);
    Thread thread;
    bool ran = false;
    EXPECT_FALSE(thread.Start([&] { ran = true; }));
    EXPECT_TRUE(thread.HasEnded());
    EXPECT_FALSE(ran);
}

TEST(Thread, ManualResetEventStaysSetUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.Wait(1));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

TEST(Clock, TickCountAdvancesInMilliseconds) {
    uint32_t before = GetTickCount();
    Sleep(20);
    uint32_t elapsed = GetTickCount() - before;  // unsigned difference survives the wrap
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 5000u);
}

// Paths are named as the design's file system names them: narrow 936 text converted before
// separators are mapped, and letter case of no account for what exists.
TEST(Files, NamesAreCodePage936AndCaseBlind) {
    TempDir dir;
    const std::string root = dir.Path();
    testsupport::WriteFileMakingDirs(dir / "Data/a.pak", "abc");
    EXPECT_EQ(FileSize(root + "\\data\\A.PAK"), 3);
    EXPECT_TRUE(IsRegularFile(root + "/DATA/a.PAK"));
    // Existing directories are matched; a new component keeps the spelling given.
    ASSERT_TRUE(WriteWholeFile(root + "\\DATA\\New.bin", "n"));
    EXPECT_EQ(ReadFile(dir / "Data/New.bin"), "n");
    EXPECT_FALSE(PathExists(root + "\\Data\\missing\\a.pak"));

    // 乗 ends in byte 0x5C: converted first, it is one character of a one-level name.
    const std::string trail5C = Utf8ToAnsi("乗");
    ASSERT_TRUE(MakeDirectory(root + "\\" + trail5C));
    ASSERT_TRUE(WriteWholeFile(root + "\\" + trail5C + "\\" + trail5C + ".txt", "x"));
    EXPECT_EQ(ReadFile(dir / "乗/乗.txt"), "x");
    std::vector<DirEntry> entries;
    ASSERT_TRUE(ListDirectory(root + "\\" + trail5C, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, trail5C + ".txt");
}

// The case-blind lookup remembers directory listings; no change of a name is hidden by it,
// whether this process makes it or another program does.
TEST(Files, RememberedListingsFollowEveryChange) {
    TempDir dir;
    const std::string root = dir.Path();
    testsupport::WriteFileMakingDirs(dir / "d/a.txt", "a");
    // The directory last changed long ago, so another program's change gives it a new time.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/d").c_str(), past, 0), 0);
    EXPECT_FALSE(PathExists(root + "/d/B.TXT"));
    ASSERT_TRUE(WriteWholeFile(root + "/d/b.txt", "b"));
    EXPECT_TRUE(PathExists(root + "/d/B.TXT"));
    ASSERT_TRUE(RenameFile(root + "/d/b.txt", root + "/d/c.txt"));
    EXPECT_FALSE(PathExists(root + "/d/B.TXT"));
    EXPECT_EQ(FileSize(root + "/d/C.TXT"), 1);
    ASSERT_TRUE(RemoveFile(root + "/d/C.TXT"));
    EXPECT_FALSE(PathExists(root + "/d/c.txt"));

    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/d").c_str(), past, 0), 0);
    EXPECT_FALSE(PathExists(root + "/d/E.TXT"));
    testsupport::WriteFileMakingDirs(dir / "d/e.txt", "e");  // not through the platform layer
    EXPECT_TRUE(PathExists(root + "/d/E.TXT"));

    // Through a link to a directory the directory's own state counts, not the link's.
    ASSERT_EQ(symlink((root + "/d").c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/d").c_str(), past, 0), 0);
    EXPECT_FALSE(PathExists(root + "/link/F.TXT"));
    testsupport::WriteFileMakingDirs(dir / "d/f.txt", "f");
    EXPECT_TRUE(PathExists(root + "/link/F.TXT"));
}
