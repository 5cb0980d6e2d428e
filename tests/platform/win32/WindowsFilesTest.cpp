// What only the Windows backend has to get right: names outside ASCII through the wide
// calls, a file replaced while another handle holds it open, the read-only attribute,
// positional reads and writes, the volume's free space, threads on the system's handles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <string>
#include <windows.h>

#include "platform/Clock.h"
#include "platform/DirectorySync.h"
#include "platform/Files.h"
#include "platform/SysOps.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace {

namespace fs = std::filesystem;

// A narrow (code page 936) path as the system names it.
std::wstring Wide(const std::string& narrow) {
    const std::u16string wide = platform::AnsiToUtf16(narrow);
    return std::wstring(wide.begin(), wide.end());
}

// A fresh directory under the temporary directory, removed with everything in it.
class WindowsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::MakePrivateTempDirectory("dav-win-", m_dir));
        ASSERT_TRUE(platform::IsDirectory(m_dir));
    }
    void TearDown() override {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(Wide(m_dir), ec)) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(Wide(m_dir), ec);
    }
    std::string m_dir;  // ends in "\"
};

TEST_F(WindowsFilesTest, NamesInCodePage936ReachTheDiskAsTheirCharacters) {
    // "中文" and a character whose second byte is 0x5C ("\"), in a directory of such a name.
    const std::string dirName = "\xD6\xD0\xCE\xC4";
    const std::string fileName = "\x95\x5C.txt";
    ASSERT_TRUE(platform::MakeDirectory(m_dir + dirName));
    const std::string path = m_dir + dirName + "\\" + fileName;
    ASSERT_TRUE(platform::WriteWholeFile(path, "data"));

    // The system sees the UTF-16 names.
    const fs::path onDisk = fs::path(Wide(m_dir)) / L"\u4E2D\u6587" / L"\u661E.txt";
    EXPECT_TRUE(fs::is_regular_file(onDisk));

    std::vector<platform::DirEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(m_dir + dirName, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, fileName);
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(platform::FileSize(path), 4);
    // "/" works as a separator too, converted after the text.
    std::string data;
    EXPECT_TRUE(platform::ReadWholeFile(m_dir + dirName + "/" + fileName, data));
    EXPECT_EQ(data, "data");
}

// A file another handle holds open (one that shares deletion, as the platform layer's own
// handles do) is replaced where the system allows it (Windows 10 1809 and later); where it
// refuses, the move fails as "access denied" and both files stay as they were. Once the
// handle is closed the move goes through.
TEST_F(WindowsFilesTest, ReplacingMoveOfAFileHeldOpenReplacesItOrLosesNothing) {
    const std::string target = m_dir + "target.bin";
    const std::string fresh = m_dir + "fresh.bin";
    ASSERT_TRUE(platform::WriteWholeFile(target, "old contents"));
    ASSERT_TRUE(platform::WriteWholeFile(fresh, "new"));

    platform::File reader;
    ASSERT_TRUE(reader.Open(target, platform::File::Mode::Read));
    std::string data;
    if (platform::RenameReplacing(fresh, target)) {
        EXPECT_FALSE(platform::PathExists(fresh));
        ASSERT_TRUE(platform::ReadWholeFile(target, data));
        EXPECT_EQ(data, "new");
        // The open handle still reads the file it opened.
        char buffer[16] = {};
        EXPECT_EQ(reader.Read(buffer, sizeof buffer), 12);
        EXPECT_EQ(std::string(buffer, 12), "old contents");
    } else {
        EXPECT_EQ(errno, EACCES);
        ASSERT_TRUE(platform::ReadWholeFile(target, data));
        EXPECT_EQ(data, "old contents");
        ASSERT_TRUE(platform::ReadWholeFile(fresh, data));
        EXPECT_EQ(data, "new");
        reader.Close();
        ASSERT_TRUE(platform::RenameReplacing(fresh, target));
        ASSERT_TRUE(platform::ReadWholeFile(target, data));
        EXPECT_EQ(data, "new");
    }

    // The plain rename refuses an existing destination.
    ASSERT_TRUE(platform::WriteWholeFile(fresh, "again"));
    EXPECT_FALSE(platform::RenameFile(fresh, target));
}

