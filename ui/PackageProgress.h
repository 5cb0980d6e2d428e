#pragma once
// The bytes of a package pass (the install's packages, a patch's packages) as the player
// sees them: the packages finished plus what the package in transfer has received, so the
// bar and the percentage move while a large package arrives, count a finished package
// once, and never go backwards; and the time left, from a rate smoothed over the
// downloader's samples so that it does not jump with each one.
//
// The relayed transfer figures are the downloader's last sample, which outlives its
// transfer: right after a package (or another file) ends they still describe it. Figures
// equal to the ones relayed when the pass began or a package ended are such a leftover and
// are not counted.

#include <cstdint>

class PackageProgress {
public:
    // A new pass of totalBytes; the transfer figures relayed so far belong to earlier files.
    void Begin(double totalBytes, int64_t relayedReceived, int64_t relayedTotal);
    // The packages done so far add up to doneBytes; the relayed figures describe the package
    // that just ended.
    void PackagesDone(double doneBytes, int64_t relayedReceived, int64_t relayedTotal);
    // Transfer figures relayed from the downloader; true when they changed the bytes shown
    // (a pass is running and they describe the package in transfer).
    bool Transfer(int64_t received, int64_t total);
    // Ends the pass: further transfer figures are not counted.
    void End() { m_active = false; }

    bool Active() const { return m_active; }
    double Bytes() const { return m_bytes; }
    double Total() const { return m_total; }

    // A new rate sample in bytes per second.
    void Rate(int bytesPerSecond);
    // The smoothed rate; 0 before the first sample.
    double SmoothedRate() const { return m_rate; }
    // Seconds until Total() at the smoothed rate; negative when unknown (no rate yet).
    double RemainingSeconds() const;

private:
    bool m_active = false;
    double m_total = 0;
    double m_done = 0;
    double m_bytes = 0;
    int64_t m_leftoverReceived = -1, m_leftoverTotal = -1;
    double m_rate = 0;
};
