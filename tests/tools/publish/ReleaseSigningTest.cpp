// Signed releases from the publisher to the launcher's check: keys, the signed files of a
// tree, the sequence that grows with every signing, the command line, and the verdict of
// the launcher's check for each way a signature can be wrong.

#include "download/ReleaseSignature.h"
#include "download/ReleaseVerifier.h"
#include "tests/support/TempDir.h"
#include "tools/publish/lib/ReleaseSigner.h"
#include "tools/publish/lib/TreePublisher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;

namespace {

// Signing time passed as "now" to every signing and check below, so each expiry is this value plus
// the default lifetime in days.
constexpr int64_t kSignedAt = 1800000000;  // 2027-01-15
constexpr int64_t kDay = 24 * 3600;
// A year of 365 days with no leap day; it is used only to move a clock well away from the signing
// time or the expiry.
constexpr int64_t kYear = 365 * kDay;

// Decodes the hex text on the first line of the public key file, the text before its first
// newline, into raw key bytes. A parse failure is recorded as a test failure, but whatever is in
// bytes is still returned.
std::string PublicKey(const std::string& keyDir) {
    std::string bytes;
    std::string text = ReadFile(keyDir + "/" + RELEASE_PUBLIC_KEY_FILE);
    text.resize(text.find('\n'));
    EXPECT_TRUE(ParseReleaseHex(text, bytes));
    return bytes;
}

// A published tree of two game versions and a launcher, and a key pair beside it.
class SignedTree : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileMakingDirs(m_dir / "v1/client/Morvane.exe", "one");
        WriteFileMakingDirs(m_dir / "v2/client/Morvane.exe", "two");
        WriteFileMakingDirs(m_dir / "launcher/DAVureruvo.exe", "launcher");
        PublishRequest request;
        request.outDir = m_dir / "www";
        request.game = {{"1.0_a", m_dir / "v1"}, {"1.1", m_dir / "v2"}};
        request.launcher = VersionSource{"3", m_dir / "launcher"};
        std::string error;
        ASSERT_TRUE(PublishTree(request, nullptr, &error)) << error;
        ASSERT_TRUE(GenerateReleaseKeys(m_dir / "keys", &error)) << error;
    }

    // The private key and the output tree are fixed here. Tests change outDir to sign a copied
    // tree and pass now to move the signing clock.
    SignRequest Sign(int64_t now = kSignedAt) const {
        SignRequest request;
        request.outDir = m_dir / "www";
        request.keyPath = m_dir / "keys/release.key";
        request.now = now;
        return request;
    }

    // Holds the three source directories, the published www tree and the keys directory, all under
    // one temporary directory.
    TempDir m_dir;
};

TEST_F(SignedTree, KeygenWritesAPrivateKeyOnlyItsOwnerReadsAndNeverReplacesIt) {
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "keys/release.key").c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, so only the permission bits are compared with
    // owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(PublicKey(m_dir / "keys").size(), RELEASE_KEY_BYTES);
    const std::string key = ReadFile(m_dir / "keys/release.key");
    std::string error;
    // A second key generation into the same directory must fail, name the rule in its message, and
    // leave the private key byte for byte as it was.
    EXPECT_FALSE(GenerateReleaseKeys(m_dir / "keys", &error));
    EXPECT_NE(error.find("never replaced"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(m_dir / "keys/release.key"), key);
}

TEST_F(SignedTree, EveryMetadataFileIsSignedAndNothingElse) {
    const std::vector<std::string> expected = {
        "AutoPatch/AutoPatch.ini",
        "AutoPatch/AutoPatch_1.0_a_1.1/patchinfo_1.0_a_1.1.ini",
        "GameVersion/Game_1.1/GameInfo.ini",
        "GameVersion/version",
        "InstallVersion/InstallPage_1.1/intallinfo_1.1.ini",
        "InstallVersion/version",
        "LauncherVersion/Launcher_3/GameInfo.ini",
        "LauncherVersion/version",
    };
    // The comparison is of vectors, so the metadata files must come back in exactly this order,
    // and the executables of the tree must not appear.
    EXPECT_EQ(ReleaseMetadataFiles(m_dir / "www"), expected);
    std::string error;
    ASSERT_TRUE(SignReleaseTree(Sign(), nullptr, &error)) << error;
    size_t signatures = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "www")) {
        if (entry.path().extension() == RELEASE_SIGNATURE_SUFFIX) ++signatures;
    }
    EXPECT_EQ(signatures, expected.size());
    for (const std::string& file : expected) {
        // Each file is checked against its own tree-relative path with highest seen sequence 0 and
        // the clock at the signing time, the case that must pass.
        const ReleaseCheck check = CheckRelease(PublicKey(m_dir / "keys"), m_dir / ("www/" + file),
                                                ReadFile(m_dir / ("www/" + file + ".sig")), file, 0, kSignedAt);
        EXPECT_EQ(check.verdict, ReleaseVerdict::Accepted) << file;
        EXPECT_EQ(check.signature.expires, kSignedAt + RELEASE_DEFAULT_LIFETIME_DAYS * kDay);
    }
}

