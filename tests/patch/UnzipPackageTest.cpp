/*
 * Tests the package extractor and the relative-path check. Each test builds zip archives with
 * ZipPackageWriter in its own directory, extracts them with QzPackageUnpacker::UnzipPackage and
 * inspects the files that come out. The cases cover separators, overwrites and execute bits,
 * members that cannot be decompressed, unsafe names, which refuse the whole package before
 * anything is written, and damaged or missing archives. A soak test extracts one member larger
 * than 2 GiB.
 */
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "patch/QzPackageUnpacker.h"
#include "patch/RelativePath.h"
#include "tests/patch/PackageTestData.h"
#include "tools/publish/lib/ZipPackageWriter.h"

using packagetest::MixedData;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class UnzipPackageTest : public packagetest::WorkDirTest {
protected:
    struct Member {
        std::string name;
        std::string data;
        ZipMethod method = ZipMethod::Deflate;
    };

    // A name ending in '/' becomes a directory entry and any other becomes a file with its method.
    // Writer failures are non-fatal, so the returned path may name an incomplete archive.
    std::string WriteArchive(const std::vector<Member>& members, const std::string& name = "pkg.zip") {
        ZipPackageWriter writer;
        EXPECT_TRUE(writer.Open(PathOf(name))) << writer.Error();
        for (const Member& m : members) {
            if (m.name.back() == '/') {
                EXPECT_TRUE(writer.AddDirectory(m.name)) << writer.Error();
            } else {
                EXPECT_TRUE(writer.AddBytes(m.name, m.data, m.method)) << writer.Error();
            }
        }
        EXPECT_TRUE(writer.Close()) << writer.Error();
        return PathOf(name);
    }

    // Every regular file below the test directory except the archives and the log.
    std::vector<std::string> FilesWritten() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
            const std::string name = entry.path().filename().string();
            // Filtered by file name and extension, so extraction output in any subdirectory counts
            // but archives and the log do not.
            if (entry.is_regular_file() && name != "Launch.log" && entry.path().extension() != ".zip") {
                files.push_back(std::filesystem::relative(entry.path(), m_dir.Path()).string());
            }
        }
        return files;
    }
};

TEST_F(UnzipPackageTest, ExtractsFilesBelowTheDestination) {
    // One block plus 123 bytes, so the copy needs a second, partial block. Distinct data at both
    // ends shows a block written to the wrong place.
    std::string big(QZ_COPY_BLOCK_SIZE + 123, 'b');
    big.replace(0, 4000, MixedData(4000, 1));
    big.replace(big.size() - 4000, 4000, MixedData(4000, 6));  // crosses a block boundary
    const std::string archive = WriteArchive({
        {"data/", ""},
        {"data/a.txt", "alpha", ZipMethod::Deflate},
        {"data\\sub\\b.bin", MixedData(5000, 2), ZipMethod::Store},
        {"big.pak", big, ZipMethod::Store},
        {"empty.txt", "", ZipMethod::Store},
    });
    // The archive mixes both separators, a directory entry, a two-block member and an empty
    // member.
    ASSERT_TRUE(QzPackageUnpacker::UnzipPackage(archive, PathOf("out")));

    EXPECT_EQ(ReadFile(PathOf("out/data/a.txt")), "alpha");
    EXPECT_EQ(ReadFile(PathOf("out/data/sub/b.bin")), MixedData(5000, 2));
    EXPECT_EQ(ReadFile(PathOf("out/big.pak")), big);
    // A zero-length member must still produce a file.
    ASSERT_TRUE(Exists("out/empty.txt")) << "a member of size 0 is an empty file";
    EXPECT_EQ(ReadFile(PathOf("out/empty.txt")), "");
}

TEST_F(UnzipPackageTest, LaterMembersOverwriteEarlierExtractions) {
    std::filesystem::create_directories(PathOf("out"));
    // The old content is longer than the new, so a file written without truncation would keep a
    // tail after "new".
    WriteFile(PathOf("out/a.txt"), "a much longer earlier content");
    ASSERT_TRUE(QzPackageUnpacker::UnzipPackage(WriteArchive({{"a.txt", "new"}}), PathOf("out")));
    EXPECT_EQ(ReadFile(PathOf("out/a.txt")), "new");
}