TEST_F(WindowsFilesTest, ReadOnlyAttribute) {
    const std::string path = m_dir + "locked.txt";
    ASSERT_TRUE(platform::WriteWholeFile(path, "x"));
    ASSERT_TRUE(platform::SetReadOnly(path, true));
    EXPECT_TRUE(platform::IsReadOnly(path));
    EXPECT_NE(GetFileAttributesW(Wide(path).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(platform::RemoveFile(path));
    EXPECT_FALSE(platform::CopyFileTo(m_dir + "missing", path, false));
    const std::string copy = m_dir + "copy.txt";
    ASSERT_TRUE(platform::CopyFileTo(path, copy, true));
    EXPECT_TRUE(platform::IsReadOnly(copy));  // the copy keeps the attribute
    EXPECT_FALSE(platform::CopyFileTo(path, copy, false));  // a read-only destination stays
    ASSERT_TRUE(platform::SetNormalAttributes(path));
    EXPECT_FALSE(platform::IsReadOnly(path));
    EXPECT_TRUE(platform::RemoveFile(path));
    EXPECT_FALSE(platform::PathExists(path));
}

TEST_F(WindowsFilesTest, PositionalReadsAndWritesAndTruncation) {
    const std::string path = m_dir + "blocks.bin";
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::File::Mode::CreateFreshReadWrite));
    ASSERT_TRUE(file.WriteAt("world", 5, 6));
    ASSERT_TRUE(file.WriteAt("hello ", 6, 0));
    char buffer[11] = {};
    EXPECT_EQ(file.ReadAt(buffer, sizeof buffer, 0), 11);
    EXPECT_EQ(std::string(buffer, 11), "hello world");
    EXPECT_EQ(file.ReadAt(buffer, sizeof buffer, 11), 0);  // at the end
    ASSERT_TRUE(file.Truncate(5));
    ASSERT_TRUE(file.Sync());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(platform::FileSize(path), 5);

    platform::File again;
    EXPECT_FALSE(again.Open(path, platform::File::Mode::CreateNew));
    EXPECT_FALSE(again.Open(m_dir, platform::File::Mode::Read));  // a directory is no file
}

TEST_F(WindowsFilesTest, DirectoriesAndFreeSpace) {
    EXPECT_TRUE(platform::MakeDirectory(m_dir + "sub"));
    EXPECT_TRUE(platform::MakeDirectory(m_dir + "sub"));  // it exists afterwards
    ASSERT_TRUE(platform::WriteWholeFile(m_dir + "sub\\f", "1"));
    EXPECT_FALSE(platform::RemoveEmptyDirectory(m_dir + "sub"));
    EXPECT_FALSE(platform::MakeDirectory(m_dir + "sub\\f"));  // a file of that name
    uint64_t free = 0;
    EXPECT_TRUE(platform::FreeSpace(m_dir + "sub", free));
    EXPECT_GT(free, 0u);
    EXPECT_TRUE(platform::FreeSpace(m_dir + "sub\\f", free));  // the volume holding a file
    EXPECT_FALSE(platform::FreeSpace(m_dir + "missing\\x", free));
    EXPECT_TRUE(platform::RemoveFile(m_dir + "sub\\f"));
    EXPECT_TRUE(platform::RemoveEmptyDirectory(m_dir + "sub"));
    EXPECT_FALSE(platform::PathFitsLimits(m_dir + std::string(300, 'a')));
    EXPECT_TRUE(platform::PathFitsLimits(m_dir + "short"));
}

