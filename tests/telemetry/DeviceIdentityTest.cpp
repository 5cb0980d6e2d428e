/*
 * Tests how the device identifier is made and kept. A FakeHardware supplies a MAC address, a UUID,
 * disk serials from identify data and from published text, and a GUID, and counts the queries made
 * of it. The registry location variable points into a temporary directory. The identifier is
 * "UNITYPC", the SHA-1 fingerprint and the GUID text joined by \x02. The tests check each part,
 * the fallbacks for missing parts, reading a stored value without hardware queries, replacing bad
 * stored values, and agreement on one value between processes started at once.
 */
#include "telemetry/DeviceIdentity.h"

#include "platform/HardwareInfo.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/telemetry/FakeHardware.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryValue;
using platform::RegistryValueType;

// The separator between the three parts of an identifier.
const std::u16string kSep(1, u'\x02');
// The text the fixture's GUID gives: lower-case hex in 8-4-4-4-12 groups.
const std::string kGuidText = "12345678-9abc-def0-1122-334455667788";
// SHA-1 of "02-FC-00-00-00-01" followed by "S123".
const std::string kFullFingerprint = "9fa3f87738f3e513e964d4476c538f5a4d987ecd";

class DeviceIdentityTest : public ::testing::Test {
protected:
    // Every test starts with a MAC, one published serial and a fixed GUID, so the identifier made
    // is known exactly.
    DeviceIdentityTest() {
        m_fake.SetMac({0x02, 0xfc, 0x00, 0x00, 0x00, 0x01});
        // The trailing newline is trimmed, so the fingerprint input ends in "S123".
        m_fake.published = {"S123\n"};
        m_fake.SetGuid(0x12345678, 0x9abc, 0xdef0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    }

    RegistryKey GameKey() {
        RegistryKey key;
        EXPECT_TRUE(key.Create(RegistryHive::CurrentUser, "SOFTWARE\\tallowind\\Morvane"));
        return key;
    }

    testsupport::TempDir m_dir;
    // Declared after m_dir so its path exists; each test's registry starts as a directory not yet
    // made.
    testsupport::ScopedEnv m_env{"DAVURERUVO_REGISTRY", (m_dir / "registry").c_str()};
    FakeHardware m_fake;
};

TEST_F(DeviceIdentityTest, MakesTheIdentifierFromFingerprintAndGuid) {
    EXPECT_EQ(GetHardwareFingerprint(), kFullFingerprint);
    std::u16string id = MakeDeviceId();
    EXPECT_EQ(id, u"UNITYPC" + kSep + u"9fa3f87738f3e513e964d4476c538f5a4d987ecd" + kSep +
                      u"12345678-9abc-def0-1122-334455667788");
    // 85 = 7 + 1 + 40 + 1 + 36: prefix, separator, hex digest, separator, GUID text.
    EXPECT_EQ(id.size(), 85u);
}

TEST_F(DeviceIdentityTest, EveryMissingPartLeavesItsPlaceEmpty) {
    m_fake.hasMac = false;
    m_fake.hasUuid = false;
    m_fake.published.clear();
    // No MAC, no UUID and no serial leave no input, so the fingerprint is empty rather than the
    // hash of nothing.
    EXPECT_EQ(GetHardwareFingerprint(), "");
    std::u16string id = MakeDeviceId();
    EXPECT_EQ(id, u"UNITYPC" + kSep + kSep + u"12345678-9abc-def0-1122-334455667788");
    // 45 = 7 + 1 + 0 + 1 + 36: the fingerprint's place is empty but both separators remain.
    EXPECT_EQ(id.size(), 45u);

    m_fake.hasGuid = false;
    // Without a GUID the third part is empty too; the separators still remain.
    EXPECT_EQ(MakeDeviceId(), u"UNITYPC" + kSep + kSep);
}

TEST_F(DeviceIdentityTest, MacTextFallsBackToTheTimeUuidNode) {
    EXPECT_EQ(GetMacText(), "02-FC-00-00-00-01");
    m_fake.hasMac = false;
    // With no MAC, bytes 10 to 15 of the UUID give the address: byte 10 0xab and byte 15 0x0c, the
    // rest zero, become "AB-00-00-00-00-0C", upper-case hex with dashes.
    m_fake.uuid[10] = 0xab;
    m_fake.uuid[15] = 0x0c;
    EXPECT_EQ(GetMacText(), "AB-00-00-00-00-0C");
    m_fake.hasUuid = false;
    // With neither source the text is empty.
    EXPECT_EQ(GetMacText(), "");
}

TEST_F(DeviceIdentityTest, DiskSerialComesFromTheFirstDiskThatReportsOne) {
    struct Case {
        std::vector<std::string> identifySerials;  // 20-character serial fields
        std::vector<std::string> published;
        std::string expected;
    } cases[] = {
        {{std::string("  WD-ABC123 ") + std::string(8, '\0')}, {"P1"}, "WD-ABC123"},
        {{"-XYZ-"}, {}, "XYZ"},
        {{"WD ABC 123"}, {}, "WDABC123"},  // blanks inside are dropped too
        {{"    ", "--", "2ND"}, {"P1"}, "2ND"},
        {{"    "}, {"  -P-1 -\n", "P2"}, "P-1"},
        {{}, {"", "--", "SER 2"}, "SER 2"},
        {{"  "}, {"--"}, ""},
    };
    // All identify-data serials are tried in order before any published one; each is trimmed of
    // blanks, dashes, NULs and newlines at its ends, blanks inside are dropped only from identify
    // data ("SER 2" keeps its blank), and the first non-empty result wins, e.g. "  -P-1 -\n" gives
    // "P-1".
    for (const Case& c : cases) {
        // identify is cleared for each case; published is replaced whole on the next line.
        m_fake.identify.clear();
        for (const std::string& s : c.identifySerials) m_fake.identify.push_back(IdentifyData(s));
        m_fake.published = c.published;
        EXPECT_EQ(GetDiskSerialText(), c.expected) << c.expected;
    }
}

TEST_F(DeviceIdentityTest, FingerprintOfASerialAlone) {
    m_fake.hasMac = false;
    m_fake.hasUuid = false;
    // Only a serial: the fingerprint hashes the trimmed serial alone, with no MAC part.
    m_fake.identify = {IdentifyData("  WD-ABC123 ")};
    // SHA-1 of "WD-ABC123", lower case.
    EXPECT_EQ(GetHardwareFingerprint(), "952ad833c7743631f96c4ca4e17207cde50dfca2");
}

TEST_F(DeviceIdentityTest, StoredBinaryIdentifierIsReturnedWithoutHardwareQueries) {
    // Stored as bytes; the expected text widens each byte to one UTF-16 unit, which holds because
    // it is ASCII.
    const std::string stored = "UNITYPC\x02" + std::string(40, 'a') + "\x02" + kGuidText;
    RegistryKey key = GameKey();
    ASSERT_TRUE(key.WriteBinary("deviceid_h1602965840", stored));
    // Reset so that any hardware query GetDeviceId makes shows as a nonzero count.
    m_fake.calls = 0;
    EXPECT_EQ(GetDeviceId(), std::u16string(stored.begin(), stored.end()));
    EXPECT_EQ(m_fake.calls, 0);
    // Bytes after a NUL are not part of the text.
    ASSERT_TRUE(key.WriteBinary("deviceid_h1602965840", std::string("ID\0junk", 7)));
    EXPECT_EQ(GetDeviceId(), u"ID");
}

TEST_F(DeviceIdentityTest, StoredStringIdentifierIsReturnedAndNotRewritten) {
    RegistryKey key = GameKey();
    ASSERT_TRUE(key.WriteString("deviceid_h1602965840", u"legacy-id"));
    // A string value is returned as it stands and left a string: no binary copy is written beside
    // it.
    EXPECT_EQ(GetDeviceId(), u"legacy-id");
    RegistryValue value;
    ASSERT_TRUE(key.ReadValue("deviceid_h1602965840", value));
    EXPECT_EQ(value.type, RegistryValueType::String);
    EXPECT_EQ(value.text, u"legacy-id");
    EXPECT_FALSE(fs::exists(key.Directory() + "/deviceid_h1602965840.bin"));
}

TEST_F(DeviceIdentityTest, EmptyMissingOrOversizedValueIsReplacedByANewIdentifier) {
    const std::u16string made = u"UNITYPC" + kSep + u"9fa3f87738f3e513e964d4476c538f5a4d987ecd" +
                                kSep + u"12345678-9abc-def0-1122-334455667788";
    struct Case {
        const char* name;
        bool key;  // whether the game's key exists at all
        bool binary;
        std::string stored;
    } cases[] = {
        {"no key", false, true, ""},
        {"empty binary", true, true, ""},
        {"binary of NULs", true, true, std::string(4, '\0')},
        {"empty string", true, false, ""},
        {"binary over 256 bytes", true, true, std::string(257, 'x')},
        {"string over 256 bytes as UTF-16", true, false, std::string(128, 'x')},
    };
    // Each case removes the whole registry first, then writes the bad value if the case has the
    // key; every case must end with the made identifier returned and stored as binary.
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(m_dir / "registry", ec);
        if (c.key) {
            RegistryKey key = GameKey();
            if (c.binary)
                ASSERT_TRUE(key.WriteBinary("deviceid_h1602965840", c.stored));
            else
                ASSERT_TRUE(key.WriteString("deviceid_h1602965840",
                                            std::u16string(c.stored.begin(), c.stored.end())));
        }
        EXPECT_EQ(GetDeviceId(), made) << c.name;
        RegistryValue value;
        ASSERT_TRUE(GameKey().ReadValue("deviceid_h1602965840", value)) << c.name;
        EXPECT_EQ(value.type, RegistryValueType::Binary) << c.name;
        // The stored bytes are the identifier's text one byte per unit, ASCII here.
        EXPECT_EQ(value.bytes, std::string(made.begin(), made.end())) << c.name;
        // Once stored, the same identifier comes back without being made again.
        m_fake.calls = 0;
        EXPECT_EQ(GetDeviceId(), made) << c.name;
        EXPECT_EQ(m_fake.calls, 0) << c.name;
    }
}