// Extracted programs start: a new one by its content, a replaced one by the mode it had.
TEST_F(UnzipPackageTest, ExtractedProgramsKeepOrGetTheirExecuteBit) {
    std::filesystem::create_directories(PathOf("out"));
    WriteFile(PathOf("out/old.sh"), "old");
    // The replaced file starts at 0750 and must keep it. new.sh must get 0755 from its "#!"
    // content, and data.txt gets 0644.
    std::filesystem::permissions(PathOf("out/old.sh"), std::filesystem::perms(0750));
    ASSERT_TRUE(QzPackageUnpacker::UnzipPackage(
        WriteArchive({{"new.sh", "#!/bin/sh\n"}, {"old.sh", "plain"}, {"data.txt", "plain"}}), PathOf("out")));
    auto mode = [&](const char* name) {
        return int(std::filesystem::status(PathOf(std::string("out/") + name)).permissions());
    };
    EXPECT_EQ(mode("new.sh"), 0755);
    EXPECT_EQ(mode("old.sh"), 0750);
    EXPECT_EQ(mode("data.txt"), 0644);
}

TEST_F(UnzipPackageTest, MemberWithUnsupportedCompressionIsPassedOver) {
    // The second argument asks whether libzip can compress bzip2, which the writer needs to build
    // the member at all.
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) {
        GTEST_SKIP() << "libzip without bzip2";
    }
    const std::string archive = WriteArchive({
        {"first.txt", "one"},
        {"packed.txt", MixedData(3000, 3), ZipMethod::Bzip2},
        {"last.txt", "three"},
    });
    ASSERT_TRUE(QzPackageUnpacker::UnzipPackage(archive, PathOf("out")));
    EXPECT_EQ(ReadFile(PathOf("out/first.txt")), "one");
    // The bzip2 member is skipped without a file, the members on both sides are extracted, and the
    // call still succeeds.
    EXPECT_FALSE(Exists("out/packed.txt"));
    EXPECT_EQ(ReadFile(PathOf("out/last.txt")), "three");
}

TEST_F(UnzipPackageTest, UnsafeMemberNamesRefuseThePackageWithNothingWritten) {
    const std::string absolute = PathOf("abs-evil.txt");
    // Both separators and mixes of them, an absolute path inside the test directory, a rooted
    // name, two drive-letter forms and a bare "..".
    const std::vector<std::string> names = {
        "../evil.txt",       "..\\evil.txt",      "sub/../../evil.txt", "sub\\..\\..\\evil.txt",
        "sub/..\\..\\evil.txt", absolute,         "\\evil.txt",         "C:\\evil.txt",
        "C:evil.txt",        "..",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(PathOf("out"));
        // The unsafe member sits between two good ones. good.txt must not exist afterwards, so
        // every name is checked before anything is extracted.
        const std::string archive = WriteArchive({{"good.txt", "fine"}, {name, "evil"}, {"z.txt", "z"}});
        // Removed before each extraction, so the log search sees only this iteration's lines.
        std::filesystem::remove(PathOf("Launch.log"));
        EXPECT_FALSE(QzPackageUnpacker::UnzipPackage(archive, PathOf("out")));
        EXPECT_NE(Log().find("unsafe member name  Name =" + name), std::string::npos) << Log();
        EXPECT_EQ(FilesWritten(), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(absolute));
    }
}

