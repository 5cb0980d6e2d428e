#pragma once
// Installs the game client from packages when none is installed: fetches the version file
// naming the install version v, that version's install description "intallinfo_<v>.ini" and
// every package it lists (each verified by MD5, kept in the page directory
// "temp_game_install\InstallPage_<v>" until the install succeeded, so that a later run finds
// them again), then has the applier unpack the packages into the game root. The concrete
// install gives the server addresses.

#include "Procedure/ProcedureBase.h"
#include "common/ResultCodes.h"  // the results of Run

#include <array>
#include <string>

class ProcedureInstall : public ProcedureBase {
public:
    int Run() override;

protected:
    // Base k's version file address and install page prefix (to which the version is added).
    std::array<ServerBase, 3> m_bases;
    std::string m_strVersionLocal;  // the fetched version file
    std::string m_strWorkDir;
};
