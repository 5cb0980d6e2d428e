// Publishes two versions of a small client and rebuilds the newer one from the older with
// the launcher's own unpacking steps: unzip, un-LZMA, strip tags, apply deltas.

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "download/QzChecksum_MD5.h"
#include "patch/QzPackageUnpacker.h"
#include "patch/QzPatchInfo.h"
#include "patch/QzPatcher_xdelta.h"
#include "patch/QzVersionRepairInfo.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "tests/support/BuildDirs.h"
#include "tools/publish/lib/VersionListWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tools/publish/lib/PackageSet.h"
#include "tools/publish/lib/TreePublisher.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFileMakingDirs;

namespace {

// Compressible text-like bytes or random bytes, both fixed by the seed, so each run writes the
// same files.
std::string Bytes(size_t n, uint32_t seed, bool compressible) {
    return compressible ? testsupport::TextLikeBytes(n, seed) : testsupport::RandomBytes(n, seed);
}

// The file's MD5 as text; a failed read is a test failure and yields an empty string.
std::string Md5(const std::string& path) {
    std::string text;
    EXPECT_TRUE(QzChecksum_MD5::Instance().DigestFileText(path, text)) << path;
    return text;
}

class PublishRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // Version 1.0.0 and 1.0.1 of a client: a changed executable (delta), a replaced
        // archive (whole), a deleted file, a new file, an unchanged empty file, and Chinese
        // names, one of them ending in a character whose second byte is 0x5C (乗).
        const std::string exe = Bytes(150000, 1, true) + Bytes(20000, 2, false);
        // exe2 differs from exe by a 300-byte run replaced at 1000 and 5000 bytes inserted at
        // 90000, so a delta against exe stays small.
        std::string exe2 = exe;
        exe2.replace(1000, 300, Bytes(300, 3, false));
        exe2.insert(90000, Bytes(5000, 4, true));
        Write("v1/client/Morvane.exe", exe);
        Write("v1/client/data/a.pak", Bytes(30000, 5, false));
        Write("v1/client/data/gone.txt", "removed in 1.0.1");
        Write("v1/client/empty.dat", "");
        Write("v1/readme.txt", "version one");
        // The same name in both versions with new content, so this file is patched under its
        // Chinese path.
        Write("v1/client/数据/乗.dat", Bytes(20000, 8, true));
        Write("v2/client/Morvane.exe", exe2);
        Write("v2/client/data/a.pak", Bytes(30000, 6, false));
        Write("v2/client/data/new.bin", Bytes(70000, 7, true));
        Write("v2/client/empty.dat", "");
        Write("v2/readme.txt", "version two");
        Write("v2/client/数据/乗.dat", Bytes(20000, 9, true));
        Write("v2/client/新文件.txt", "new in 1.0.1");
        // Published as launcher version 2.0; the round trip never patches it.
        Write("launcher/DAVureruvo.exe", "launcher bytes");
    }

    void Write(const std::string& name, const std::string& data) { WriteFileMakingDirs(m_dir / name, data); }

    // Both versions, launcher 2.0, LZMA level 1 with 16 KiB chunks and packages capped at 60 KiB;
    // tests change the LZMA, delta and envelope choices on top of this.
    PublishRequest Request() const {
        PublishRequest request;
        request.outDir = m_dir / "www/VELDMOR";
        request.game = {{"1.0.0", m_dir / "v1"}, {"1.0.1", m_dir / "v2"}};
        request.launcher = VersionSource{"2.0", m_dir / "launcher"};
        request.patch.member.lzmaOptions.level = 1;
        request.patch.member.lzmaOptions.chunkSize = 16 * 1024;  // several chunks per member
        request.patch.packageBytes = 60 * 1024;                  // several packages
        return request;
    }

    // Installs from the install page into game, as the install procedure does.
    void Install(const std::string& game) {
        // The install page must be for 1.0.0; each package's MD5 is checked before it is unzipped
        // straight into the game directory.
        const std::string page = m_dir / "www/VELDMOR/InstallVersion/InstallPage_1.0.0";
        ASSERT_EQ(ReadFile(m_dir / "www/VELDMOR/InstallVersion/version"), "1.0.0");
        QzPatchInfo info;
        ASSERT_EQ(info.InputInstallInfoFile(page + "/intallinfo_1.0.0.ini"), 0);
        ASSERT_FALSE(info.GetPackageInfoVec().empty());
        for (const PatchPackageInfo& p : info.GetPackageInfoVec()) {
            EXPECT_EQ(Md5(page + "/" + p.m_strName), p.m_strMd5);
            ASSERT_TRUE(QzPackageUnpacker::UnzipPackage(page + "/" + p.m_strName, game));
        }
    }

    // Applies the patch from..to to game with the launcher's unpacking steps.
    void ApplyPatch(const std::string& game, const std::string& from, const std::string& to, int& deltas) {
        // Works as the launcher does: the patch list is copied out, every package is unzipped into
        // TempUpdata/Unzip, and each listed file is then rebuilt and copied over the installed
        // tree.
        const std::string dir = m_dir / ("www/VELDMOR/AutoPatch/AutoPatch_" + from + "_" + to);
        const std::string work = m_dir / "TempUpdata/";
        // A clean work area, so members left by an earlier case can't stand in for this patch's.
        fs::remove_all(work);
        // The list is read from a copy outside the server tree, overwriting any left by an earlier
        // case.
        fs::copy_file(dir + "/patchinfo_" + from + "_" + to + ".ini", m_dir / "info.ini",
                      fs::copy_options::overwrite_existing);
        QzPatchInfo info;
        ASSERT_EQ(info.InputPatchInfoFile(m_dir / "info.ini"), 0);
        ASSERT_EQ(info.GetVersionOld(), from);
        ASSERT_EQ(info.GetVersionNew(), to);
        QzPackageUnpacker unpacker(work);
        for (const PatchPackageInfo& p : info.GetPackageInfoVec()) {
            EXPECT_EQ(Md5(dir + "/" + p.m_strName), p.m_strMd5);
            // Each package's listed size and file count must match the zip on disk and its file
            // list.
            EXPECT_EQ(int64_t(p.m_nSize), int64_t(fs::file_size(dir + "/" + p.m_strName)));
            ASSERT_EQ(p.m_nFileCount, int(p.m_vecFiles.size()));
            // All packages are unzipped into one shared directory before any file is applied.
            ASSERT_TRUE(QzPackageUnpacker::UnzipPackage(dir + "/" + p.m_strName, work + "Unzip"));
        }
        for (const PatchPackageInfo& p : info.GetPackageInfoVec()) {
            for (const PatchFileInfo& f : p.m_vecFiles) {
                SCOPED_TRACE(f.m_strFilePath);
                // Paths are joined with backslashes as in the lists; platform_path gives the name
                // the file system takes.
                const std::string installed = game + "\\" + f.m_strFilePath;
                if (f.m_nType == PFT_DELETE) {
                    // A delete needs the file to be there: remove returning false fails the test.
                    ASSERT_TRUE(fs::remove(platform_path(installed)));
                    continue;
                }
                const std::string member = work + "Unzip\\" + f.m_strFilePath;
                // An LZMA member is decompressed first; DoAnalysisFile then writes the member's
                // content, with its tag removed, to work plus the path, and sets m_bUserXdel when
                // that content is a delta.
                if (QzPackageUnpacker::CheckIsLzma(member)) {
                    ASSERT_TRUE(unpacker.DoUnLzma(f.m_strFilePath));
                }
                ASSERT_TRUE(unpacker.DoAnalysisFile(member, work + f.m_strFilePath));
                std::string result = work + f.m_strFilePath;
                // A delta needs the installed file to be the exact source version, checked by MD5;
                // it is rebuilt into the member path and taken from there.
                if (unpacker.m_bUserXdel) {
                    ++deltas;
                    ASSERT_EQ(f.m_nType, PFT_UPDATE);
                    ASSERT_EQ(Md5(installed), f.m_strSrcMd5);
                    ASSERT_EQ(QzPatcher_xdelta::Instance().ApplyDelta(installed, work + f.m_strFilePath, member), QZP_SUCCESS);
                    result = member;
                }
                // Whole file or rebuilt, the result must match the target MD5 before it replaces
                // the installed file.
                ASSERT_EQ(Md5(result), f.m_md5Check);
                // A new file may sit in a directory not yet installed.
                fs::create_directories(fs::path(platform_path(installed)).parent_path());
                fs::copy_file(platform_path(result), platform_path(installed), fs::copy_options::overwrite_existing);
            }
        }
    }

    // The name on disk of a narrow path, for the file system calls of the test itself.
    static std::string platform_path(const std::string& path) { return platform::NativePath(path); }

    TempDir m_dir;
};

