// The real registry: values written through the platform layer are the system's own string
// and binary values, keys are created and listed, and the machine's keys are read in the
// 32-bit view, where 32-bit installers register.

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "platform/Registry.h"

namespace {

// A key of the current user's below SOFTWARE, deleted with its subkeys at the end.
class WindowsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = "SOFTWARE\\DAVureruvoTest\\" + std::to_string(GetCurrentProcessId());
        m_wide = std::wstring(m_path.begin(), m_path.end());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, m_wide.c_str()); }
    std::string m_path;
    std::wstring m_wide;
};

TEST_F(WindowsRegistryTest, ValuesAreTheSystemsStringAndBinaryValues) {
    platform::RegistryKey key;
    EXPECT_FALSE(key.Open(platform::RegistryHive::CurrentUser, m_path));
    ASSERT_TRUE(key.Create(platform::RegistryHive::CurrentUser, m_path));
    ASSERT_TRUE(key.WriteString("deviceid", u"UNITYPC\u0002\uAC8C\uC784"));
    ASSERT_TRUE(key.WriteBinary("raw", std::string("a\0b", 3)));

    wchar_t text[64] = {};
    DWORD size = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, m_wide.c_str(), L"deviceid", RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(text), L"UNITYPC\u0002\uAC8C\uC784");
    DWORD type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, m_wide.c_str(), L"raw", RRF_RT_ANY, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));

    platform::RegistryKey again;
    ASSERT_TRUE(again.Open(platform::RegistryHive::CurrentUser, "\\" + m_path + "\\"));
    platform::RegistryValue value;
    ASSERT_TRUE(again.ReadValue("DEVICEID", value));  // names without regard to case
    EXPECT_EQ(value.type, platform::RegistryValueType::String);
    EXPECT_EQ(value.text, u"UNITYPC\u0002\uAC8C\uC784");
    ASSERT_TRUE(again.ReadValue("raw", value));
    EXPECT_EQ(value.type, platform::RegistryValueType::Binary);
    EXPECT_EQ(value.bytes, std::string("a\0b", 3));
    EXPECT_FALSE(again.ReadValue("raw", value, 2));  // larger than allowed
    EXPECT_FALSE(again.ReadValue("missing", value));
    EXPECT_FALSE(again.WriteString("a\\b", u"x"));
}

TEST_F(WindowsRegistryTest, SubkeysAreListedInFoldedOrder) {
    platform::RegistryKey key;
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        ASSERT_TRUE(key.Create(platform::RegistryHive::CurrentUser, m_path + "\\" + name));
    }
    ASSERT_TRUE(key.Open(platform::RegistryHive::CurrentUser, m_path));
    std::vector<std::string> names;
    ASSERT_TRUE(key.ListSubkeys(names));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_FALSE(key.Open(platform::RegistryHive::CurrentUser, m_path + "\\..\\x"));
}

TEST(WindowsRegistryViewTest, MachineKeysAreReadInThe32BitView) {
    // Written where a 32-bit installer writes, read back through the platform layer.
    const wchar_t* path = L"SOFTWARE\\DAVureruvoViewTest";
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &created,
                        nullptr) != ERROR_SUCCESS) {
        GTEST_SKIP() << "the machine's keys cannot be written here";
    }
    RegSetValueExW(created, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x86"), 8);
    RegCloseKey(created);
    platform::RegistryKey key;
    platform::RegistryValue value;
    EXPECT_TRUE(key.Open(platform::RegistryHive::LocalMachine, "SOFTWARE\\DAVureruvoViewTest"));
    EXPECT_TRUE(key.ReadValue("DisplayName", value));
    EXPECT_EQ(value.text, u"x86");
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, 0);
}

}  // namespace
