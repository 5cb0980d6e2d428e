// The build's test registration tells every discovered test both folders. Read from the
// environment itself, not through the test support's lookup, so a variable lost on the way
// from the build to CTest shows here by name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(BuildEnvironmentTest, EveryTestIsToldWhereTheProgramsAndTheSourcesAre) {
    const struct {
        const char* variable;
        const char* fileInside;
    } folders[] = {{"DAV_BIN_DIR", "dav-serve"}, {"DAV_SOURCE_DIR", "cmake/Layers.txt"}};
    for (const auto& folder : folders) {
        const char* value = std::getenv(folder.variable);
        ASSERT_NE(value, nullptr) << folder.variable << " did not reach the test";
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(value) / folder.fileInside))
            << folder.variable << "=" << value << " holds no " << folder.fileInside;
    }
}
