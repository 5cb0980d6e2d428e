#include "tests/support/BuildDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') {
        ADD_FAILURE() << "$" << name << " is not set: run the tests through ctest, or set it as ctest does";
        return "";
    }
    return value;
}

}  // namespace

std::string BinDir() { return Variable("DAV_BIN_DIR"); }

std::string SourceDir() { return Variable("DAV_SOURCE_DIR"); }

std::string DemoKeyDir() { return SourceDir() + "/demo/keys"; }

}  // namespace testsupport
