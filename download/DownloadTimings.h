#pragma once
// Every limit of the downloaders (times, and the largest body), in one place so that tests
// can shorten them.

#include <cstdint>

struct DownloadTimings {
    // A transfer that moves fewer than lowSpeedLimitBytes per second for lowSpeedTimeSeconds
    // is aborted (a stalled connection).
    long lowSpeedTimeSeconds = 30;
    long lowSpeedLimitBytes = 1;
    // How long a transfer ended by Stop from another thread waits for that thread's
    // notification to be delivered before it announces its own final state.
    uint32_t stopNotifyWaitMs = 5000;
    // Largest body a transfer may bring. Every size a version list or a description can
    // state is a 32-bit signed count, so no file the launcher fetches is larger; a server
    // that announces or sends more (a huge Content-Length, an endless body) is cut off
    // instead of filling the disk.
    int64_t maxBodyBytes = 2147483647;
};

// The values in force (the defaults above unless a test changed them).
DownloadTimings GetDownloadTimings();

// Replaces the values for transfers prepared from now on; returns the previous ones.
DownloadTimings SetDownloadTimings(const DownloadTimings& timings);
