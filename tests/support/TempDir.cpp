/*
 * Fixture helpers: a self-removing private temporary directory, a guard that switches the current
 * directory and restores it, and whole-file and string helpers. ReadFile and WriteFile report no
 * errors, while ReadTree, WriteFileMakingDirs and ScopedCurrentDir's constructor throw
 * std::filesystem errors.
 */
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Files.h"

namespace testsupport {

TempDir::TempDir() {
    std::string path;
    if (!platform::MakePrivateTempDirectory("dav-test-", path)) throw std::runtime_error("no temporary directory");
    // Dropping the separator lets operator/ put exactly one "/" between the directory and a name.
    path.pop_back();  // the trailing separator
    m_path = path;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files and directories left by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Each directory gets owner permissions before the iterator's increment enters it, so
        // read-only subdirectories can still be listed and emptied; errors go only to ec, so the
        // destructor never throws.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir)
    : m_previous(std::filesystem::current_path().string()) {
    // Throws when dir cannot be entered, and then no destructor runs to restore anything.
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
}

std::map<std::string, std::string> ReadTree(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        // is_regular_file follows symlinks, so a link to a file is read as that file; empty
        // directories leave no key.
        if (e.is_regular_file()) files[std::filesystem::relative(e.path(), dir).generic_string()] = ReadFile(e.path().string());
    }
    return files;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A missing or unreadable file yields an empty string.
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void WriteFileMakingDirs(const std::string& path, const std::string& data) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    WriteFile(path, data);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // A from that is not found records a non-fatal failure naming it, and the test continues.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

int CountOccurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    // Searching again from at + 1 counts overlaps: "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace testsupport
