#pragma once
// Installs the game client from packages when none is installed: fetches the version file
// naming the install version v, that version's install description "intallinfo_<v>.ini" and
// every package it lists (each verified by MD5, kept in the page directory
// "temp_game_install\InstallPage_<v>" until the install succeeded, so that a later run finds
// them again), then has the applier unpack the packages into the game root. The concrete
// install gives the server addresses.

#include "Procedure/ProcedureBase.h"

#include <array>
#include <string>

// Results of Run.
inline constexpr int INSTALL_STOPPED = 0;
inline constexpr int INSTALL_DONE = 1;
inline constexpr int INSTALL_FAIL_DOWN_VERSION = 2;
inline constexpr int INSTALL_FAIL_READ_VERSION = 3;
inline constexpr int INSTALL_FAIL_CREATE_DIR = 4;
inline constexpr int INSTALL_FAIL_DOWN_INI = 5;
inline constexpr int INSTALL_FAIL_GET_FILESIZE = 6;   // a package line unreadable in the size pass
inline constexpr int INSTALL_FAIL_ANALYSE_INFO = 7;   // ... in the package pass
inline constexpr int INSTALL_FAIL_DOWN_PACKAGE = 8;
inline constexpr int INSTALL_FAIL_UNZIP_PACKAGE = 9;

class ProcedureInstall : public ProcedureBase {
public:
    int Run() override;

protected:
    // Base k's version file address and install page prefix (to which the version is added).
    std::array<ServerBase, 3> m_bases;
    std::string m_strVersionLocal;  // the fetched version file
    std::string m_strWorkDir;
};
