/*
 * Tests the two readers of QzVersionRepairInfo: InputVerRepairInfoFile, which fills the version
 * and the entry list from [Version] and [FileList], and InputVerRepairInfoVersion, which fills
 * only the version. Most cases run twice, once on the list as written and once wrapped by
 * MakeEnvelope, so both readers are shown to unwrap enveloped input. The fixture points TMPDIR at
 * a directory of its own, so each test can check that the readers leave no working copy there and
 * never touch a name another user could plant. Failure cases check that a reader returning false
 * keeps what the object already held.
 */
#include "patch/QzVersionRepairInfo.h"
#include "platform/Files.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tools/publish/lib/EnvelopeWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::ScopedCurrentDir;
using testsupport::TempDir;
using testsupport::WriteFile;

// Each test gets its own temporary directory for the working copy and its own current
// directory for the log.
class VersionListTest : public ::testing::Test {
protected:
    // TMPDIR is pointed at m_tmp so any temporary work the readers do lands where LeftInTemp can
    // inspect it.
    VersionListTest() : m_tmpEnv("TMPDIR", m_tmp.Path().c_str()) {}
    // Where another user could plant a file in the shared temporary directory.
    std::string Planted() const { return m_tmp / UNCYPT_WORK_NAME; }
    // What the temporary directory holds besides the planted file (the readers leave nothing).
    std::vector<std::string> LeftInTemp() const {
        std::vector<std::string> names;
        // Every name except the planted one is collected, so a planted file, directory or link
        // never counts as a leftover.
        for (const auto& e : std::filesystem::directory_iterator(m_tmp.Path())) {
            if (e.path().filename() != UNCYPT_WORK_NAME) names.push_back(e.path().filename().string());
        }
        return names;
    }
    // Each call overwrites the same GameInfo.ini, so the last list written is the one a path
    // points to.
    std::string List(const std::string& text) const {
        WriteFile(m_dir / "GameInfo.ini", text);
        return m_dir / "GameInfo.ini";
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    std::string EnvelopedList(const std::string& text) const {
        std::string wrapped;
        EXPECT_TRUE(MakeEnvelope(text, wrapped));
        return List(wrapped);
    }

    TempDir m_dir;
    // m_tmp is declared before m_tmpEnv, so it exists by the time the constructor passes its path
    // on. Moving these declarations would hand ScopedEnv a path of an unconstructed member.
    TempDir m_tmp;
    // The current directory is the list's directory, so the log is written there and not into
    // m_tmp.
    ScopedCurrentDir m_cwd{m_dir.Path()};
    testsupport::ScopedEnv m_tmpEnv;
};

// Entries as "path|md5|crc|size|flag" for compact comparison.
std::vector<std::string> Rows(const QzVersionRepairInfo& info) {
    std::vector<std::string> rows;
    for (const RepairFileInfo& f : info.GetRepairFileInfoVec()) {
        rows.push_back(f.m_strFilePath + "|" + f.m_strMd5 + "|" + f.m_strCrc + "|" +
                       std::to_string(f.m_nFileSize) + "|" + std::to_string(f.m_nCheckFlag));
    }
    return rows;
}

struct ListCase {
    const char* what;
    std::string text;
    std::string version;
    std::vector<std::string> rows;
};

TEST_F(VersionListTest, FullReaderEntries) {
    const std::string head = "[Version]\r\nVersion=1.0.7\r\n[FileList]\r\n";
    // The expected rows show the entry rules. An entry needs exactly five fields after empty ones
    // are dropped, so "c,M,,C,2,1" reads as c|M|C|2|1. Only indexes 0 through count-1 are looked
    // up. Size and flag take their leading digits, so "123abc" gives 123.
    const ListCase cases[] = {
        {"well formed",
         head + "FileCount=2\r\nFile0=client\\a.dat,MD5A,CRCA,10,1\r\nFile1=b.txt,MD5B,CRCB,0,0\r\n",
         "1.0.7",
         {"client\\a.dat|MD5A|CRCA|10|1", "b.txt|MD5B|CRCB|0|0"}},
        {"a missing index is skipped, later ones still read",
         head + "FileCount=3\r\nFile0=a,M,C,1,0\r\nFile2=c,M,C,3,0\r\n",
         "1.0.7",
         {"a|M|C|1|0", "c|M|C|3|0"}},
        {"four or six fields skipped; an empty field moves the rest up",
         head + "FileCount=3\r\nFile0=a,M,C,1\r\nFile1=b,M,C,1,0,x\r\nFile2=c,M,,C,2,1\r\n",
         "1.0.7",
         {"c|M|C|2|1"}},
        {"indexes at or above the count are ignored",
         head + "FileCount=1\r\nFile0=a,M,C,1,0\r\nFile1=b,M,C,1,0\r\n",
         "1.0.7",
         {"a|M|C|1|0"}},
        {"zero count", head + "FileCount=0\r\nFile0=a,M,C,1,0\r\n", "1.0.7", {}},
        {"negative count", head + "FileCount=-4\r\nFile0=a,M,C,1,0\r\n", "1.0.7", {}},
        {"missing count", head + "File0=a,M,C,1,0\r\n", "1.0.7", {}},
        {"count is not a number", head + "FileCount=many\r\nFile0=a,M,C,1,0\r\n", "1.0.7", {}},
        {"size and flag read as leading digits",
         head + "FileCount=1\r\nFile0=a,M,C,123abc,7x\r\n",
         "1.0.7",
         {"a|M|C|123|7"}},
        {"entries in index order whatever the line order; the first of a key wins",
         head + "FileCount=3\r\nFile2=c,M,C,3,0\r\nFile0=a,M,C,1,0\r\nFile0=z,M,C,9,0\r\n"
                "File1=b,M,C,2,0\r\n",
         "1.0.7",
         {"a|M|C|1|0", "b|M|C|2|0", "c|M|C|3|0"}},
        {"keys with leading zeros or another case are not entry keys",
         head + "FileCount=2\r\nFile01=x,M,C,1,0\r\nfile1=y,M,C,1,0\r\nFile1=b,M,C,2,0\r\n",
         "1.0.7",
         {"b|M|C|2|0"}},
        {"names match exactly: another case reads as missing",
         "[version]\r\nVersion=9\r\n[filelist]\r\nFileCount=1\r\nFile0=a,M,C,1,0\r\n",
         "",
         {}},
        {"a comment marker ends the value",
         "[Version]\r\nVersion=2.1#beta\r\n[FileList]\r\nFileCount=1\r\nFile0=a,M,C,1,0 # x\r\n",
         "2.1",
         {"a|M|C|1|0"}},
        {"a line that fails to parse ends the file; what came before stays",
         head + "FileCount=3\r\nFile0=a,M,C,1,0\r\nnot an entry\r\nFile1=b,M,C,2,0\r\n",
         "1.0.7",
         {"a|M|C|1|0"}},
        {"a count far beyond the lines present",
         head + "FileCount=2147483647\r\nFile0=a,M,C,1,0\r\nFile5=f,M,C,6,0\r\n",
         "1.0.7",
         {"a|M|C|1|0", "f|M|C|6|0"}},
        {"garbage", std::string("\x01\x02\xff\xfe=\x00\n[", 9), "", {}},
        {"empty file", "", "", {}},
    };
    // SCOPED_TRACE labels any failure with the case and its form, since one test body covers every
    // case.
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool enveloped : {false, true}) {
            SCOPED_TRACE(enveloped ? "enveloped" : "plain");
            const std::string source = enveloped ? EnvelopedList(c.text) : List(c.text);
            const std::string before = ReadFile(source);
            QzVersionRepairInfo info;
            // Even garbage and empty files make the full reader return true; only an unreadable or
            // unwrappable source makes it false, as the envelope test shows.
            ASSERT_TRUE(info.InputVerRepairInfoFile(source));
            EXPECT_EQ(info.GetVersion(), c.version);
            EXPECT_EQ(Rows(info), c.rows);
            EXPECT_EQ(ReadFile(source), before) << "the source is never rewritten";
            // Checked after every read, so a working copy left behind by any case is caught at
            // once.
            EXPECT_TRUE(LeftInTemp().empty());
        }
    }
}

