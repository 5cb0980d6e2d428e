#pragma once
// The files of a client source tree as the publisher takes them, for the patch benchmarks.

#include "tools/publish/lib/PatchWriter.h"

#include <string>
#include <vector>

// The MD5 text of a file.
std::string Md5(const std::string& path);
// Every regular file below dir with its MD5 and size, "/" separators, sorted by path.
std::vector<TreeFile> Files(const std::string& dir);