TEST_F(SignedTree, EverySigningTakesTheNextSequenceEvenForAnotherTree) {
    std::string error;
    // The first signing ever made with this key gets sequence 1.
    ASSERT_TRUE(SignReleaseTree(Sign(), nullptr, &error)) << error;
    const auto sequence = [&](const std::string& out) {
        ReleaseSignature s;
        EXPECT_TRUE(ParseReleaseSignature(ReadFile(out + "/GameVersion/version.sig"), s));
        return s.sequence;
    };
    EXPECT_EQ(sequence(m_dir / "www"), 1u);
    // The copy keeps the signatures of www, so the copied tree starts at sequence 1 too.
    fs::copy(m_dir / "www", m_dir / "other", fs::copy_options::recursive);
    SignRequest other = Sign();
    other.outDir = m_dir / "other";
    // Signing the copy gives 2 and re-signing www then gives 3. The counter follows the key, the
    // release.seq file beside it, not the tree being signed.
    ASSERT_TRUE(SignReleaseTree(other, nullptr, &error)) << error;
    ASSERT_TRUE(SignReleaseTree(Sign(), nullptr, &error)) << error;
    EXPECT_EQ(sequence(m_dir / "other"), 2u);
    EXPECT_EQ(sequence(m_dir / "www"), 3u);

    // With an unreadable counter, signing must fail rather than pick a number, and the signature
    // of www must stay at sequence 3.
    WriteFile(m_dir / "keys/release.seq", "garbage\n");
    EXPECT_FALSE(SignReleaseTree(Sign(), nullptr, &error));
    EXPECT_EQ(sequence(m_dir / "www"), 3u);
}

// The launcher's verdict on LauncherVersion/version of a tree signed at kSignedAt with
// sequence 1, after a change made by an attacker (or a clock) described by each case.
TEST_F(SignedTree, TheCheckRefusesEveryWrongSignatureAndSaysWhich) {
    std::string error;
    // A second key pair, used only by the case that verifies with the wrong key.
    ASSERT_TRUE(GenerateReleaseKeys(m_dir / "other-keys", &error)) << error;
    ASSERT_TRUE(SignReleaseTree(Sign(), nullptr, &error)) << error;
    const std::string file = m_dir / "www/LauncherVersion/version";
    const std::string content = ReadFile(file);
    const std::string signature = ReadFile(file + ".sig");
    // The same expiry the signer wrote, plus the default lifetime after the signing time; the
    // clock cases are placed relative to it.
    const int64_t expires = kSignedAt + RELEASE_DEFAULT_LIFETIME_DAYS * kDay;

    // change edits copies of the file content and of the signature text. path is the path claimed
    // to the check, highest the highest sequence already seen, now the clock, and otherKey
    // verifies with the second key pair.
    struct Case {
        const char* name;
        std::function<void(std::string& content, std::string& sig)> change;
        const char* path;
        uint64_t highest;
        int64_t now;
        bool otherKey;
        ReleaseVerdict verdict;
    };
    const auto none = [](std::string&, std::string&) {};
    // A backslash path and a highest sequence equal to the signature's are both accepted. Only a
    // higher seen sequence is Rollback. An expiry just or a year past is Expired, but three years
    // past counts as a wrong clock and is accepted with that verdict. The "sequence 1" and
    // "expires 1" edits keep the text parseable, so they must fail as BadSignature, while
    // truncation, emptiness, a CR before the first LF or 2000 extra lines are Malformed.
    const Case cases[] = {
        {"honest", none, "LauncherVersion/version", 0, kSignedAt, false, ReleaseVerdict::Accepted},
        {"the same release again", none, "\\LauncherVersion\\version", 1, kSignedAt, false, ReleaseVerdict::Accepted},
        {"a clock years behind", none, "LauncherVersion/version", 0, kSignedAt - 5 * kYear, false,
         ReleaseVerdict::Accepted},
        {"rollback", none, "LauncherVersion/version", 2, kSignedAt, false, ReleaseVerdict::Rollback},
        {"expired (freeze)", none, "LauncherVersion/version", 0, expires + 1, false, ReleaseVerdict::Expired},
        {"expired almost a year", none, "LauncherVersion/version", 0, expires + kYear, false,
         ReleaseVerdict::Expired},
        {"a clock years ahead", none, "LauncherVersion/version", 0, expires + 3 * kYear, false,
         ReleaseVerdict::AcceptedClockImplausible},
        {"moved to another path", none, "GameVersion/version", 0, kSignedAt, false, ReleaseVerdict::OtherPath},
        {"another key", none, "LauncherVersion/version", 0, kSignedAt, true, ReleaseVerdict::BadSignature},
        {"a changed byte", [](std::string& c, std::string&) { c[0] = char(c[0] ^ 1); }, "LauncherVersion/version",
         0, kSignedAt, false, ReleaseVerdict::BadSignature},
        {"a byte appended", [](std::string& c, std::string&) { c += ' '; }, "LauncherVersion/version", 0, kSignedAt,
         false, ReleaseVerdict::BadSignature},
        {"a raised sequence", [](std::string&, std::string& s) { s.replace(s.find("sequence 1"), 10, "sequence 9"); },
         "LauncherVersion/version", 0, kSignedAt, false, ReleaseVerdict::BadSignature},
        {"a later expiry", [](std::string&, std::string& s) { s.replace(s.find("expires 1"), 9, "expires 2"); },
         "LauncherVersion/version", 0, kSignedAt, false, ReleaseVerdict::BadSignature},
        {"truncated", [](std::string&, std::string& s) { s.resize(s.size() - 20); }, "LauncherVersion/version", 0,
         kSignedAt, false, ReleaseVerdict::Malformed},
        {"empty", [](std::string&, std::string& s) { s.clear(); }, "LauncherVersion/version", 0, kSignedAt, false,
         ReleaseVerdict::Malformed},
        {"CR LF lines", [](std::string&, std::string& s) { s.insert(s.find('\n'), "\r"); },
         "LauncherVersion/version", 0, kSignedAt, false, ReleaseVerdict::Malformed},
        {"too long", [](std::string&, std::string& s) { s += std::string(2000, '\n'); }, "LauncherVersion/version",
         0, kSignedAt, false, ReleaseVerdict::Malformed},
    };
    // Every case starts from the untouched content and signature, and rewrites the file, so an
    // edited byte lasts only for its own case.
    for (const Case& c : cases) {
        std::string changedContent = content;
        std::string changedSignature = signature;
        c.change(changedContent, changedSignature);
        WriteFile(file, changedContent);
        // The file read is always LauncherVersion/version; only the claimed path varies, which is
        // how the other-path case is made.
        const ReleaseCheck check = CheckRelease(PublicKey(m_dir / (c.otherKey ? "other-keys" : "keys")), file,
                                                changedSignature, c.path, c.highest, c.now);
        EXPECT_EQ(check.verdict, c.verdict) << c.name << ": " << ReleaseVerdictText(check.verdict);
    }
    // A file that cannot be read gives Unreadable, even when paired with the valid signature.
    EXPECT_EQ(CheckRelease(PublicKey(m_dir / "keys"), m_dir / "www/missing", signature, "LauncherVersion/version", 0,
                           kSignedAt)
                  .verdict,
              ReleaseVerdict::Unreadable);
}