// Unlike the full reader, this one matches section and key names in any case, trims spaces and
// keeps '#'. It also keeps at most 259 characters: 300 nines read back as 259 nines.
TEST_F(VersionListTest, VersionOnlyReaderIgnoresCaseAndKeepsHash) {
    const struct {
        std::string text;
        std::string version;
    } cases[] = {
        {"[Version]\r\nVersion=1.0.7\r\n", "1.0.7"},
        {"[VERSION]\r\nversion = 3.2 \r\n", "3.2"},
        {"[Version]\r\nVersion=2.1#beta\r\n", "2.1#beta"},
        {"[Version]\r\nVersion=" + std::string(300, '9') + "\r\n", std::string(259, '9')},
        {"[Other]\r\nVersion=1\r\n", ""},
    };
    for (const auto& c : cases) {
        for (bool enveloped : {false, true}) {
            QzVersionRepairInfo info;
            ASSERT_TRUE(info.InputVerRepairInfoVersion(enveloped ? EnvelopedList(c.text)
                                                                 : List(c.text)));
            EXPECT_EQ(info.GetVersion(), c.version);
            EXPECT_TRUE(info.GetRepairFileInfoVec().empty());
            EXPECT_TRUE(LeftInTemp().empty());
        }
    }
}

// A second read replaces the version ("1" becomes "2") but appends its entries after those already
// held.
TEST_F(VersionListTest, ReadingAgainAppendsEntries) {
    QzVersionRepairInfo info;
    ASSERT_TRUE(info.InputVerRepairInfoFile(
        List("[Version]\nVersion=1\n[FileList]\nFileCount=1\nFile0=a,M,C,1,0\n")));
    ASSERT_TRUE(info.InputVerRepairInfoFile(
        List("[Version]\nVersion=2\n[FileList]\nFileCount=1\nFile0=b,M,C,2,0\n")));
    EXPECT_EQ(info.GetVersion(), "2");
    EXPECT_EQ(Rows(info), (std::vector<std::string>{"a|M|C|1|0", "b|M|C|2|0"}));
}

