#include "Procedure/LeftoverWork.h"

#include "common/LogUnit.h"
#include "common/FileDir.h"
#include "common/LayoutNames.h"
#include "platform/Files.h"

#include <string>
#include <vector>

namespace {

// Deletes the entries of dir: its subdirectories, and with files its files too.
void EmptyDirectory(const std::string& dir, bool files) {
    std::vector<platform::DirEntry> entries;
    if (!platform::ListDirectory(dir, entries)) return;
    for (const platform::DirEntry& entry : entries) {
        const std::string path = dir + "\\" + entry.name;
        // The clean-up runs within the game patch; what stays is tried again next time.
        if (entry.isDirectory) {
            if (!DeleteDir(path)) LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "leftover DeleteDir error  Path =%s", path.c_str());
        } else if (files && !platform::RemoveFile(path)) {
            LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "leftover DeleteFile error  Path =%s", path.c_str());
        }
    }
}

}  // namespace

void RemoveLeftoverWork() {
    EmptyDirectory(PATCH_WORK_DIR, false);
    EmptyDirectory(INSTALL_WORK_DIR, false);
    EmptyDirectory(DOWNLOAD_TEMP_DIR, true);
    // A fetched file whose run ended after putting it in place but before deleting it.
    EmptyDirectory(GAME_REPAIR_DOWNLOAD_DIR, true);
    EmptyDirectory(LAUNCHER_DOWNLOAD_DIR, true);
    const std::string applierWork = QZ_WORK_DIR;
    if (FileExists(applierWork) && !DeleteDir(applierWork.substr(0, applierWork.size() - 1))) {
        LOG_PROCEDURE_GAME_PATCH.Fail(__LINE__, "leftover DeleteDir error  Path =%s", applierWork.c_str());
    }
}
