#pragma once
// Every time limit, pause and retry count of the launcher, and the largest body a download
// may bring, in one place, so that tests can shorten them. Code reads the values in force
// with GetTimings() when it needs them; the defaults below are the launcher's own.

#include <cstdint>

// The start-up: removing and copying the working copy, and the pause of a start under
// another executable name.
struct StartupTimings {
    int retries = 20;
    uint32_t retryWaitMs = 100;
    uint32_t otherNameWaitMs = 100;
};

// The file download step and the downloader.
struct DownloadTimings {
    // Each call of the download step makes this many series of this many attempts.
    int series = 2;
    int attemptsPerSeries = 3;
    // A file whose MD5 does not match is fetched this many times (repair, patch, install).
    int md5Rounds = 3;
    // A transfer that moves fewer than lowSpeedLimitBytes per second for lowSpeedTimeSeconds
    // is aborted (a stalled connection).
    long lowSpeedTimeSeconds = 30;
    long lowSpeedLimitBytes = 1;
    // How long a transfer ended by Stop from another thread waits for that thread's
    // notification to be delivered before it announces its own final state.
    uint32_t stopNotifyWaitMs = 5000;
    // Largest body any transfer may bring, on top of the bound each download sets (the
    // size its list gives, else the free space). No fixed bound by default: files and
    // packages may be larger than 2 GiB. Tests lower it.
    int64_t maxBodyBytes = INT64_MAX;
};

// Analytics reports. An unreachable or silent service must not hold the window: each attempt
// gives up after the connect limit (no connection) or the total limit (no complete answer).
struct BiTimeouts {
    int attempts = 5;           // attempts per event
    uint32_t connectMs = 2000;  // establishing the connection, per attempt
    uint32_t totalMs = 3000;    // the whole exchange, per attempt
    // How long the end of the process waits for reports still running on their own threads
    // before it cuts them short.
    uint32_t exitGraceMs = 2000;
    // Once a blocking report has waited its full time in vain (a silent service), later
    // blocking reports wait only this long while the service stays silent; each still goes
    // out in its turn.
    uint32_t slowServiceWaitMs = 100;
};

// The main dialog: the longest wait for the runtime installer the start button runs.
struct UiTimings {
    uint32_t installerWaitMs = 120000;
};

struct Timings {
    StartupTimings startup;
    DownloadTimings download;
    BiTimeouts bi;
    UiTimings ui;
};

// The values in force; any thread may read them.
Timings GetTimings();

// Replaces the values (tests); returns the ones replaced.
Timings SetTimings(const Timings& timings);