TEST_F(PublishRoundTrip, InstallThenPatchRebuildsTheNewVersionByteForByte) {
    const struct {
        const char* what;
        bool lzma;
        bool deltas;
        bool envelope;
    } cases[] = {
        {"LZMA members, deltas, enveloped lists", true, true, true},
        {"plain members, deltas", false, true, false},
        {"LZMA members, whole files only", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no server tree and no installed game.
        fs::remove_all(m_dir / "www");
        fs::remove_all(m_dir / "game");
        PublishRequest request = Request();
        request.patch.member.lzma = c.lzma;
        request.patch.deltas = c.deltas;
        request.envelope = c.envelope;
        std::string error;
        std::vector<std::string> lines;
        // pop_back drops 1.0.1, the last of the two versions.
        request.game.pop_back();  // first the server with 1.0.0 only, to install from
        ASSERT_TRUE(PublishTree(request, nullptr, &error)) << error;
        const std::string game = m_dir / "game";
        Install(game);
        auto v1 = testsupport::ReadTree(m_dir / "v1");
        auto installed = testsupport::ReadTree(game);
        // Installing adds GameInfo.ini, which is not in the source tree; apart from it the install
        // must equal v1 exactly.
        ASSERT_EQ(installed.count("GameInfo.ini"), 1u);
        installed.erase("GameInfo.ini");
        EXPECT_EQ(installed, v1);

        // The server tree is published again from scratch, now with both versions and the one
        // patch between them.
        fs::remove_all(m_dir / "www");
        request = Request();
        request.patch.member.lzma = c.lzma;
        request.patch.deltas = c.deltas;
        request.envelope = c.envelope;
        // Progress lines go to the callback; they are only checked to be non-empty.
        ASSERT_TRUE(PublishTree(request, [&](const std::string& line) { lines.push_back(line); }, &error)) << error;
        const std::string history = m_dir / "www/VELDMOR/AutoPatch/AutoPatch.ini";
        // AutoPatch.ini lists one patch, Patch_0 from 1.0.0 to 1.0.1, and 1.0.1 as the current
        // version.
        EXPECT_EQ(platform::ReadProfileInt("PatchHistory", "PatchNum", -1, history), 1);
        EXPECT_EQ(platform::ReadProfileString("PatchHistory", "VersionNow", "", 260, history), "1.0.1");
        EXPECT_EQ(platform::ReadProfileString("Patch_0", "VersionFrom", "", 260, history), "1.0.0");
        EXPECT_EQ(platform::ReadProfileString("Patch_0", "VersionTo", "", 260, history), "1.0.1");

        int deltas = 0;
        ApplyPatch(game, "1.0.0", "1.0.1", deltas);
        // A fatal ASSERT inside ApplyPatch returns only from the helper, so the test has to stop
        // here itself.
        if (HasFatalFailure()) return;
        // Deltas appear only when enabled; the changed executable makes at least one when they
        // are.
        EXPECT_EQ(deltas > 0, c.deltas);
        auto rebuilt = testsupport::ReadTree(game);
        QzVersionRepairInfo list;
        ASSERT_TRUE(list.InputVerRepairInfoVersion(game + "/GameInfo.ini"));
        // After the patch GameInfo.ini in the game names 1.0.1.
        EXPECT_EQ(list.GetVersion(), "1.0.1");
        rebuilt.erase("GameInfo.ini");
        EXPECT_EQ(rebuilt, testsupport::ReadTree(m_dir / "v2"));
        // The repair area holds the full 1.0.1 tree, and the launcher area holds version 2.0 with
        // its GameInfo.ini.
        EXPECT_EQ(ReadFile(m_dir / "www/VELDMOR/GameVersion/version"), "1.0.1");
        EXPECT_EQ(ReadFile(m_dir / "www/VELDMOR/GameVersion/Game_1.0.1/client/data/new.bin"),
                  ReadFile(m_dir / "v2/client/data/new.bin"));
        EXPECT_EQ(ReadFile(m_dir / "www/VELDMOR/LauncherVersion/version"), "2.0");
        EXPECT_TRUE(fs::exists(m_dir / "www/VELDMOR/LauncherVersion/Launcher_2.0/GameInfo.ini"));
        // No publish.tmp may be left behind once publishing succeeds.
        EXPECT_FALSE(fs::exists(m_dir / "www/VELDMOR/publish.tmp"));
        EXPECT_FALSE(lines.empty());
    }
}

TEST_F(PublishRoundTrip, TheInstallPageCanBeAnOlderVersionThatThePatchesBringUp) {
    PublishRequest request = Request();
    // The install page is built from 1.0.0 although 1.0.1 is the newest version.
    request.installVersion = "1.0.0";
    std::string error;
    ASSERT_TRUE(PublishTree(request, nullptr, &error)) << error;
    const std::string game = m_dir / "game";
    Install(game);  // the install page of 1.0.0, while the repair area has 1.0.1
    EXPECT_EQ(ReadFile(m_dir / "www/VELDMOR/GameVersion/version"), "1.0.1");
    EXPECT_FALSE(fs::exists(m_dir / "www/VELDMOR/InstallVersion/InstallPage_1.0.1"));
    int deltas = 0;
    ApplyPatch(game, "1.0.0", "1.0.1", deltas);
    auto rebuilt = testsupport::ReadTree(game);
    rebuilt.erase("GameInfo.ini");
    EXPECT_EQ(rebuilt, testsupport::ReadTree(m_dir / "v2"));

    request.installVersion = "0.9";
    // A version not among the sources makes publishing fail, with that version named in the error.
    EXPECT_FALSE(PublishTree(request, nullptr, &error));
    EXPECT_NE(error.find("0.9"), std::string::npos) << error;
}

TEST(PublishPatch, APatchOfDeletesOnlyHasAnEmptyPackageThatExtracts) {
    TempDir dir;
    WriteFileMakingDirs(dir / "a.txt", "kept");
    WriteFileMakingDirs(dir / "b.txt", "deleted");
    // Each entry holds the list path, the source file, its MD5 and its byte size: "kept" is 4
    // bytes, "deleted" 7.
    const std::vector<TreeFile> before = {{"a.txt", dir / "a.txt", Md5(dir / "a.txt"), 4},
                                          {"b.txt", dir / "b.txt", Md5(dir / "b.txt"), 7}};
    const std::vector<TreeFile> after = {before[0]};
    PatchStats stats;
    std::string error;
    // Dropping b.txt and keeping a.txt unchanged gives one delete and nothing to transfer, yet one
    // package is still written.
    ASSERT_TRUE(PublishPatch(dir / "AutoPatch", "1", before, "2", after, PatchOptions{}, &stats, &error)) << error;
    EXPECT_EQ(stats.deletes, 1);
    EXPECT_EQ(stats.packages, 1);
    QzPatchInfo info;
    ASSERT_EQ(info.InputPatchInfoFile(dir / "AutoPatch/AutoPatch_1_2/patchinfo_1_2.ini"), 0);
    ASSERT_EQ(info.GetPackageInfoVec().size(), 1u);
    const PatchPackageInfo package = info.GetPackageInfoVec()[0];
    ASSERT_EQ(package.m_vecFiles.size(), 1u);
    EXPECT_EQ(package.m_vecFiles[0].m_strFilePath, "b.txt");
    EXPECT_EQ(package.m_vecFiles[0].m_nType, PFT_DELETE);
    // The package with no members must still be a zip that extracts.
    EXPECT_TRUE(QzPackageUnpacker::UnzipPackage(dir / ("AutoPatch/AutoPatch_1_2/" + package.m_strName), dir / "out"));
}

// Member names in the archives use "/" between their parts, as the ZIP format asks.
TEST(PublishPackages, MemberNamesUseSlashes) {
    TempDir dir;
    WriteFileMakingDirs(dir / "src/f", "data");
    std::vector<WrittenPackage> packages;
    // The member's list name uses backslashes; the 1 MiB package limit keeps everything in one
    // package.
    ASSERT_TRUE(WritePackages(dir.Path(), "p", {{"client\\data\\f.bin", dir / "src/f", ZipMethod::Store}}, 1 << 20,
                              packages));
    ASSERT_EQ(packages.size(), 1u);
    int error = 0;
    zip_t* archive = zip_open((dir / packages[0].name).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 1);
    // ZIP_FL_ENC_RAW reads the name bytes as stored, with no encoding conversion.
    EXPECT_STREQ(zip_get_name(archive, 0, ZIP_FL_ENC_RAW), "client/data/f.bin");
    // zip_discard closes the read-only archive without writing anything.
    zip_discard(archive);
}

TEST(PublishHistory, ListsEveryPatchInOrder) {
    // Sections are numbered from 0 in list order, with CRLF line ends and VersionNow in the header
    // section.
    EXPECT_EQ(FormatPatchHistory({{"1.0", "1.1"}, {"1.1", "1.2"}}, "1.2"),
              "[PatchHistory]\r\nPatchNum=2\r\nVersionNow=1.2\r\n"
              "[Patch_0]\r\nVersionFrom=1.0\r\nVersionTo=1.1\r\n"
              "[Patch_1]\r\nVersionFrom=1.1\r\nVersionTo=1.2\r\n");
}

TEST(PublishCommand, HelpSaysWhatItBuildsAndBadArgumentsFail) {
    const std::string tool = testsupport::BinDir() + "/dav-publish";
    // popen runs the tool through the shell; the --help output is read to its end before pclose.
    FILE* pipe = ::popen((tool + " --help").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // pclose gives the wait status, 0 only when the tool exited with 0.
    EXPECT_EQ(::pclose(pipe), 0);
    for (const char* part : {"GameVersion", "InstallVersion", "AutoPatch.ini", "LauncherVersion", "--lzma-level",
                             "--chunk-kib", "--envelope", "--install"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // An unknown option and an output path under a missing directory must both give a nonzero
    // status; stderr is discarded.
    EXPECT_NE(std::system((tool + " --bogus 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " --out /nonexistent/x 2>/dev/null").c_str()), 0);
}

// Lists carry code page 936; a name on disk that 936 cannot hold could never be fetched
// under its own name, so it is refused with one line naming it.
TEST_F(PublishRoundTrip, ANameCodePage936CannotHoldIsRefusedNamingIt) {
    // A Korean file name in the launcher tree, which code page 936 cannot hold.
    Write("launcher/설정.txt", "settings");
    std::string error;
    EXPECT_FALSE(PublishTree(Request(), nullptr, &error));
    EXPECT_EQ(error, "a list path cannot be written in code page 936: 설정.txt");
    std::vector<VersionListEntry> entries;
    // ScanTree refuses the same tree on its own.
    EXPECT_FALSE(ScanTree(m_dir / "launcher", {}, entries, &error));
}

}  // namespace
