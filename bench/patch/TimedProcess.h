#pragma once
// Runs a program in a process of its own under /usr/bin/time -v and reads back its
// wall-clock time and peak resident memory (the largest of the process and its children).

#include <string>
#include <vector>

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;  // the program exited with status 0
};

// Runs argv with standard output to stdoutPath; time -v's report goes to "time.err" in the
// current directory.
Measure Timed(const std::vector<std::string>& argv, const std::string& stdoutPath = "/dev/null");

// Keeps the faster of best and m (a failed m is ignored) and the larger peak of the two.
void Keep(Measure& best, const Measure& m);
