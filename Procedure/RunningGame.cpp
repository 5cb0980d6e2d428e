/*
 * Closes a running game only with the user's consent; true tells the caller the client's files may
 * now be changed.
 */
#include "Procedure/RunningGame.h"

#include "common/LayoutNames.h"
#include "common/ResultCodes.h"
#include "common/UiTexts.h"

#include <cerrno>

bool CloseRunningGame(ProcedureHost& host, const LogUnit& log) {
    std::optional<platform::Process> game = host.FindProcessByName(GAME_PROCESS_NAME);
    if (!game) return true;
    // Any answer other than OK keeps the game running.
    if (host.ShowMessageBox(TEXT_ASK_CLOSE_GAME, TEXT_CAPTION_NOTICE) != IDOK) return false;
    if (!game->Terminate(0)) {
        log.Fail(__LINE__, "TerminateProcess Error,  errorcode =%d  ", errno);
        return false;
    }
    return true;
}
