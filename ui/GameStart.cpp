/*
 * Checks the registry for an installed runtime, runs the runtime's installer, and starts the game
 * from its configured command line, in that line's folder.
 */
#include "ui/GameStart.h"

#include "common/Log.h"
#include "common/FileDir.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "ui/WorkTexts.h"

#include <cerrno>
#include <vector>

// Only subkeys whose names begin with '{' are read. A display name of string type is used as it
// is, and any other value is converted from its bytes. The first name containing the proof text
// answers true; if the key can't be opened or listed, the answer is false.
bool IsRuntimeInstalled() {
    platform::RegistryKey uninstall;
    if (!uninstall.Open(platform::RegistryHive::LocalMachine, RUNTIME_UNINSTALL_KEY)) return false;
    std::vector<std::string> names;
    if (!uninstall.ListSubkeys(names)) return false;
    for (const std::string& name : names) {
        if (name.empty() || name[0] != '{') continue;
        platform::RegistryKey entry;
        if (!entry.Open(platform::RegistryHive::LocalMachine, std::string(RUNTIME_UNINSTALL_KEY) + name)) continue;
        platform::RegistryValue value;
        if (!entry.ReadValue(RUNTIME_DISPLAY_NAME_VALUE, value, RUNTIME_DISPLAY_NAME_BYTES)) continue;
        std::u16string displayName =
            value.type == platform::RegistryValueType::String ? value.text : platform::AnsiToUtf16(value.bytes);
        if (displayName.find(RUNTIME_PROOF_TEXT) != std::u16string::npos) return true;
    }
    return false;
}

bool RunRuntimeInstaller(uint32_t waitMs) {
    // A missing installer is not handed to the shell as a document: nothing runs.
    if (!FileExists(RUNTIME_INSTALLER)) return false;
    platform::Process installer;
    if (!platform::ShellOpen(RUNTIME_INSTALLER, &installer)) return false;
    installer.Wait(waitMs);
    return true;
}

std::string GameCommandLine() { return std::string(GAME_COMMAND_LINE) + " "; }

std::string GameWorkingDirectory() {
    std::string path = GAME_COMMAND_LINE;
    // Without a backslash, rfind gives npos and the whole line becomes the folder.
    return path.substr(0, path.rfind('\\'));
}

bool StartGameProcess(int& errorCode) {
    const std::string commandLine = GameCommandLine();
    const std::string workDir = GameWorkingDirectory();
    WriteLog(LOG_GAME_START_FORMAT, workDir.c_str(), commandLine.c_str());
    platform::Process game;
    if (platform::StartProcess(commandLine, workDir, game)) {
        errorCode = 0;
        return true;
    }
    // On failure, the code reported is errno.
    errorCode = errno;
    return false;
}
