#pragma once
// Where the build put its programs and where the sources are: $DAV_BIN_DIR and
// $DAV_SOURCE_DIR when set, else the folders of the build these tests were built in (a test
// binary run by hand finds them as well).

#include <string>

namespace testsupport {

std::string BinDir();
std::string SourceDir();

}  // namespace testsupport
