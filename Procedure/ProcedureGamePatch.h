#pragma once
// Brings the installed game client from its version to the newest one by a chain of
// incremental patches. Reads the installed version from "..\GameInfo.ini", fetches the patch
// history "AutoPatch.ini", follows it from the installed version record by record, and for
// each patch fetches its description and packages (each verified by MD5, kept in the patch's
// directory under "temp_patch" until the patch is applied) and hands them to the applier.
//
// The history (INI text):
//   [PatchHistory] PatchNum=<N>  VersionNow=<newest version>
//   [Patch_<i>]    VersionFrom=<version>  VersionTo=<version>     for i = 0 .. N-1
// A section missing either version is skipped; of two sections with the same VersionFrom the
// later one counts. Every record is used at most once, so a cycle ends the chain.

#include "Procedure/ProcedureBase.h"
#include "common/ResultCodes.h"  // the results of Run

#include <array>
#include <map>
#include <string>
#include <vector>

// One patch of the history.
struct AutoPatchRecord {
    std::string strVerFrom;
    std::string strVerTo;
    std::array<std::string, 3> dirs;  // the patch's directory address under each base
};

class ProcedureGamePatch : public ProcedureBase {
public:
    ProcedureKind GetType() override { return PROCEDURE_GAME_PATCH; }
    void Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
              platform::ManualResetEvent* stopEvent, ProcedureHost& host) override;
    int Run() override;
    void SetUrl(std::string base) override { SetBase(0, base); }
    virtual void SetSecondUrl(std::string base) { SetBase(1, base); }
    virtual void SetThirdUrl(std::string base) { SetBase(2, base); }

private:
    void SetBase(size_t index, const std::string& base);
    // Reads the installed version into m_strLocalVersion; false (logged) when there is none.
    bool ParseVersionNow();
    // Fetches the history from base 1, else 2, else 3.
    bool DownloadHistory();
    // Reads the history and builds the chain from the installed version.
    bool ParseAllPatchList();
    // Fetches and applies one patch; 0 when applied, else the result that ends Run.
    int ApplyPatch(const AutoPatchRecord& record);

    std::vector<AutoPatchRecord> m_vecChain;
    std::map<std::string, AutoPatchRecord> m_mapHistory;
    std::string m_strLocalVersion;
    std::string m_strNowVersion;
    std::array<ServerBase, 3> m_bases;  // the history's address and the patch directory prefix
    std::string m_strHistoryLocal;
    std::string m_strWorkDir;
    std::string m_strClientDir;
};
