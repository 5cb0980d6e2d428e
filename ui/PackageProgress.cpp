#include "ui/PackageProgress.h"

#include <algorithm>

namespace {

// The weight of a new rate sample in the smoothed rate: about the last five samples count.
constexpr double kRateWeight = 0.3;

}  // namespace

void PackageProgress::Begin(double totalBytes, int64_t relayedReceived, int64_t relayedTotal) {
    m_active = totalBytes > 0;
    m_total = totalBytes;
    m_done = m_bytes = 0;
    m_leftoverReceived = relayedReceived;
    m_leftoverTotal = relayedTotal;
}

void PackageProgress::PackagesDone(double doneBytes, int64_t relayedReceived, int64_t relayedTotal) {
    m_done = std::clamp(doneBytes, 0.0, std::max(m_total, 0.0));
    m_bytes = m_done;
    m_leftoverReceived = relayedReceived;
    m_leftoverTotal = relayedTotal;
    if (m_done >= m_total) m_active = false;
}

bool PackageProgress::Transfer(int64_t received, int64_t total) {
    if (!m_active || received < 0) return false;
    if (received == m_leftoverReceived && total == m_leftoverTotal) return false;
    m_leftoverReceived = m_leftoverTotal = -1;  // the package in transfer has spoken
    const double bytes = std::min(m_done + static_cast<double>(received), m_total);
    if (bytes <= m_bytes) return false;  // a retry of the package starts again: hold the figure
    m_bytes = bytes;
    return true;
}

void PackageProgress::Rate(int bytesPerSecond) {
    const double sample = std::max(bytesPerSecond, 0);
    m_rate = m_rate <= 0 ? sample : m_rate + (sample - m_rate) * kRateWeight;
}

double PackageProgress::RemainingSeconds() const {
    if (m_rate <= 0) return -1;
    return std::max(m_total - m_bytes, 0.0) / m_rate;
}