TEST_F(DeviceIdentityTest, UnwritableRegistryStillGivesAnIdentifier) {
    // The variable names a plain file, so no registry directory can be made under it.
    testsupport::ScopedEnv noRoot("DAVURERUVO_REGISTRY", (m_dir / "file").c_str());
    testsupport::WriteFile(m_dir / "file", "not a directory");
    std::u16string first = GetDeviceId();
    // The identifier is still made in full, 85 units, from the fake hardware.
    EXPECT_EQ(first.size(), 85u);
}

// Runs on the machine's real hardware, so only the shape is checked: the fingerprint is absent or
// 40 lower-case hex digits.
TEST(DeviceIdentityRealHardwareTest, GivesAWellFormedIdentifier) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv env("DAVURERUVO_REGISTRY", (dir / "registry").c_str());
    std::string fingerprint = GetHardwareFingerprint();
    EXPECT_TRUE(fingerprint.empty() || std::regex_match(fingerprint, std::regex("[0-9a-f]{40}")))
        << fingerprint;
    std::u16string id = GetDeviceId();
    std::string narrow(id.begin(), id.end());
    EXPECT_TRUE(std::regex_match(
        narrow, std::regex("UNITYPC\x02([0-9a-f]{40})?\x02[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                           "[0-9a-f]{4}-[0-9a-f]{12}")))
        << narrow;
    // The second call gives back the stored value, the same text.
    EXPECT_EQ(GetDeviceId(), id);
}

}  // namespace

namespace {

// Launchers of several game roots of one user, started at once on a machine without an
// identifier yet, each make one: they end with the same one, the one stored.
TEST(DeviceIdentityRaceTest, LaunchersMakingTheIdentifierAtOnceEndWithOne) {
    testsupport::TempDir registry;
    testsupport::ScopedEnv env("DAVURERUVO_REGISTRY", registry.Path().c_str());
    constexpr int kLaunchers = 6;
    // No child writes to this pipe, so each child's read returns 0 only once every write end is
    // closed, which releases them together.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < kLaunchers; ++i) {
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char start = 0;
            // A read returning a byte instead would mean the start signal went wrong, and the
            // child then exits 1.
            const bool started = read(go[0], &start, 1) == 0;  // all begin when the pipe closes
            const std::string id = platform::Utf16ToUtf8(GetDeviceId());
            // _exit skips the child's copy of exit handlers and test teardown; the status is 0
            // only if the start signal came and the whole identifier was written.
            _exit(started && write(result[1], id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1);
        }
        // Closed before the next fork, so later children never hold this write end, and the read
        // below ends when this child exits.
        close(result[1]);
        children.emplace_back(pid, result[0]);
    }
    close(go[0]);
    // The parent's closing of the last write end releases all children at once.
    close(go[1]);
    std::set<std::string> ids;
    for (const auto& [pid, fd] : children) {
        std::string id;
        char buffer[256];
        // Reads until the child's end closes, gathering the whole identifier.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) id.append(buffer, static_cast<size_t>(n));
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
        ids.insert(id);
    }
    // Every child must report the same identifier, and a later call in the parent returns it from
    // the store.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_FALSE(ids.begin()->empty());
    EXPECT_EQ(platform::Utf16ToUtf8(GetDeviceId()), *ids.begin());
}

}  // namespace
