#pragma once
// Where the build put its programs and where the sources are, as CTest tells every test
// ($DAV_BIN_DIR and $DAV_SOURCE_DIR; a test binary run by hand needs them set). An unset
// variable fails the running test with its name and reads as empty.

#include <string>

namespace testsupport {

std::string BinDir();
std::string SourceDir();
// The demo release key pair in the sources, which the signed-release tests sign with.
std::string DemoKeyDir();

}  // namespace testsupport