TEST_F(UnzipPackageTest, DamagedOrMissingArchivesFail) {
    const std::string good = ReadFile(WriteArchive({{"a.txt", MixedData(20000, 4)}, {"b.txt", "bee"}}));
    // The uncompressed size in the central directory of the first member, raised by 100, so
    // the member yields fewer bytes than announced.
    std::string shortMember = good;
    // Offset 24 from a central directory header is the uncompressed size field. The first member's
    // size, 20000 (0x4E20), has low byte 0x20; adding 100 makes it 0x84 without carrying.
    const size_t central = shortMember.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    shortMember[central + 24] = char(uint8_t(shortMember[central + 24]) + 100);
    // A stored member with one byte of its data changed: only its CRC tells.
    std::string changedByte = ReadFile(WriteArchive({{"s.txt", "stored bytes", ZipMethod::Store}}, "s.zip"));
    // Stored means the data appears verbatim in the archive, so the text can be found and changed
    // in place; only the CRC can reveal it.
    const size_t data = changedByte.find("stored bytes");
    ASSERT_NE(data, std::string::npos);
    changedByte[data + 3] = 'X';

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"end record cut", good.substr(0, good.size() - 10)},
        {"first half only", good.substr(0, good.size() / 2)},
        {"empty file", ""},
        {"not an archive", MixedData(4000, 5)},
        {"member shorter than its size", shortMember},
        {"stored member with a changed byte", changedByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same bad.zip, and "out" is not cleared between cases.
        WriteFile(PathOf("bad.zip"), c.bytes);
        EXPECT_FALSE(QzPackageUnpacker::UnzipPackage(PathOf("bad.zip"), PathOf("out")));
    }
    // Checked after the loop. The member path is the output directory joined to the name with a
    // backslash, and the member whose CRC fails leaves no file.
    EXPECT_NE(Log().find("member read error  Path =" + PathOf("out") + "\\s.txt"), std::string::npos) << Log();
    EXPECT_FALSE(Exists("out/s.txt"));
    EXPECT_FALSE(QzPackageUnpacker::UnzipPackage(PathOf("missing.zip"), PathOf("out")));
    // An empty archive path and an empty destination both fail.
    EXPECT_FALSE(QzPackageUnpacker::UnzipPackage("", PathOf("out")));
    EXPECT_FALSE(QzPackageUnpacker::UnzipPackage(PathOf("bad.zip"), ""));
}

// A ".." inside a component ("..a", "a..b") is allowed. An empty path, any whole ".." component, a
// rooted path or a drive prefix is refused, including "a/..", which ends where it started.
TEST(RelativePath, OnlyPathsThatStayInsideAreContained) {
    struct Case {
        const char* path;
        bool contained;
    } cases[] = {
        {"a.txt", true},       {"data/a.txt", true},    {"data\\sub\\a.txt", true},
        {"./a.txt", true},     {"..a/b", true},         {"a..b\\c", true},
        {"", false},           {"..", false},           {"../a", false},
        {"..\\a", false},      {"a/../../b", false},    {"a\\..\\b", false},
        {"/etc/passwd", false}, {"\\a", false},         {"C:\\a", false},
        {"C:a", false},        {"a/..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsContainedRelativePath(c.path), c.contained) << c.path;
    }
}

}  // namespace

// A member of 2 GiB and more, whose size needs more than 32 bits in the reader and the copy,
// comes out whole: 2.5 GiB of zeros (sparse on the way in, deflated in the archive) and a
// tail that shows the last bytes arrived. Long: it writes 2.5 GiB.
class LargeMemberSoakTest : public UnzipPackageTest {};

TEST_F(LargeMemberSoakTest, AMemberOverTwoGiBIsExtractedWhole) {
    // 5 << 29 is 2684354560 bytes, above INT32_MAX (2147483647).
    constexpr int64_t kZeros = int64_t{5} << 29;  // 2.5 GiB
    const std::string source = PathOf("huge.src");
    WriteFile(source, "");
    // resize_file extends the empty file with zeros, and the appended "tail" makes it kZeros + 4
    // bytes.
    std::filesystem::resize_file(source, kZeros);
    {
        std::ofstream tail(source, std::ios::binary | std::ios::app);
        tail << "tail";
    }
    ZipPackageWriter writer;
    ASSERT_TRUE(writer.Open(PathOf("pkg.zip"))) << writer.Error();
    ASSERT_TRUE(writer.AddFile("client/huge.pak", source, ZipMethod::Deflate)) << writer.Error();
    ASSERT_TRUE(writer.Close()) << writer.Error();
    // The source is removed before extraction so the disk holds only the archive and the output.
    std::filesystem::remove(source);

    QzPackageUnpacker unpacker;
    ASSERT_TRUE(unpacker.UnzipPackage(PathOf("pkg.zip"), PathOf("out")));
    const std::string out = PathOf("out/client/huge.pak");
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(out)), kZeros + 4);
    std::ifstream in(out, std::ios::binary);
    // Seeking to kZeros reads exactly the four appended bytes.
    in.seekg(kZeros);
    std::string last(4, '\0');
    in.read(last.data(), 4);
    EXPECT_EQ(last, "tail");
}
