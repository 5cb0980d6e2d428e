#pragma once
// The application object: runs the whole start-up of the launcher process.

#include "app/StartupSequence.h"

class CDAVureruvoDlg;

class CDAVureruvoApp {
public:
    // A user start (no "-runbin") rotates the log, replaces and starts the working copy and
    // returns; the working copy, or an executable under another name, runs the main dialog
    // modally and returns when it closes. Always false: no message loop follows, the
    // process ends.
    bool InitInstance();

    const StartupSwitches& Switches() const { return m_switches; }
    // The process's exit status: 0, or EXIT_DIRECTORY_NOT_WRITABLE.
    int ExitCode() const { return m_nExitCode; }

    // The launcher's directory cannot be written.
    static constexpr int EXIT_DIRECTORY_NOT_WRITABLE = 1;

private:
    int m_nExitCode = 0;
    StartupSwitches m_switches;
    CDAVureruvoDlg* m_pMainWnd = nullptr;
};
