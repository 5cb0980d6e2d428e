// The device identifier in the real registry: stored once under the game's key of the
// current user as the binary UTF-8 bytes of the text, read back on every later call, and
// made afresh when the value is gone.

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "platform/Text.h"
#include "telemetry/DeviceIdentity.h"
#include "telemetry/TelemetryConstants.h"

namespace {

std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// The stored value's type and bytes; false when it is missing.
bool StoredValue(DWORD& type, std::string& bytes) {
    const std::wstring key = Wide(BI_GAME_KEY), name = Wide(BI_DEVICE_ID_VALUE);
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    bytes.assign(size, '\0');
    return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY, &type, bytes.data(), &size) ==
           ERROR_SUCCESS;
}

void DeleteStoredValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, Wide(BI_GAME_KEY).c_str(), Wide(BI_DEVICE_ID_VALUE).c_str()); }

TEST(WindowsIdentityTest, TheIdentifierIsStoredOnceAsBinaryAndMadeAgainWhenGone) {
    DeleteStoredValue();
    const std::u16string first = GetDeviceId();
    ASSERT_TRUE(first.size() == 85 || first.size() == 45) << first.size();
    EXPECT_EQ(first.substr(0, 8), std::u16string(u"UNITYPC\u0002"));
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(StoredValue(type, bytes));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(bytes, platform::Utf16ToUtf8(first));
    EXPECT_EQ(GetDeviceId(), first);

    DeleteStoredValue();
    const std::u16string second = GetDeviceId();
    EXPECT_NE(second, first);  // a fresh GUID
    EXPECT_EQ(second.substr(0, 49), first.substr(0, 49)) << "the same machine, the same fingerprint";
    DeleteStoredValue();
}

}  // namespace
