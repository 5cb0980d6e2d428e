#pragma once
// One row of the summary table that bench/run-all prints after every benchmark has run.
// Each benchmark prints its rows among its own output as lines
//   @row|measure|our figure|the reference's figure|ratio|target|ok or short
// and run-all gathers them. The ratio is written so that the target reads "at least" or
// "at most" that number.

#include <cstdio>
#include <string>

namespace benchtable {

// A number as short text with its unit, e.g. Figure(1234.5, "MiB/s") gives "1234.5 MiB/s".
inline std::string Figure(double value, const char* unit, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

// A row as given, for measures that fit neither form below.
inline void Row(const std::string& measure, const std::string& ours, const std::string& reference,
                const std::string& ratio, const std::string& target, bool ok) {
    std::printf("@row|%s|%s|%s|%s|%s|%s\n", measure.c_str(), ours.c_str(), reference.c_str(), ratio.c_str(),
                target.c_str(), ok ? "ok" : "short");
    std::fflush(stdout);
}

// A row whose ratio must be at least target (a throughput against the reference's).
inline void AtLeast(const std::string& measure, const std::string& ours, const std::string& reference, double ratio,
                    double target) {
    std::printf("@row|%s|%s|%s|%.2f|>= %.2f|%s\n", measure.c_str(), ours.c_str(), reference.c_str(), ratio, target,
                ratio >= target ? "ok" : "short");
    std::fflush(stdout);
}

// A row whose ratio must be at most target (a time or a memory peak against the reference's).
inline void AtMost(const std::string& measure, const std::string& ours, const std::string& reference, double ratio,
                   double target) {
    std::printf("@row|%s|%s|%s|%.2f|<= %.2f|%s\n", measure.c_str(), ours.c_str(), reference.c_str(), ratio, target,
                ratio <= target ? "ok" : "short");
    std::fflush(stdout);
}

// A row with an absolute limit and no reference: our figure must stay at most limit.
inline void WithinLimit(const std::string& measure, double ours, const char* unit, double limit) {
    std::printf("@row|%s|%s|-|-|<= %s|%s\n", measure.c_str(), Figure(ours, unit).c_str(),
                Figure(limit, unit).c_str(), ours <= limit ? "ok" : "short");
    std::fflush(stdout);
}

}  // namespace benchtable
