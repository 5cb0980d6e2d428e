/*
 * Runs the include checks against the real source tree and its cmake/Layers.txt, and checks that
 * the README's layout section names every folder in the table. A small tree built in a temporary
 * folder fixes the exact format and order of each kind of fault and of the circle message.
 */
#include "tests/layers/IncludeRules.h"

#include "tests/support/BuildDirs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace layers {
namespace {

using testsupport::SourceDir;

// Joins lines with newlines so failure output lists one fault per line.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Uses EXPECT because ASSERT cannot return from a function that returns a value; if the read
// fails, an empty table is returned.
LayerTable TreeTable() {
    LayerTable table;
    EXPECT_TRUE(ReadLayerTable(SourceDir() + "/cmake/Layers.txt", table));
    return table;
}

// The folders of the program itself: those the table does not let include everything.
std::vector<std::string> SystemFolders(const LayerTable& table) {
    // Folders whose rule holds "*" are left out of the circle check.
    std::vector<std::string> folders;
    for (const auto& [folder, allowed] : table.allowed) {
        if (allowed.count("*") == 0) folders.push_back(folder);
    }
    return folders;
}

TEST(IncludeRulesTest, EveryIncludeOfTheTreeIsAllowedByTheLayerTable) {
    const LayerTable table = TreeTable();
    ASSERT_FALSE(table.allowed.empty());
    // With no system headers listed, every angle include would pass without being checked.
    ASSERT_FALSE(table.systemHeaders.empty());
    const std::vector<std::string> faults = CheckIncludes(SourceDir(), table);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(IncludeRulesTest, NoFilesOfTheProgramIncludeEachOther) {
    const std::vector<std::string> circles = FindIncludeCircles(SourceDir(), SystemFolders(TreeTable()));
    EXPECT_TRUE(circles.empty()) << Lines(circles);
}

TEST(IncludeRulesTest, ReadmeLayoutNamesEveryFolderOfTheTable) {
    const std::string readme = testsupport::ReadFile(SourceDir() + "/README.md");
    const size_t section = readme.find("## How the code is laid out");
    ASSERT_NE(section, std::string::npos);
    // The section runs up to the next "## " heading. If there is none, find returns npos and
    // substr stops at the end of the readme.
    const std::string text = readme.substr(section, readme.find("\n## ", section + 1) - section);
    for (const auto& [folder, allowed] : TreeTable().allowed) {
        // Each folder must appear in backticks with a trailing slash, as in `patch/`.
        EXPECT_NE(text.find("`" + folder + "/`"), std::string::npos) << folder;
    }
}

// The checks on a small tree of their own: each kind of fault, named by file and line.
TEST(IncludeRulesTest, FaultsAreNamedByFileAndLine) {
    testsupport::TempDir root;
    // This table covers a comment line, a trailing comment, "*" together with "system", and a
    // directory entry ("sys/").
    testsupport::WriteFileMakingDirs(root / "cmake/Layers.txt",
                                     "# bottom first\n"
                                     "low: system\n"
                                     "high: low   # may use low\n"
                                     "tools: * system\n"
                                     "system-headers: unistd.h sys/\n");
    // Fault: low allows only system, not high. The <unistd.h> include passes because low has
    // "system".
    testsupport::WriteFileMakingDirs(root / "low/A.h", "#pragma once\n\n#include \"high/B.h\"\n#include <unistd.h>\n");
    testsupport::WriteFileMakingDirs(root / "low/A.cpp", "#include \"low/A.h\"\n");
    testsupport::WriteFileMakingDirs(root / "high/B.h", "#pragma once\n#include \"low/A.h\"\n#include <string>\n");
    testsupport::WriteFileMakingDirs(root / "high/B.cpp", "#include \"high/B.h\"\n\n  #  include <sys/stat.h>\n");
    // Passes because the file is under third_party/, even though high lacks "system".
    testsupport::WriteFileMakingDirs(root / "high/third_party/glue.c", "#include <unistd.h>\n");
    testsupport::WriteFileMakingDirs(root / "tools/T.cpp", "#include \"high/B.h\"\n#include <unistd.h>\n");
    // stray/ has code but no table line, so it gets a fault; docs/ holds no code file and is
    // skipped.
    testsupport::WriteFileMakingDirs(root / "stray/S.cpp", "int s;\n");
    testsupport::WriteFileMakingDirs(root / "docs/notes.txt", "not code\n");

    LayerTable table;
    ASSERT_TRUE(ReadLayerTable(root / "cmake/Layers.txt", table));
    EXPECT_EQ(table.allowed.at("high"), (std::set<std::string>{"low"}));
    EXPECT_EQ(table.systemHeaders, (std::vector<std::string>{"unistd.h", "sys/"}));

    const std::vector<std::string> faults = CheckIncludes(root.Path(), table);
    // Exactly three faults, ordered by the sorted folders: high, low, stray.
    ASSERT_EQ(faults.size(), 3u) << Lines(faults);
    EXPECT_EQ(faults[0], "high/B.cpp:3: includes <sys/stat.h>; high/ reaches the system through platform/");
    EXPECT_EQ(faults[1], "low/A.h:3: includes \"high/B.h\"; low/ may not include high/ (cmake/Layers.txt)");
    EXPECT_EQ(faults[2], "cmake/Layers.txt: no line for the folder stray/");

    // A.h and B.h include each other; the group is named in sorted piece order.
    EXPECT_EQ(FindIncludeCircles(root.Path(), {"low", "high"}),
              (std::vector<std::string>{"these include each other around a circle: high/B low/A"}));
    // With low not scanned, low/A is a node with no edges, so no circle forms.
    EXPECT_TRUE(FindIncludeCircles(root.Path(), {"high"}).empty());
}

}  // namespace
}  // namespace layers
