#pragma once
// The layer table (cmake/Layers.txt) and the checks that hold the tree to it: every
// #include of a folder's code names its own folder, a folder the table lists for it, or a
// header outside the project; the system headers the platform's call table stands for
// appear only where the table says "system" (and in third_party/ glue, which turns
// third-party code's system calls to the platform); no two files include each other, directly
// or around a circle.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace layers {

struct LayerTable {
    // folder -> what it may include: folder names, "*" (any folder), "system".
    std::map<std::string, std::set<std::string>> allowed;
    // Headers only "system" folders include; an entry ending in "/" stands for a directory.
    std::vector<std::string> systemHeaders;
};

// Reads the table at path; false when it cannot be read.
bool ReadLayerTable(const std::string& path, LayerTable& table);

// The top folders under root that hold code (.h, .hpp, .c, .cpp, .in), skipping hidden
// folders, build trees and the fetched third-party sources.
std::vector<std::string> CodeFolders(const std::string& root);

// One line per fault, "<file>:<line>: <what>", paths relative to root: includes the table
// does not allow, and code folders the table has no line for.
std::vector<std::string> CheckIncludes(const std::string& root, const LayerTable& table);

// One line per group of files of the given folders that include each other around a
// circle, naming them (without extension: a header and its source are one piece).
std::vector<std::string> FindIncludeCircles(const std::string& root, const std::vector<std::string>& folders);

}  // namespace layers
