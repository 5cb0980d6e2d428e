// The runtime check against the real registry: an uninstall entry as a 32-bit installer
// writes it (below WOW6432Node in the machine's 64-bit view) proves the runtime only under a
// subkey in braces with the proof text in its display name.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "ui/GameStart.h"

namespace {

const wchar_t* const kUninstall = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class WindowsRuntimeCheckTest : public ::testing::Test {
protected:
    void Add(const std::wstring& subkey, const std::wstring& displayName) {
        const std::wstring path = kUninstall + subkey;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(displayName.c_str()),
                       DWORD((displayName.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        m_added.push_back(path);
    }
    void TearDown() override {
        for (const std::wstring& path : m_added) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
    }
    std::vector<std::wstring> m_added;
};

TEST_F(WindowsRuntimeCheckTest, OnlyAnEntryInBracesWithTheProofTextCounts) {
    const std::wstring proof = L"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.40664";
    // Whatever the prefix holds already decides nothing here: the test's own entries come and go.
    const bool before = IsRuntimeInstalled();
    Add(L"DAVureruvoTest-NoBraces", proof);
    Add(L"{DAVureruvoTest-OtherName}", L"Microsoft Visual C++ 2015 Redistributable (x64)");
    EXPECT_EQ(IsRuntimeInstalled(), before);
    Add(L"{DAVureruvoTest-Runtime}", proof);
    EXPECT_TRUE(IsRuntimeInstalled());
}

}  // namespace
