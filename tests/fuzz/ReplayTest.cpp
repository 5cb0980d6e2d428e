// Replays, through every fuzz target, the seed corpus the publisher makes and the inputs
// that once made a target fail (regressions/<target>/). A target that crashes, trips a
// sanitizer or writes outside its destination fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The files of dir, sorted; none when it does not exist.
std::vector<fs::path> FilesOf(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Replays every file of dir through the target.
void Replay(const fuzz::NamedTarget& target, const fs::path& dir) {
    for (const fs::path& file : FilesOf(dir)) {
        SCOPED_TRACE(file.string());
        const std::string bytes = testsupport::ReadFile(file.string());
        target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

TEST(FuzzReplayTest, EveryTargetPassesItsSeedsAndRegressions) {
    testsupport::TempDir seeds;
    std::string error;
    ASSERT_TRUE(fuzz::WriteSeedCorpus(seeds.Path(), &error)) << error;
    for (const fuzz::NamedTarget& target : fuzz::kTargets) {
        SCOPED_TRACE(target.name);
        EXPECT_FALSE(FilesOf(fs::path(seeds.Path()) / target.name).empty()) << "no seed";
        Replay(target, fs::path(seeds.Path()) / target.name);
        Replay(target, fs::path(DAV_FUZZ_REGRESSIONS) / target.name);
    }
}

}  // namespace
