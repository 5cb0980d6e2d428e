#pragma once
// The names of the update server's file tree and of the launcher's local files and work
// directories, shared by the launcher and the publisher. Server addresses are built by
// appending these pieces to a base address; the pieces are joined with backslashes, which
// the download step turns into slashes. Local paths are relative to the launcher's own
// directory.

#include <string>

// ---- The launcher's directory ----
inline constexpr const char* LAUNCHER_EXE_NAME = "DAVureruvo.exe";
inline constexpr const char* WORKING_COPY_NAME = "VXLaunch.bin";
inline constexpr const char* LOG_FILE_NAME = "Launch.log";
inline constexpr const char* LOG_BACKUP_FILE_NAME = "Launch.log.bak";
// The game client's executable, looked for before a repair or a patch.
inline constexpr const char* GAME_PROCESS_NAME = "Morvane.exe";
// The game's own key under the current user's root in the registry.
inline constexpr const char* GAME_REGISTRY_KEY = "SOFTWARE\\tallowind\\Morvane";

// ---- Version file lists ----
// The version file list of a tree: beside the installed files, and in every version
// directory of the server.
inline constexpr const char* VERSION_LIST_FILE_NAME = "GameInfo.ini";
// The game client's directory (the launcher's parent) and its installed list.
inline constexpr const char* CLIENT_ROOT = "..\\";
inline constexpr const char* CLIENT_VERSION_LIST = "..\\GameInfo.ini";
// The launcher's own directory as the root of its self-update.
inline constexpr const char* LAUNCHER_ROOT = ".\\";
// The working copy of a wrapped list, made in the user's private working directory.
inline constexpr const char* UNCYPT_WORK_NAME = "GameInfo.ini.UnCypt";

// ---- Server areas (under a base address) ----
// The text file naming an area's newest version, in every area but the patch history.
inline constexpr const char* SERVER_VERSION_FILE_NAME = "version";

inline constexpr const char* GAME_AREA = "GameVersion";             // the repair
inline constexpr const char* GAME_VERSION_PREFIX = "Game_";         // + version
inline constexpr const char* LAUNCHER_AREA = "LauncherVersion";     // the self-update
inline constexpr const char* LAUNCHER_VERSION_PREFIX = "Launcher_"; // + version
inline constexpr const char* INSTALL_AREA = "InstallVersion";       // the install
inline constexpr const char* INSTALL_PAGE_PREFIX = "InstallPage_";  // + version
inline constexpr const char* PATCH_AREA = "AutoPatch";              // the game patch
inline constexpr const char* PATCH_HISTORY_FILE_NAME = "AutoPatch.ini";
inline constexpr const char* PATCH_DIR_PREFIX = "AutoPatch_";       // + old + "_" + new

// The area addresses that procedures append to a base: "\<area>\version" and
// "\<area>\<prefix>".
inline constexpr const char* GAME_VERSION_FILE = "\\GameVersion\\version";
inline constexpr const char* GAME_VERSION_DIR = "\\GameVersion\\Game_";
inline constexpr const char* LAUNCHER_VERSION_FILE = "\\LauncherVersion\\version";
inline constexpr const char* LAUNCHER_VERSION_DIR = "\\LauncherVersion\\Launcher_";
inline constexpr const char* INSTALL_VERSION_FILE = "\\InstallVersion\\version";
inline constexpr const char* INSTALL_PAGE_DIR = "\\InstallVersion\\InstallPage_";
inline constexpr const char* PATCH_HISTORY_FILE = "\\AutoPatch\\AutoPatch.ini";
inline constexpr const char* PATCH_DIR = "\\AutoPatch\\AutoPatch_";

// Descriptions: "patchinfo_<old>_<new>.ini" in a patch directory, "intallinfo_<v>.ini" in
// an install page.
inline constexpr const char* PATCH_INFO_NAME_FORMAT = "patchinfo_%s_%s.ini";
inline constexpr const char* INSTALL_INFO_NAME_FORMAT = "intallinfo_%s.ini";
// The description names of a patch from oldVersion to newVersion and of an install version.
std::string PatchInfoName(const std::string& oldVersion, const std::string& newVersion);
std::string InstallInfoName(const std::string& version);

// ---- Work directories (below the launcher's directory) ----
// Where the downloader keeps its temporary files; created before every download.
inline constexpr const char* DOWNLOAD_TEMP_DIR = "temp_d";
// The repair's work files.
inline constexpr const char* GAME_REPAIR_WORK_DIR = "temp_game";
inline constexpr const char* GAME_REPAIR_VERSION_LOCAL = "temp_game\\version";
inline constexpr const char* GAME_REPAIR_LIST_LOCAL = "temp_game\\GameInfo.ini";
inline constexpr const char* GAME_REPAIR_DOWNLOAD_DIR = "temp_game\\game";
// The self-update's work files.
inline constexpr const char* LAUNCHER_WORK_DIR = "temp_launcher";
inline constexpr const char* LAUNCHER_VERSION_LOCAL = "temp_launcher\\version";
inline constexpr const char* LAUNCHER_LIST_LOCAL = "temp_launcher\\GameInfo.ini";
inline constexpr const char* LAUNCHER_DOWNLOAD_DIR = "temp_launcher\\launcher";
// The game patch's work files.
inline constexpr const char* PATCH_WORK_DIR = "temp_patch";
inline constexpr const char* PATCH_HISTORY_LOCAL = "temp_patch\\AutoPatch.ini";
// The game install's work files.
inline constexpr const char* INSTALL_WORK_DIR = "temp_game_install";
inline constexpr const char* INSTALL_VERSION_LOCAL = "temp_game_install\\version";
// The patch applier's work directory and the directory packages are extracted into.
inline constexpr const char* QZ_WORK_DIR = "TempUpdata\\";
inline constexpr const char* QZ_UNZIP_SUBDIR = "Unzip\\";
inline constexpr const char* QZ_UNZIP_DIR = "TempUpdata\\Unzip\\";