// Runs the built dav-publish through the shell: key generation, publishing with signing, and
// re-signing. The test is skipped when the environment does not say where the binaries are.
TEST(PublishCommand, KeygenSignAndResign) {
    const char* bin = std::getenv("DAV_BIN_DIR");
    if (bin == nullptr) GTEST_SKIP() << "DAV_BIN_DIR not set";
    const std::string tool = std::string(bin) + "/dav-publish";
    TempDir dir;
    WriteFileMakingDirs(dir / "v1/client/Morvane.exe", "one");
    // std::system returns the shell's status, so 0 here means the tool exited successfully; all
    // its output is discarded.
    const std::string quiet = " > /dev/null 2>&1";
    ASSERT_EQ(std::system((tool + " --keygen " + (dir / "keys") + quiet).c_str()), 0);
    ASSERT_EQ(std::system((tool + " --out " + (dir / "www") + " --game 1.0=" + (dir / "v1") + " --sign " +
                           (dir / "keys/release.key") + quiet).c_str()),
              0);
    // Kept so the re-signing can be shown to leave the signed file's content untouched.
    const std::string version = ReadFile(dir / "www/GameVersion/version");
    ASSERT_EQ(std::system((tool + " --resign --out " + (dir / "www") + " --expire-days 7 --sign " +
                           (dir / "keys/release.key") + quiet).c_str()),
              0);
    ReleaseSignature s;
    ASSERT_TRUE(ParseReleaseSignature(ReadFile(dir / "www/GameVersion/version.sig"), s));
    // Publishing signed with sequence 1, so the re-signing must take 2.
    EXPECT_EQ(s.sequence, 2u);
    EXPECT_EQ(ReadFile(dir / "www/GameVersion/version"), version);
    // Re-signing without a key must fail, and so must a key generation into the existing keys
    // directory.
    EXPECT_NE(std::system((tool + " --resign --out " + (dir / "www") + quiet).c_str()), 0);
    EXPECT_NE(std::system((tool + " --keygen " + (dir / "keys") + quiet).c_str()), 0);
}

}  // namespace
