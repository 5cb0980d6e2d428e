// Targets for the INI texts: the exact INI reader, the profile reader over the settings
// file and the patch history, the envelope, the version file list and the descriptions;
// and the release signature files beside them.

#include <algorithm>
#include <functional>
#include <string>

#include "common/Settings.h"
#include "download/ReleaseVerifier.h"
#include "patch/Envelope.h"
#include "patch/IniDocument.h"
#include "patch/QzPatchInfo.h"
#include "patch/QzVersionRepairInfo.h"
#include "platform/Profile.h"
#include "tests/fuzz/FuzzSandbox.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {

namespace {

// Names the readers look up, in the case the files use and in another one.
const char* const kSections[] = {"", "Version", "FileList", "version", "PatchVersion", "Packages",
                                 "Package0", "update", "debug", "PatchHistory", "Patch_0"};
const char* const kKeys[] = {"Version", "FileCount", "File0", "File1", "VersionOld", "PackageNum",
                             "Package0", "updateUrl", "debug", "PatchNum", "VersionFrom", ""};

// Writes the input as the file name in the sandbox, hands its path to read, then empties
// the sandbox.
int ReadAsFile(const char* name, const uint8_t* data, size_t size,
               const std::function<void(const std::string&)>& read) {
    read(WriteInput(name, data, size));
    ClearSandbox();
    return 0;
}

}  // namespace

int FuzzIniDocument(const uint8_t* data, size_t size) {
    const std::string path = WriteInput("input.ini", data, size);
    IniDocument doc;
    doc.LoadFile(path);
    std::string value;
    std::string comment;
    int number = 0;
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            doc.ReadString(section, key, value, comment);
            doc.ReadInt(section, key, number);
        }
    }
    ClearSandbox();
    return 0;
}

int FuzzProfile(const uint8_t* data, size_t size) {
    // The launcher's settings file, read by name the way the dialog and the procedures do.
    WriteInput("launcher.ini", data, size);
    const std::string path = SETTINGS_FILE;
    for (const SettingKey* key : {&SETTING_UPDATE_URL, &SETTING_REPAIRE_URL, &SETTING_INSTALL_URL,
                                  &SETTING_GAME_URL, &SETTING_LAUNCHER_URL, &SETTING_BI_URL}) {
        ReadSetting(*key);
    }
    ReadDebugSetting();
    // The rest of the reader's contract: cut values, defaults, integers, other cases.
    for (size_t buffer : {size_t{0}, size_t{1}, size_t{8}}) {
        platform::ReadProfileString("UPDATE", "UpdateURL", "default ", buffer, path);
    }
    platform::ReadProfileInt("Debug", "DEBUG", 7, path);
    const platform::ProfileFile file(path);
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            file.GetString(section, key, "", 260);
            file.GetInt(section, key, 0);
        }
    }
    ClearSandbox();
    return 0;
}

int FuzzPatchHistory(const uint8_t* data, size_t size) {
    // The patch history as the patch procedure reads it: the count, the newest version and
    // the version pair of each "Patch_<i>" section. No file can hold more sections than it
    // has lines, so the walk stops there whatever the count says.
    const std::string path = WriteInput("AutoPatch.ini", data, size);
    const platform::ProfileFile file(path);
    const int count = file.GetInt("PatchHistory", "PatchNum", 0);
    file.GetString("PatchHistory", "VersionNow", "", 260);
    const size_t lines = static_cast<size_t>(std::count(data, data + size, '\n')) + 1;
    for (size_t i = 0; i < std::min(static_cast<size_t>(std::max(count, 0)), lines); ++i) {
        const std::string section = "Patch_" + std::to_string(i);
        file.GetString(section, "VersionFrom", "", 260);
        file.GetString(section, "VersionTo", "", 260);
    }
    ClearSandbox();
    return 0;
}

int FuzzEnvelope(const uint8_t* data, size_t size) {
    return ReadAsFile("enveloped.ini", data, size, [&](const std::string& path) {
        SpecialFileKey key;
        MakeCryptKey(key);
        if (size >= SPECIAL_FILE_HEAD_SIZE) CheckSpecialFileHead(data, key, nullptr);
        DecryptSpecialFile(key, path);
    });
}

int FuzzVersionList(const uint8_t* data, size_t size) {
    return ReadAsFile("GameInfo.ini", data, size, [](const std::string& path) {
        QzVersionRepairInfo().InputVerRepairInfoFile(path);
        QzVersionRepairInfo().InputVerRepairInfoVersion(path);
    });
}

int FuzzPatchDescription(const uint8_t* data, size_t size) {
    return ReadAsFile("patchinfo_1.0_1.1.ini", data, size,
                      [](const std::string& path) { QzPatchInfo().InputPatchInfoFile(path); });
}

int FuzzInstallDescription(const uint8_t* data, size_t size) {
    return ReadAsFile("intallinfo_1.0.ini", data, size,
                      [](const std::string& path) { QzPatchInfo().InputInstallInfoFile(path); });
}

int FuzzReleaseSignature(const uint8_t* data, size_t size) {
    // The launcher's check of a signature file against a version file it fetched; without
    // the key's bytes the check runs every step up to the signature itself.
    const std::string file = WriteInput("version", reinterpret_cast<const uint8_t*>("2.0"), 3);
    CheckRelease({}, file, std::string_view(reinterpret_cast<const char*>(data), size), "LauncherVersion/version", 1,
                 0);
    ClearSandbox();
    return 0;
}

}  // namespace fuzz
