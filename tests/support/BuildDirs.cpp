/*
 * Resolves the build's program and source folders from an environment variable when it is set and
 * non-empty, otherwise from the build-time default.
 */
#include "tests/support/BuildDirs.h"

#include <cstdlib>

namespace testsupport {
namespace {

std::string VariableOr(const char* name, const char* builtIn) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : builtIn;
}

}  // namespace

std::string BinDir() { return VariableOr("DAV_BIN_DIR", DAV_BUILD_BIN_DIR); }

std::string SourceDir() { return VariableOr("DAV_SOURCE_DIR", DAV_BUILD_SOURCE_DIR); }

}  // namespace testsupport
