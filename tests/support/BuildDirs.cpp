#include "tests/support/BuildDirs.h"

#include <cstdlib>

namespace testsupport {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::string BinDir() { return Variable("DAV_BIN_DIR"); }

std::string SourceDir() { return Variable("DAV_SOURCE_DIR"); }

}  // namespace testsupport
