#pragma once
// The launcher's settings file ".\launcher.ini": server base addresses per kind of work,
// the debug switch, and the analytics base. Every read goes to the file afresh; an absent
// key, an empty value or a missing file gives the key's default. Values keep at most
// 259 characters.

#include <string>

inline constexpr const char* SETTINGS_FILE = ".\\launcher.ini";

// One key of the settings file and its default.
struct SettingKey {
    const char* section;
    const char* key;
    const char* defaultValue;  // nullptr: the built-in default base address
};

extern const SettingKey SETTING_UPDATE_URL;    // "update"/"updateUrl"
extern const SettingKey SETTING_REPAIRE_URL;   // "repaire"/"repaireUrl"
extern const SettingKey SETTING_INSTALL_URL;   // "install"/"installUrl"
extern const SettingKey SETTING_GAME_URL;      // "game"/"gameUrl" (default empty)
extern const SettingKey SETTING_LAUNCHER_URL;  // "launcher"/"launcherUrl"
extern const SettingKey SETTING_BI_URL;        // "bi"/"biUrl" (default: built-in analytics base)
extern const SettingKey SETTING_DEBUG;         // "debug"/"debug", an integer (ReadDebugSetting)

// The key's value in the settings file (the launcher's own unless another is named), or its
// default when the key is absent or empty.
std::string ReadSetting(const SettingKey& key, const std::string& settingsPath = SETTINGS_FILE);
// "debug"/"debug" as an integer (0 when absent or not a number).
int ReadDebugSetting();

// ---- The command line ----
// Exactly two switches exist. A switch counts when its text occurs anywhere in the command
// line (case-sensitive plain substring, program path included).
inline constexpr const char* SWITCH_RUN_COPY = "-runbin";
inline constexpr const char* SWITCH_REPAIR = "-repaire";

struct StartupSwitches {
    bool runCopy = false;  // this process is the working copy
    bool repair = false;   // the user asked for a repair of the game client
};

StartupSwitches ReadSwitches(const std::string& commandLine);
// The switches of this process's own command line.
StartupSwitches ReadProcessSwitches();

// Built-in values (set at configure time).
const char* DefaultBaseUrl();   // the update server base, path "/VELDMOR"
const char* DefaultBiBaseUrl(); // the analytics service base
