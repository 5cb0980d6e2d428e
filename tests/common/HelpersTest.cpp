/*
 * Tests the shared file and text helpers: directory creation and lookup for paths written with
 * either separator, tree deletion, comma splitting, blank stripping, size formatting, and
 * replacing a file by copy or move. Fault cases use ScopedFault to make a chosen system call fail
 * with a given errno, once, or on every call when the last argument is true, then check that the
 * destination keeps its old contents and no temporary sibling remains.
 */
#include "common/CopyIntoPlace.h"
#include "common/FileDir.h"
#include "common/TextHelpers.h"
#include "platform/Files.h"
#include "tests/support/Faults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using testsupport::ReadFile;
using testsupport::ScopedCurrentDir;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(CreateFileDir, CreatesEveryMissingLevel) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    const struct {
        const char* path;
        bool endsInFileName;
        bool result;
        const char* mustExist;  // directory expected afterwards (nullptr: none)
    } cases[] = {
        {"a\\b\\c", false, true, "a/b/c"},
        {"d/e/f.txt", true, true, "d/e"},          // "/" accepted, the file name dropped
        {"g\\h\\", false, true, "g/h"},             // one trailing separator dropped
        {"TempUpdata\\Unzip\\", false, true, "TempUpdata/Unzip"},
        {"file.txt", true, true, nullptr},           // a bare name lies in the current directory
        {"x", false, false, nullptr},                // shorter than 2 characters
        {"", false, false, nullptr},
    };
    // Both separators are accepted; with endsInFileName the last component counts as a file and
    // only its parents are made, so f.txt is never created, and paths under two characters fail.
    for (const auto& c : cases) {
        EXPECT_EQ(CreateFileDir(c.path, c.endsInFileName), c.result) << c.path;
        if (c.mustExist != nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(c.mustExist)) << c.path;
        }
    }
    EXPECT_FALSE(std::filesystem::exists("d/e/f.txt"));
    // An absolute path works as well.
    EXPECT_TRUE(CreateFileDir(dir.Path() + "/abs/dir/name.bin", true));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "abs/dir"));
}

TEST(CreateFileDir, APathTooLongIsRefusedBeforeAnyDirectoryIsMade) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "a\\";
    const std::string longName = "b\\" + std::string(300, 'n') + "\\c";
    // Both a path 3000 levels deep and one with a 300-character component are refused while the
    // directory stays empty, so the length check comes before any directory is made.
    for (const std::string& path : {deep + "f.bin", longName}) {
        EXPECT_FALSE(CreateFileDir(path, true));
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
}

TEST(CreateFileDir, FailsWhenAFileBlocksTheWay) {
    TempDir dir;
    WriteFile(dir / "blocker", "");
    // A regular file where a directory is needed makes creation fail; the path joins an absolute
    // prefix with a backslash.
    EXPECT_FALSE(CreateFileDir(dir.Path() + "\\blocker\\sub", false));
}

TEST(NearestExistingPath, WalksUpToWhatExists) {
    TempDir dir;
    ScopedCurrentDir cd(dir.Path());
    testsupport::WriteFileMakingDirs(dir / "a/file", "x");
    const struct {
        const char* path;
        const char* nearest;
    } cases[] = {
        {"a\\file", "a\\file"},
        {"a\\new\\deeper\\f.bin", "a"},
        {"a/new/f.bin", "a"},
        {"temp_d\\x", "."},
        {"missing", "."},
    };
    // The longest existing prefix comes back in the input's own spelling: a\new\deeper\f.bin gives
    // "a", a relative path with no existing prefix gives ".", and an absolute one falls back to
    // "/".
    for (const auto& c : cases) EXPECT_EQ(NearestExistingPath(c.path), c.nearest) << c.path;
    EXPECT_EQ(NearestExistingPath(dir / "no/such"), dir.Path());
    EXPECT_EQ(NearestExistingPath("/no-such-dir-here/f"), "/");
}

TEST(DeleteDir, RemovesATreeAndReportsFailures) {
    TempDir dir;
    testsupport::WriteFileMakingDirs(dir / "t/a/b/file", "x");
    testsupport::WriteFileMakingDirs(dir / "t/top", "y");
    // A backslash path is accepted; deleting what no longer exists reports false.
    EXPECT_TRUE(DeleteDir(dir.Path() + "\\t"));
    EXPECT_FALSE(FileExists(dir / "t"));
    EXPECT_FALSE(DeleteDir(dir / "t"));  // no longer exists

    testsupport::WriteFileMakingDirs(dir / "u/locked", "z");
    platform::SetReadOnly(dir / "u/locked", true);
    // A read-only file inside makes the deletion report false, and the file stays.
    EXPECT_FALSE(DeleteDir(dir / "u"));
    EXPECT_TRUE(FileExists(dir / "u/locked"));
}

