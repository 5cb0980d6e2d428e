#pragma once
// The running-game check made before a repair or a patch changes the client's files: when
// the game runs, the user is asked whether to close it, and it is terminated.

#include "Procedure/ProcedureHost.h"
#include "common/LogUnit.h"

// True when no game runs or it was closed; false when the user keeps it, or when it cannot
// be terminated (a failure line of log's unit).
bool CloseRunningGame(ProcedureHost& host, const LogUnit& log);
