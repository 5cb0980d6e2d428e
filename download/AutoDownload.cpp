/*
 * Sends notifications synchronously to the window stored in the status record and counts the sends
 * in progress. This count lets WaitForOtherNotifications pump messages until sends from other
 * threads have been delivered. State changes go through an atomic exchange or compare-exchange, so
 * only an actual change of value notifies.
 */
#include "download/AutoDownload.h"

#include "download/DownloadState.h"
#include "platform/Clock.h"

CAutoDownload::CAutoDownload() : m_pStatus(std::make_unique<StatusRecord>()) {}

CAutoDownload::~CAutoDownload() = default;

void CAutoDownload::Notify(uint32_t message) {
    platform::WindowHandle window = m_pStatus->notifyWindow.load();
    if (!window) return;
    // Counted before the send, so a thread in WaitForOtherNotifications waits for it.
    m_nSendsInFlight.fetch_add(1);
    platform::SendToWindow(window, message, static_cast<platform::WParam>(static_cast<uint32_t>(m_pStatus->tag.load())),
                          reinterpret_cast<platform::LParam>(this));
    m_nSendsInFlight.fetch_sub(1);
}

void CAutoDownload::ChangeState(uint32_t newState) {
    uint32_t old = m_pStatus->state.exchange(newState);
    if (old != newState) Notify(DL_STATE_CHANGED);
}

bool CAutoDownload::ChangeStateFrom(uint32_t expected, uint32_t newState) {
    if (!m_pStatus->state.compare_exchange_strong(expected, newState)) return false;
    if (expected != newState) Notify(DL_STATE_CHANGED);
    return true;
}

void CAutoDownload::WaitForOtherNotifications(uint32_t waitMs) {
    uint32_t start = platform::GetTickCount();
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
    while (m_nSendsInFlight.load() > 0 && platform::GetTickCount() - start < waitMs) {
        platform::PumpMessages(1);
    }
}
