#pragma once
// Changes the launcher's time limits and retry counts for the life of the object and puts
// the previous ones back afterwards.

#include "common/Timings.h"

#include <functional>

namespace testsupport {

class ScopedTimings {
public:
    // change edits a copy of the values in force, which then replaces them.
    explicit ScopedTimings(const std::function<void(Timings&)>& change) {
        Timings timings = GetTimings();
        change(timings);
        m_saved = SetTimings(timings);
    }
    ~ScopedTimings() { SetTimings(m_saved); }
    ScopedTimings(const ScopedTimings&) = delete;
    ScopedTimings& operator=(const ScopedTimings&) = delete;

private:
    Timings m_saved;
};

}  // namespace testsupport
