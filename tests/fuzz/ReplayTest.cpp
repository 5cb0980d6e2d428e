// Replays, through every fuzz target, the seed corpus the publisher makes and the inputs
// that once made a target fail (regressions/<target>/). A target that crashes, trips a
// sanitizer or writes outside its destination fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/support/TempDir.h"

namespace fuzz {

void PrintTo(const NamedTarget& target, std::ostream* out) { *out << target.name; }

}  // namespace fuzz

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

class FuzzReplayTest : public testing::TestWithParam<fuzz::NamedTarget> {
protected:
    static void SetUpTestSuite() {
        s_seeds = new testsupport::TempDir;
        std::string error;
        ASSERT_TRUE(fuzz::WriteSeedCorpus(s_seeds->Path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete s_seeds;
        s_seeds = nullptr;
    }

    static void Replay(const fuzz::NamedTarget& target, const std::vector<fs::path>& files) {
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            const std::string bytes = testsupport::ReadFile(file.string());
            target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    }

    static testsupport::TempDir* s_seeds;
};

testsupport::TempDir* FuzzReplayTest::s_seeds = nullptr;

TEST_P(FuzzReplayTest, SeedsAndRegressionsPass) {
    const fuzz::NamedTarget& target = GetParam();
    const std::vector<fs::path> seeds = FilesOf(fs::path(s_seeds->Path()) / target.name);
    EXPECT_FALSE(seeds.empty()) << "no seed for " << target.name;
    Replay(target, seeds);

    Replay(target, FilesOf(fs::path(DAV_FUZZ_REGRESSIONS) / target.name));
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, testing::ValuesIn(fuzz::kTargets),
                         [](const testing::TestParamInfo<fuzz::NamedTarget>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
