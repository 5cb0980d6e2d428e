#pragma once
// Where the build put its programs and where the sources are, as CTest tells every test
// ($DAV_BIN_DIR and $DAV_SOURCE_DIR). Empty when the variable is unset (a test binary run
// by hand), so callers can skip or fail with a message of their own.

#include <string>

namespace testsupport {

std::string BinDir();
std::string SourceDir();

}  // namespace testsupport
