#pragma once
// Brings a directory tree into line with the latest version file list on the server:
// fetches the latest version text and that version's list, deletes files that left the
// list, checks every listed file by size and CRC-32, fetches each one that differs,
// verifies it by MD5, puts it in place, and finally installs the new list beside the tree.
// The game repair and the launcher's self-update are this algorithm with other settings.

#include "Procedure/ProcedureBase.h"
#include "common/Settings.h"
#include "common/ResultCodes.h"  // the results of Run
#include "patch/QzVersionRepairInfo.h"
#include "platform/DirectorySync.h"

#include <array>
#include <string>

class RepairCheckAhead;

class ProcedureRepair : public ProcedureBase {
public:
    int Run() override;
    // When set, only entries whose flag is non-zero are checked.
    virtual void SetMarkedOnly(bool markedOnly) { m_bMarkedOnly = markedOnly; }

protected:
    // The words that make a base's two addresses from the base text.
    struct AddressWords {
        const char* versionFile;      // e.g. "\GameVersion\version"
        const char* directoryPrefix;  // e.g. "\GameVersion\Game_"
    };
    // The settings of one concrete repair.
    struct Configuration {
        AddressWords words;
        const SettingKey& base1;  // the settings key of base 1, with its default
        const char* localVersionFile;
        const char* localList;
        const char* downloadDirectory;
        const char* localRoot;
    };

    // Stores the window and the event, reads base 1, sets the fallback bases and the paths.
    void InitRepair(platform::WindowHandle dialogWindow, const std::string& settingsPath,
                    platform::ManualResetEvent* stopEvent, ProcedureHost& host, const Configuration& config);
    // Sets base index (0 to 2) from a base text.
    void SetBase(size_t index, const std::string& base);

    // Reads the new list and the installed one, reports both versions, notes the files that
    // left the list (deleting at once only those in the way of a new entry) and takes the
    // sorted new entries as the file list.
    bool CompareGameInfo(const std::string& listPath);
    // Deletes the files that left the list, reporting the share done before each.
    void DeleteGoneFiles();

private:
    // Result of checking entry `position` (0-based) of the file list, whose size-and-CRC
    // check `checks` runs ahead: 0 to go on, else the result that ends Run.
    int CheckEntry(RepairCheckAhead& checks, uint64_t position);
    // Deletes root + path, clearing its read-only attribute first; failures are ignored.
    void DeleteLocal(const std::string& path);

    AddressWords m_words{};
    std::string m_strVersion;
    std::array<ServerBase, 3> m_bases;
    std::string m_strVersionLocal;
    std::string m_strListLocal;
    std::string m_strDownloadDir;
    std::string m_strLocalRoot;
    int m_nReplacedCount = 0;
    bool m_bMarkedOnly = false;
    RepairFileInfoVec m_vecFileList;
    RepairFileInfoVec m_vecGone;  // installed entries the new list no longer names
    // The directories whose entries this run replaced or deleted, flushed before the list.
    platform::DirectorySyncSet m_dirsChanged;
};
