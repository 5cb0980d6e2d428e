/*
 * Each setter replaces a whole base with both addresses MakeBase derives, so a base's version file
 * and page prefix always change together. The inherited Run reads m_bases, which Init fills
 * through these setters before any run.
 */
#pragma once
// The install of the game client: bases under "\InstallVersion", work files under
// "temp_game_install".

#include "Procedure/ProcedureInstall.h"

class ProcedureGameInstall : public ProcedureInstall {
public:
    ProcedureKind GetType() override { return PROCEDURE_GAME_INSTALL; }
    void Init(platform::WindowHandle dialogWindow, const std::string& settingsPath,
              platform::ManualResetEvent* stopEvent, ProcedureHost& host) override;
    void SetUrl(std::string base) override { m_bases[0] = MakeBase(base); }
    virtual void SetSecondUrl(std::string base) { m_bases[1] = MakeBase(base); }
    virtual void SetThirdUrl(std::string base) { m_bases[2] = MakeBase(base); }

private:
    static ServerBase MakeBase(const std::string& base);
};
