/*
 * Records every application-defined message a platform window receives, so tests can check which
 * ones arrived and in what order. The constructor registers a callback that appends each message
 * to m_messages, optionally with text read from a parameter, and passes it to m_handler. Ids,
 * Received and WaitFor read that list, and WaitFor pumps the platform queue until a wanted id
 * appears.
 */
#include "tests/support/RecordingWindow.h"

#include <algorithm>
#include <chrono>

namespace testsupport {
namespace {
bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

RecordingWindow::RecordingWindow(std::vector<uint32_t> textInWParam, std::vector<uint32_t> textInLParam)
    : m_textInWParam(std::move(textInWParam)), m_textInLParam(std::move(textInLParam)) {
    m_handle = platform::MakeWindow(
        "RecordingWindow", [this](platform::WindowHandle, uint32_t id, platform::WParam w, platform::LParam l) {
            // System messages below the user range are answered with 0 and never recorded.
            if (id < platform::kMsgUser) return platform::LResult{0};
            RecordedMessage m{id, w, l, {}};
            // For ids listed at construction the parameter is read as NUL-terminated text while
            // the message is handled; a zero parameter leaves the text empty, and an id in both
            // lists takes the LParam text because it is assigned last.
            if (Contains(m_textInWParam, id) && w != 0) m.text = reinterpret_cast<const char*>(w);
            if (Contains(m_textInLParam, id) && l != 0) m.text = reinterpret_cast<const char*>(l);
            m_messages.push_back(m);
            if (m_handler) m_handler(m_messages.back());
            return platform::LResult{0};
        });
}

RecordingWindow::~RecordingWindow() { platform::DestroyWindow(m_handle); }

std::vector<uint32_t> RecordingWindow::Ids(const std::vector<uint32_t>& skip) const {
    std::vector<uint32_t> ids;
    for (const RecordedMessage& m : m_messages) {
        if (!Contains(skip, m.id)) ids.push_back(m.id);
    }
    return ids;
}

bool RecordingWindow::Received(uint32_t id) const {
    return std::any_of(m_messages.begin(), m_messages.end(), [id](const RecordedMessage& m) { return m.id == id; });
}

bool RecordingWindow::WaitFor(const std::vector<uint32_t>& ids, uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // seen persists across pumps, so each message is checked once, including those recorded before
    // the call; a timeout of 0 checks them and returns without pumping.
    size_t seen = 0;
    for (;;) {
        for (; seen < m_messages.size(); ++seen) {
            if (Contains(ids, m_messages[seen].id)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        platform::PumpMessages(20);
    }
}

}  // namespace testsupport
