/*
 * Lists a tree as TreeFile records: the path relative to dir, the full path, the MD5 text and the
 * size of each regular file.
 */
#include "bench/patch/TreeFiles.h"

#include "download/QzChecksum_MD5.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::string Md5(const std::string& path) {
    std::string md5;
    QzChecksum_MD5::Instance().DigestFileText(path, md5);
    return md5;
}

std::vector<TreeFile> Files(const std::string& dir) {
    std::vector<TreeFile> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        // "/" separators, which the applier reads as well and unzip needs.
        const std::string rel = fs::relative(e.path(), dir).string();
        files.push_back({rel, e.path().string(), Md5(e.path().string()), int64_t(e.file_size())});
    }
    // Sorting by relative path makes the order independent of the directory iteration order.
    std::sort(files.begin(), files.end(), [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
    return files;
}