// "\xD7\xD6" is a code page 936 character whose second byte is "\".
TEST_F(WindowsFilesTest, PrivateDirectoriesTimesProbesAndDirectoryFlushes) {
    const std::string dir = m_dir + "\xD7\xD6";
    EXPECT_TRUE(platform::MakePrivateDirectory(dir));
    EXPECT_TRUE(platform::MakePrivateDirectory(dir));  // an existing directory will do
    ASSERT_TRUE(platform::WriteWholeFile(dir + "\\f", "1"));
    EXPECT_FALSE(platform::MakePrivateDirectory(dir + "\\f"));  // a file stands there
    EXPECT_TRUE(platform::CanWriteDirectory(dir));
    EXPECT_FALSE(platform::CanWriteDirectory(m_dir + "missing"));

    int64_t seconds = 0;
    ASSERT_TRUE(platform::FileModifiedTime(dir + "\\f", seconds));
    EXPECT_LE(std::abs(seconds - platform::GetUnixTime()), 600);
    EXPECT_FALSE(platform::FileModifiedTime(dir + "\\missing", seconds));

    EXPECT_TRUE(platform::SyncDirectory(dir));
    EXPECT_FALSE(platform::SyncDirectory(m_dir + "missing"));
    platform::DirectorySyncSet set;
    set.NoteFile(dir + "\\f");
    set.NoteFile(dir + "/g");
    EXPECT_TRUE(set.SyncAll());
    set.NoteFile(m_dir + "missing\\f");
    EXPECT_FALSE(set.SyncAll());
}

// The call table's entries for looking at files, positions, the current directory and locks;
// those of what Windows does not have fail cleanly.
TEST_F(WindowsFilesTest, CallTableEntries) {
    const platform::SysOps& ops = platform::Ops();
    ASSERT_TRUE(platform::WriteWholeFile(m_dir + "f", "hello"));
    struct stat st {};
    ASSERT_EQ(ops.stat((m_dir + "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(ops.lstat(m_dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ops.stat((m_dir + "missing").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ops.access((m_dir + "f").c_str(), W_OK), 0);
    ASSERT_TRUE(platform::SetReadOnly(m_dir + "f", true));
    EXPECT_EQ(ops.access((m_dir + "f").c_str(), W_OK), -1);
    EXPECT_EQ(ops.access((m_dir + "f").c_str(), R_OK), 0);
    ASSERT_TRUE(platform::SetReadOnly(m_dir + "f", false));

    const int fd = ops.open((m_dir + "f").c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ops.fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(ops.lseek(fd, 0, SEEK_END), 5);
    EXPECT_EQ(ops.flock(fd, 2 | 4), 0);  // exclusive, without waiting
    const int other = ops.open((m_dir + "f").c_str(), O_RDONLY, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(ops.flock(other, 2 | 4), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    char first = 0;
    EXPECT_EQ(ops.pread(other, &first, 1, 0), 1);  // the lock keeps the content readable
    ops.close(fd);
    EXPECT_EQ(ops.flock(other, 2 | 4), 0);  // dropped with its handle
    ops.close(other);

    ASSERT_TRUE(platform::MakeDirectory(m_dir + "sub"));
    std::vector<std::string> names;
    ASSERT_EQ(ops.listDirectory(m_dir.c_str(), &names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f", "sub"}));
    EXPECT_EQ(ops.listDirectory((m_dir + "missing").c_str(), &names), -1);

    char before[4096];
    ASSERT_NE(ops.getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(ops.chdir((m_dir + "sub").c_str()), 0);
    char inside[4096];
    ASSERT_NE(ops.getcwd(inside, sizeof inside), nullptr);
    EXPECT_EQ(std::string(inside) + "\\", m_dir + "sub\\");
    char tiny[2];
    EXPECT_EQ(ops.getcwd(tiny, sizeof tiny), nullptr);
    EXPECT_EQ(errno, ERANGE);
    ASSERT_EQ(ops.chdir(before), 0);

    char target[16];
    EXPECT_EQ(ops.readlink((m_dir + "f").c_str(), target, sizeof target), -1);
    EXPECT_EQ(ops.waitpid(1, nullptr, 0), -1);
    EXPECT_EQ(ops.kill(1, 0), -1);
    EXPECT_EQ(ops.pidfdOpen(1), -1);
    EXPECT_EQ(errno, ENOSYS);
    EXPECT_EQ(ops.pidfdSendSignal(3, 0), -1);
}

TEST(WindowsThreadTest, StartsAndJoinsOnSystemThreads) {
    platform::ManualResetEvent go;
    platform::Thread thread;
    ASSERT_TRUE(thread.Start([&go] { go.Wait(600000); }));
    EXPECT_FALSE(thread.HasEnded());
    go.Set();
    thread.Join();
    EXPECT_TRUE(thread.HasEnded());
    EXPECT_GE(platform::ProcessorCount(), 1u);
}

}  // namespace
