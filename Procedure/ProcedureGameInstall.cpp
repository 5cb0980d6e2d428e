#include "Procedure/ProcedureGameInstall.h"

#include "app/Settings.h"
#include "platform/Profile.h"

namespace {

// Settings values are read into a buffer of this many characters.
constexpr size_t kSettingBuffer = 260;

}  // namespace

void ProcedureGameInstall::Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                                platform::ManualResetEvent* stopEvent, ProcedureHost& host) {
    InitBase(dialogWindow, stopEvent, host);
    std::string base1 = platform::GetProfileString("install", "installUrl", "", kSettingBuffer, settingsPath);
    if (base1.empty()) base1 = DefaultBaseUrl();
    SetUrl(base1);
    const std::string fallback = FallbackBase();
    SetSecondUrl(fallback);
    SetThirdUrl(fallback);
    m_strVersionLocal = "temp_game_install\\version";
    m_strWorkDir = "temp_game_install";
}

ProcedureBase::ServerBase ProcedureGameInstall::MakeBase(const std::string& base) {
    return {base + "\\InstallVersion\\version", base + "\\InstallVersion\\InstallPage_"};
}
