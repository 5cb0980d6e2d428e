/*
 * Records the download notifications posted to a hidden window, so tests can inspect them after
 * the fact. The constructor starts a thread that makes the window, sets m_ready and pumps its
 * messages until m_quit is set. It waits for m_ready before returning, so the window exists by
 * then. The window procedure keeps only DL_STATE_CHANGED and DL_PROGRESS, appends each under
 * m_mutex, wakes waiters on m_cv and then runs the hook. Every reader copies or scans m_records
 * under the same mutex.
 */
#include "tests/download/NotifyRecorder.h"

#include "download/AutoDownload.h"
#include "download/DownloadState.h"

#include <chrono>

NotifyRecorder::NotifyRecorder() {
    m_thread.Start([this] {
        m_window = platform::MakeWindow("DOWNLOAD_TEST_WINDOW", [this](platform::WindowHandle, uint32_t message,
                                                                        platform::WParam wParam, platform::LParam lParam) {
            // Any other message returns 0 and is not recorded.
            if (message != DL_STATE_CHANGED && message != DL_PROGRESS) return platform::LResult{0};
            NotifyRecord record;
            record.message = message;
            record.wParam = wParam;
            // lParam carries the sending CAutoDownload, so state and progress are read from it
            // when the message is handled, not when it was posted.
            record.sender = reinterpret_cast<CAutoDownload*>(lParam);
            record.state = record.sender->GetState();
            record.hasProgress = record.sender->GetProgress(record.total, record.received);
            // The hook is copied under the lock and called after it is released, so a hook may
            // call Records or OnMessage without deadlocking on the non-recursive m_mutex.
            std::function<void(const NotifyRecord&)> hook;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_records.push_back(record);
                hook = m_hook;
            }
            // WaitForState rescans every record on each wake-up, so one notify per message is
            // enough.
            m_cv.notify_all();
            if (hook) hook(record);
            return platform::LResult{1};
        });
        // After the ready signal the thread pumps messages, re-checking m_quit after each
        // PumpMessages call, and destroys the window on this same thread.
        m_ready.Set();
        while (!m_quit.load()) platform::PumpMessages(20);
        platform::DestroyWindow(m_window);
    });
    // Blocks until m_window is set, so neither a test nor the destructor can use it before it
    // exists.
    m_ready.Wait(UINT32_MAX);
}

NotifyRecorder::~NotifyRecorder() {
    // m_quit is set before the wake-up, so the loop sees it as soon as PumpMessages returns; Join
    // then waits for the window to be destroyed.
    m_quit.store(true);
    platform::WakeOwnerThread(m_window);
    m_thread.Join();
}

// Returns a copy, so callers can iterate it without holding the lock.
std::vector<NotifyRecord> NotifyRecorder::Records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

// Gives the state of each DL_STATE_CHANGED record in arrival order and skips progress records.
std::vector<uint32_t> NotifyRecorder::StateChanges() const {
    std::vector<uint32_t> states;
    for (const NotifyRecord& r : Records())
        if (r.message == DL_STATE_CHANGED) states.push_back(r.state);
    return states;
}

size_t NotifyRecorder::CountOf(uint32_t message) const {
    size_t n = 0;
    for (const NotifyRecord& r : Records()) n += r.message == message;
    return n;
}

// The predicate scans all records, so a state reached before the call also counts; false means the
// timeout passed without that state appearing.
bool NotifyRecorder::WaitForState(uint32_t state, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const NotifyRecord& r : m_records)
            if (r.message == DL_STATE_CHANGED && r.state == state) return true;
        return false;
    });
}

// Replaces any earlier hook, and an empty function turns the hook off; the new hook applies from
// the next message.
void NotifyRecorder::OnMessage(std::function<void(const NotifyRecord&)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}
