/*
 * Reads the launcher's settings through the platform profile functions, and reads the two
 * command-line switches. ReadSetting asks for the value with an empty fallback and then
 * substitutes the key's default itself, with the built-in base address standing in for a null
 * default.
 */
#include "common/Settings.h"

#include "common/BuiltInValues.h"
#include "platform/ProcessInfo.h"
#include "platform/Profile.h"

namespace {
// Values are read into a buffer of 260 characters, so a value keeps at most 259.
constexpr size_t kValueBuffer = 260;
}  // namespace

const SettingKey SETTING_UPDATE_URL = {"update", "updateUrl", nullptr};
const SettingKey SETTING_REPAIRE_URL = {"repaire", "repaireUrl", nullptr};
const SettingKey SETTING_INSTALL_URL = {"install", "installUrl", nullptr};
const SettingKey SETTING_GAME_URL = {"game", "gameUrl", ""};
const SettingKey SETTING_LAUNCHER_URL = {"launcher", "launcherUrl", nullptr};
const SettingKey SETTING_BI_URL = {"bi", "biUrl", DAV_BI_BASE_URL};
const SettingKey SETTING_DEBUG = {"debug", "debug", "0"};

const char* DefaultBaseUrl() { return DAV_DEFAULT_BASE_URL; }
const char* DefaultBiBaseUrl() { return DAV_BI_BASE_URL; }

std::string ReadSetting(const SettingKey& key, const std::string& settingsPath) {
    // SETTING_GAME_URL has an empty default, so an absent gameUrl gives an empty string rather
    // than the base address.
    const std::string fallback = key.defaultValue != nullptr ? key.defaultValue : DefaultBaseUrl();
    // An empty value counts as absent, so the default applies to it too.
    std::string value = platform::ReadProfileString(key.section, key.key, "", kValueBuffer, settingsPath);
    return value.empty() ? fallback : value;
}

int ReadDebugSetting() {
    // This always reads the launcher's own file; ReadSetting's choice of another file has no
    // counterpart here.
    return platform::ReadProfileInt(SETTING_DEBUG.section, SETTING_DEBUG.key, 0, SETTINGS_FILE);
}

StartupSwitches ReadSwitches(const std::string& commandLine) {
    StartupSwitches switches;
    // This is a plain substring test, so "-repaired", or a program path containing "-runbin", also
    // sets a switch.
    switches.runCopy = commandLine.find(SWITCH_RUN_COPY) != std::string::npos;
    switches.repair = commandLine.find(SWITCH_REPAIR) != std::string::npos;
    return switches;
}

StartupSwitches ReadProcessSwitches() { return ReadSwitches(platform::ProgramCommandLine()); }
