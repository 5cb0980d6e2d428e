#include "Procedure/ProcedureBase.h"

#include "common/Settings.h"

// Every procedure shown gives bases 2 and 3 this same text, so a failure on base 2 is tried once
// more on an identical address.
std::string ProcedureBase::FallbackBase() {
    return std::string(DefaultBaseUrl()) + "/" + FALLBACK_BASE_SEGMENT;
}

void ProcedureBase::InitBase(platform::WindowHandle dialogWindow, platform::ManualResetEvent* stopEvent,
                             ProcedureHost& host) {
    m_hDialogWnd = dialogWindow;
    m_pStopEvent = stopEvent;
    m_pHost = &host;
}

platform::LResult ProcedureBase::SendToDialog(uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
    // Without a dialog window the message is dropped and 0 comes back, so callers need not test
    // the window themselves.
    if (!m_hDialogWnd) return 0;
    return platform::SendToWindow(m_hDialogWnd, message, wParam, lParam);
}

platform::LResult ProcedureBase::SendAlways(uint32_t message, platform::WParam wParam,
                                            platform::LParam lParam) {
    return platform::SendToWindow(m_hDialogWnd, message, wParam, lParam);
}

bool ProcedureBase::IsStopSignalled() const {
    // A null stop event counts as never set.
    return m_pStopEvent != nullptr && m_pStopEvent->IsSet();
}

bool ProcedureBase::FetchFromBases(const std::array<ServerBase, 3>& bases,
                                   const std::function<std::string(const ServerBase&)>& address,
                                   const std::string& localPath, int64_t expectedBytes) {
    // address(base) builds each URL, so one helper serves both fixed file addresses and names
    // under a directory prefix; the first success stops the loop, and three failures give false.
    for (const ServerBase& base : bases) {
        if (m_pHost->DownloadFile(address(base), localPath, KindNumber(GetType()), expectedBytes)) {
            return true;
        }
    }
    return false;
}

bool ProcedureBase::FetchReleaseFromBases(const std::array<ServerBase, 3>& bases,
                                          const std::function<std::string(const ServerBase&)>& address,
                                          const std::string& localPath, const std::string& publishedPath) {
    for (const ServerBase& base : bases) {
        if (m_pHost->DownloadReleaseFile(address(base), localPath, KindNumber(GetType()), publishedPath)) return true;
    }
    return false;
}
