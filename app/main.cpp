// The launcher's process entry.

#include "Procedure/ProcedureManager.h"
#include "app/CDAVureruvoApp.h"
#include "app/ReleaseKey.h"
#include "platform/ProcessInfo.h"

// Stores the command line for the platform layer, then hands the release key to the procedure
// manager before the app object is built and initialized.
int main(int argc, char** argv) {
    platform::SetCommandLine(argc, argv);
    ProcedureManager::Instance().SetReleaseKey(EmbeddedReleaseKey());
    CDAVureruvoApp theApp;
    theApp.InitInstance();
    return theApp.ExitCode();
}
