#pragma once
// The fixture of the reliability tests that run whole procedures against a published chain
// of releases: every download tried once (a fault shows at once), the volume's free space
// ample, and the chain's server, tree and game root.

#include "tests/support/ChainFixture.h"
#include "tests/support/Faults.h"
#include "tests/support/ScopedTimings.h"

#include <gtest/gtest.h>

#include <cstdint>

class OneTryChainTest : public testing::Test {
protected:
    testsupport::ScopedTimings m_timings{[](Timings& t) {
        t.download.series = 1;
        t.download.attemptsPerSeries = 1;
    }};
    testsupport::ScopedFreeSpace m_space{uint64_t{1} << 40};
    testsupport::ChainFixture m_chain;
};
