/*
 * Defines WorkDirTest's existence check, resolved against its temporary directory.
 */
#include "tests/patch/PackageTestData.h"

#include <filesystem>

namespace packagetest {

bool WorkDirTest::Exists(const std::string& name) const {
    return std::filesystem::exists(m_dir / name);
}

}  // namespace packagetest
