#pragma once
// Shared pieces of the unpacking and delta tests: a temporary working directory that is
// also the current directory (so "Launch.log" lands there); contents come from
// tests/support/TestBytes.h.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace packagetest {

using testsupport::EditedCopy;
using testsupport::MixedData;

class WorkDirTest : public ::testing::Test {
protected:
    WorkDirTest() : m_cwd(m_dir.Path()) {}

    std::string PathOf(const std::string& name) const { return m_dir / name; }
    // The launcher's log in the working directory ("" when nothing was logged).
    std::string Log() const { return testsupport::ReadFile(m_dir / "Launch.log"); }
    bool Exists(const std::string& name) const;

    testsupport::TempDir m_dir;
    testsupport::ScopedCurrentDir m_cwd;
};

}  // namespace packagetest
