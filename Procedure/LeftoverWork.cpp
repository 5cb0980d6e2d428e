#include "Procedure/LeftoverWork.h"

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
        if (entry.isDirectory) {
            DeleteDir(path);
        } else if (files) {
            platform::DeleteFile(path);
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
    if (FileExists(applierWork)) DeleteDir(applierWork.substr(0, applierWork.size() - 1));
}