// When the envelope cannot be unwrapped both readers fail, keep what the object held and
// leave no working copy, even where an older copy was lying about.
TEST_F(VersionListTest, EnvelopeFailuresKeepTheObjectAndLeaveNoWorkingCopy) {
    std::string tampered;
    ASSERT_TRUE(MakeEnvelope("[Version]\nVersion=5\n", tampered));
    // Altering the last byte makes the envelope fail its check, which the case list labels a CRC
    // mismatch.
    tampered.back() ^= 0x10;
    WriteFile(m_dir / "tampered.ini", tampered);
    const struct {
        const char* what;
        std::string source;
    } cases[] = {
        {"CRC mismatch", m_dir / "tampered.ini"},
        {"missing source", m_dir / "missing.ini"},
        {"source is a directory", m_dir.Path()},
        {"empty path", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QzVersionRepairInfo info;
        // The object first holds version 1 and one entry, so the checks below can show that a
        // failed read changes neither.
        ASSERT_TRUE(info.InputVerRepairInfoFile(
            List("[Version]\nVersion=1\n[FileList]\nFileCount=1\nFile0=a,M,C,1,0\n")));
        const std::string& source = c.source;

        EXPECT_FALSE(info.InputVerRepairInfoFile(source));
        EXPECT_FALSE(info.InputVerRepairInfoVersion(source));
        EXPECT_TRUE(LeftInTemp().empty());

        EXPECT_EQ(info.GetVersion(), "1");
        EXPECT_EQ(Rows(info), (std::vector<std::string>{"a|M|C|1|0"}));
    }
}

// The working copy lives in a private directory of its own: a file or a symbolic link that
// another user planted in the shared temporary directory neither stops the readers nor gets
// written through. A read-only source is still read and left as it was.
TEST_F(VersionListTest, PlantedFilesAndLinksInTheTemporaryDirectoryAreNeverUsed) {
    // The list has FileCount=0, so only the version and the side effects matter here.
    const std::string source = EnvelopedList("[Version]\nVersion=4\n[FileList]\nFileCount=0\n");
    const std::string before = ReadFile(source);
    // A read-only source must still be readable and must come out byte for byte unchanged.
    ASSERT_TRUE(platform::SetReadOnly(source, true));
    // The victim is the target of the planted link; its content shows whether anything was written
    // through the link.
    WriteFile(m_dir / "victim", "victim's data");
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"read-only file", [&] {
             WriteFile(Planted(), "planted");
             ASSERT_TRUE(platform::SetReadOnly(Planted(), true));
         }},
        {"directory", [&] { std::filesystem::create_directory(Planted()); }},
        {"symbolic link", [&] { std::filesystem::create_symlink(m_dir / "victim", Planted()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        QzVersionRepairInfo info;
        ASSERT_TRUE(info.InputVerRepairInfoFile(source));
        EXPECT_EQ(info.GetVersion(), "4");
        ASSERT_TRUE(info.InputVerRepairInfoVersion(source));
        EXPECT_EQ(ReadFile(source), before);
        EXPECT_EQ(ReadFile(m_dir / "victim"), "victim's data");
        // symlink_status does not follow the link, so this checks that the planted entry itself is
        // still there and was neither removed nor replaced.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Planted())));
        EXPECT_TRUE(LeftInTemp().empty());
        // permissions follows symbolic links, so adding rights through the link would change the
        // victim. Only real files and directories get their owner rights back.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(Planted()))) {
            std::filesystem::permissions(Planted(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add);
        }
        // The planted name is cleared so the next case can plant its own kind of entry.
        std::filesystem::remove_all(Planted());
    }
}

}  // namespace
