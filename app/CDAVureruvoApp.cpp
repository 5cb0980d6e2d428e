#include "app/CDAVureruvoApp.h"

#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "ui/CDAVureruvoDlg.h"

bool CDAVureruvoApp::InitInstance() {
    // Every path of the launcher is relative to its own directory, wherever it was started
    // from: enter it before anything else, and never leave it.
    platform::EnterExecutableDirectory();
    // A directory that cannot be written leaves no working copy, update or log: the player
    // is told which one, and the process ends with a failure status.
    if (!CheckLauncherDirectory(LauncherDirectory())) {
        m_nExitCode = EXIT_DIRECTORY_NOT_WRITABLE;
        return false;
    }
    m_switches = ReadProcessSwitches();
    // Written before the rotation, so in a user start the banner ends the previous log.
    WriteStartBanner(m_switches);

    if (!m_switches.runCopy) {
        const StartupTimings timings = GetTimings().startup;
        RotateLog();
        std::string exePath = platform::ExecutablePath();
        if (IsLauncherExecutable(exePath)) {
            if (ReplaceWorkingCopy(LauncherCopySource(exePath), timings)) StartWorkingCopy(m_switches.repair);
            return false;  // a user start never shows a window
        }
        platform::Sleep(timings.otherNameWaitMs);
    }

    CDAVureruvoDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog's end has stopped and waited for a procedure still at work (its work
    // services shut the procedure manager down), so nothing it uses is torn down under it.
    m_pMainWnd = nullptr;
    return false;
}
