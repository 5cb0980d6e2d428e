#pragma once
// Starting the game client, and the runtime library it needs.

#include <cstdint>
#include <string>

// The uninstall entries searched for the runtime, in the machine's hive.
inline constexpr const char* RUNTIME_UNINSTALL_KEY = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* RUNTIME_DISPLAY_NAME_VALUE = "DisplayName";
inline constexpr size_t RUNTIME_DISPLAY_NAME_BYTES = 1024;
inline constexpr const char16_t* RUNTIME_PROOF_TEXT = u"Microsoft Visual C++ 2013 Redistributable (x64)";
// The runtime's installer beside the launcher (its longest wait is in the timings).
inline constexpr const char* RUNTIME_INSTALLER = "vcredist.exe";
// The game and its fixed arguments; it runs in the directory its path names.
inline constexpr const char* GAME_COMMAND_LINE = "..\\client\\Morvane.exe -screen-width 1280 -screen-height 720 -screen-fullscreen 0";

// True when an uninstall entry whose subkey name begins with "{" has a display name that
// contains the proof text (case-sensitive). False when the key cannot be opened.
bool IsRuntimeInstalled();

// Runs the installer (when it exists) and waits for it at most waitMs; its exit code is
// not used. False when it could not be started.
bool RunRuntimeInstaller(uint32_t waitMs);

// The game's command line (the fixed one and one blank) and its working directory (the
// fixed command line up to its last backslash).
std::string GameCommandLine();
std::string GameWorkingDirectory();

// Starts the game in its directory, writing the start line to the log. True when it was
// started; otherwise errorCode holds the system's error code (2: the file is missing).
bool StartGameProcess(int& errorCode);