TEST(TextHelpers, SplitAtCommasDropsEmptyPieces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitAtCommas(""), V{});
    EXPECT_EQ(SplitAtCommas(","), V{});
    EXPECT_EQ(SplitAtCommas("a"), V{"a"});
    // Empty pieces vanish and blanks inside a piece are kept: ",a,,b ," gives {"a", "b "}.
    EXPECT_EQ(SplitAtCommas(",a,,b ,"), (V{"a", "b "}));
}

TEST(TextHelpers, StripBlanksRemovesEveryBlank) {
    // Spaces, tabs, CR and LF are all removed wherever they stand.
    EXPECT_EQ(StripBlanks(" a\tb\r\nc d "), "abcd");
    EXPECT_EQ(StripBlanks(" \t\r\n"), "");
}

TEST(TextHelpers, FormatSizePicksTheUnit) {
    const struct {
        int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1023, "1023"},
        {-5000, "-5000"},
        {1024, "1.0K"},
        {1536, "1.5K"},
        {(int64_t{1} << 20) - 1, "1024.0K"},
        {int64_t{1} << 20, "1.0M"},
        {int64_t{3} << 30, "3.0G"},
        {int64_t{5} << 40, "5.0T"},
        {INT64_MAX, "8388608.0T"},
    };
    // Below 1024 the number prints as is, negatives included; otherwise it is divided by 1024
    // until under 1024 or at T and shown with one decimal, so 2^20 - 1 picks K and rounds to
    // 1024.0K, and INT64_MAX stays in T as 8388608.0T.
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.n), c.text) << c.n;
}

TEST(CopyIntoPlace, ReplacesTheDestinationWhole) {
    TempDir dir;
    WriteFile(dir / "src", "new contents");
    WriteFile(dir / "dst", "old");
    platform::SetReadOnly(dir / "dst", true);
    // The destination was read-only; after the copy it holds the new bytes and is writable, the
    // source stays, and only the two files remain.
    ASSERT_TRUE(CopyIntoPlace(dir / "src", dir / "dst"));
    EXPECT_EQ(ReadFile(dir / "dst"), "new contents");
    EXPECT_FALSE(platform::IsReadOnly(dir / "dst"));
    EXPECT_TRUE(FileExists(dir / "src"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

    // A missing source fails without touching the destination.
    EXPECT_FALSE(CopyIntoPlace(dir / "missing", dir / "dst"));
    EXPECT_EQ(ReadFile(dir / "dst"), "new contents");
}

TEST(CopyIntoPlace, AFailingStepLeavesTheOldDestinationWhole) {
    for (testsupport::FaultOp op : {testsupport::FaultOp::Rename, testsupport::FaultOp::Write,
                                    testsupport::FaultOp::Fsync}) {
        TempDir dir;
        // For each failing step (rename, write or fsync) the call must fail, and the old
        // destination and the two-file count must hold.
        WriteFile(dir / "src", std::string(3 << 20, 'n'));
        WriteFile(dir / "dst", "old");
        {
            testsupport::ScopedFault fault(op, 1, ENOSPC, true);
            EXPECT_FALSE(CopyIntoPlace(dir / "src", dir / "dst"));
        }
        EXPECT_EQ(ReadFile(dir / "dst"), "old");
        // No temporary sibling is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    }
}

TEST(MoveIntoPlace, RenamesOrCopiesAndKeepsTheReplacedMode) {
    const struct {
        const char* what;
        int failingRenames;  // from the first on: 0 none, 1 the rename itself, 2 also the copy's
        bool moved;
    } cases[] = {
        {"one volume: renamed", 0, true},
        {"the rename refused (another volume): copied", 1, true},
        {"no rename possible: nothing changes", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "src", "new contents");
        WriteFile(dir / "dst", "old");
        std::filesystem::permissions(dir / "dst", std::filesystem::perms(0555));
        bool result = false;
        if (c.failingRenames == 0) {
            result = MoveIntoPlace(dir / "src", dir / "dst");
        } else {
            // EXDEV refuses the rename as if across volumes; with two failing renames the fault
            // persists, so the copy's own rename fails too.
            testsupport::ScopedFault fault(testsupport::FaultOp::Rename, 1, EXDEV, c.failingRenames > 1);
            result = MoveIntoPlace(dir / "src", dir / "dst");
        }
        EXPECT_EQ(result, c.moved);
        EXPECT_EQ(ReadFile(dir / "dst"), c.moved ? "new contents" : "old");
        EXPECT_EQ(FileExists(dir / "src"), !c.moved);
        if (c.moved) {
            // A moved destination must end with mode 0755; dst was set to 0555 before the move.
            EXPECT_EQ(std::filesystem::status(dir / "dst").permissions(), std::filesystem::perms(0755));
        }
        // No temporary sibling is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), c.moved ? 1 : 2);
    }
}
