// The platform's part in keeping the launcher's writes where they belong: every file it makes
// comes into being fresh, never through a link planted at its name; directory flushes; the
// lock that lets one launcher at a time work in a directory.

#include "platform/Clock.h"
#include "platform/DirectorySync.h"
#include "platform/Files.h"
#include "platform/InstanceLock.h"
#include "platform/SysOps.h"
#include "platform/Thread.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(FreshFile, WhateverStandsAtTheNameGivesWayAndNothingIsWrittenThroughALink) {
    // Each way of making a file, against each thing that can stand at its name.
    const std::function<bool(const std::string&)> makers[] = {
        [](const std::string& p) {
            platform::File f;
            return f.Open(p, platform::File::Mode::CreateFresh) && f.Write("new", 3) && f.Close();
        },
        [](const std::string& p) {
            platform::File f;
            return f.Open(p, platform::File::Mode::CreateFreshReadWrite) && f.Write("new", 3) && f.Close();
        },
        [](const std::string& p) { return platform::WriteWholeFile(p, "new"); },
        [](const std::string& p) {
            TempDir src;
            WriteFile(src / "s", "new");
            return platform::CopyFileTo(src / "s", p, false);
        },
    };
    enum class Stands { Nothing, StaleFile, LinkToAFile, DanglingLink, LinkToADirectory };
    for (const auto& make : makers) {
        for (Stands stands : {Stands::Nothing, Stands::StaleFile, Stands::LinkToAFile, Stands::DanglingLink,
                              Stands::LinkToADirectory}) {
            SCOPED_TRACE(static_cast<int>(stands));
            TempDir dir;
            fs::create_directories(dir / "elsewhere/dir");
            WriteFile(dir / "elsewhere/victim", "the player's file");
            const std::string name = dir / "name";
            if (stands == Stands::StaleFile) WriteFile(name, "stale content, longer than the new");
            if (stands == Stands::LinkToAFile) fs::create_symlink(dir / "elsewhere/victim", name);
            if (stands == Stands::DanglingLink) fs::create_symlink(dir / "elsewhere/created", name);
            if (stands == Stands::LinkToADirectory) fs::create_symlink(dir / "elsewhere/dir", name);

            ASSERT_TRUE(make(name));
            EXPECT_FALSE(fs::is_symlink(name));
            EXPECT_EQ(ReadFile(name), "new");
            EXPECT_EQ(ReadFile(dir / "elsewhere/victim"), "the player's file");
            EXPECT_FALSE(fs::exists(dir / "elsewhere/created"));
            EXPECT_TRUE(fs::is_empty(dir / "elsewhere/dir"));
        }
    }
}

TEST(FreshFile, ADirectoryAtTheNameFailsAndStays) {
    TempDir dir;
    fs::create_directories(dir / "name/inside");
    platform::File f;
    EXPECT_FALSE(f.Open(dir / "name", platform::File::Mode::CreateFresh));
    EXPECT_TRUE(fs::is_directory(dir / "name/inside"));
}

TEST(FreshFile, AppendNeverWritesThroughALink) {
    TempDir dir;
    WriteFile(dir / "victim", "kept");
    fs::create_symlink(dir / "victim", dir / "log");
    platform::File f;
    EXPECT_FALSE(f.Open(dir / "log", platform::File::Mode::Append));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadFile(dir / "victim"), "kept");
}

TEST(DirectorySync, FlushesEachNotedDirectoryOnceThroughTheOperationTable) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    static std::vector<std::string> opened;
    static platform::SysOps real;
    opened.clear();
    real = platform::Ops();
    platform::SysOps ops = real;
    ops.open = [](const char* path, int flags, mode_t mode) {
        opened.push_back(path);
        return real.open(path, flags, mode);
    };
    platform::ScopedSysOps scoped(ops);
    platform::DirectorySyncSet set;
    set.NoteFile(dir / "a/x");
    set.NoteFile(dir.Path() + "\\a\\y");
    set.NoteFile(dir / "a/b/z");
    EXPECT_TRUE(set.SyncAll());
    EXPECT_EQ(opened, (std::vector<std::string>{dir / "a", dir / "a/b"}));
    EXPECT_TRUE(set.SyncAll());  // forgotten once flushed
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(platform::SyncDirectory(dir / "missing"));
}

TEST(InstanceLock, OneHolderAtATimeAndAHandoverIsWaitedForWithinItsBound) {
    TempDir dir;
    const std::string path = dir / "launcher.lock";
    platform::InstanceLock first;
    ASSERT_EQ(first.Acquire(path, 'A', 0, 1), platform::InstanceLockResult::Acquired);

    // Held and not handed over, or handed over to another kind of process: refused at once,
    // however long a handover would be waited for.
    platform::InstanceLock second;
    EXPECT_EQ(second.Acquire(path, 'B', 600000, 1), platform::InstanceLockResult::Held);
    ASSERT_TRUE(first.MarkHandover('C'));
    EXPECT_EQ(second.Acquire(path, 'B', 600000, 1), platform::InstanceLockResult::Held);

    // Handed over to its kind but never let go: the wait ends at its bound.
    ASSERT_TRUE(first.MarkHandover('B'));
    EXPECT_EQ(second.Acquire(path, 'B', 50, 1), platform::InstanceLockResult::Held);

    // Handed over and let go once the successor has found it held: the successor takes it
    // and clears the mark, so a third process is refused at once.
    static std::atomic<int> refusals;
    static platform::SysOps real;
    refusals = 0;
    real = platform::Ops();
    platform::SysOps ops = real;
    ops.flock = [](int fd, int operation) {
        const int rc = real.flock(fd, operation);
        if (rc != 0) ++refusals;
        return rc;
    };
    {
        platform::ScopedSysOps counting(ops);
        platform::Thread releaser;
        ASSERT_TRUE(releaser.Start([&] {
            while (refusals.load() == 0) platform::Sleep(1);
            first.Release();
        }));
        EXPECT_EQ(second.Acquire(path, 'B', 600000, 1), platform::InstanceLockResult::Acquired);
        releaser.Join();
    }
    platform::InstanceLock third;
    EXPECT_EQ(third.Acquire(path, 'B', 600000, 1), platform::InstanceLockResult::Held);
}

TEST(InstanceLock, ALinkAtTheLockNameIsNotFollowed) {
    TempDir dir;
    fs::create_symlink(dir / "elsewhere", dir / "linked.lock");
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(dir / "linked.lock", 'B', 0, 1), platform::InstanceLockResult::Failed);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
