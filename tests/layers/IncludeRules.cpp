/*
 * Holds a source tree to a layer table and finds include circles within it. ReadLayerTable turns
 * each "key: words" line of the table into a folder's allowed set, or, for the system-headers key,
 * into the list of system headers. CheckIncludes walks the top code folders and their code files
 * in sorted order and reads each file's includes line by line. An angle include is checked against
 * the system headers; a quoted include is checked by its top folder. FindIncludeCircles uses the
 * same file walk and include reader to build a graph of pieces, then reports each strongly
 * connected group of more than one piece.
 */
#include "tests/layers/IncludeRules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace layers {
namespace fs = std::filesystem;
namespace {

// Used only in messages; the table that is actually read is the path the caller passes to
// ReadLayerTable.
const char kTableName[] = "cmake/Layers.txt";
// The one key whose words fill systemHeaders instead of becoming a folder's rule.
const char kSystemHeadersKey[] = "system-headers";
const char kAnyFolder[] = "*";
const char kSystem[] = "system";

// The extension must match exactly, so ".H" or ".CPP" files are not counted as code.
bool IsCodeFile(const fs::path& path) {
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".c", ".cpp", ".in"};
    return kExtensions.count(path.extension().string()) != 0;
}

// The rfind(..., 0) == 0 form is a prefix test, so "build", "build-release" and "buildx" are all
// skipped.
bool IsSkippedTopFolder(const std::string& name) {
    return name.empty() || name[0] == '.' || name.rfind("build", 0) == 0 || name == "third_party";
}

// Splits on any whitespace, so no word is ever empty; blank text gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The code files under root/folder, relative to root, sorted.
std::vector<std::string> CodeFiles(const std::string& root, const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / folder)) {
        if (entry.is_regular_file() && IsCodeFile(entry.path()))
            files.push_back(fs::relative(entry.path(), root).generic_string());
    }
    // Directory iteration order is unspecified, so the list is sorted to give faults a stable
    // order.
    std::sort(files.begin(), files.end());
    return files;
}

// The line number is 1-based, as counted by ReadIncludes.
struct Include {
    int line = 0;
    bool quoted = false;  // "..." rather than <...>
    std::string name;
};

std::vector<Include> ReadIncludes(const std::string& path) {
    // The pattern allows spaces before and after '#', so "  #  include <sys/stat.h>" matches. Each
    // line is read on its own, so an include inside a block comment or an inactive #if still
    // counts.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> includes;
    std::ifstream in(path);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, kInclude)) includes.push_back({line, m[1] == "\"", m[2]});
    }
    return includes;
}

// An entry ending in '/' matches by prefix ("sys/" matches "sys/stat.h"); any other entry must
// match exactly. Entries built by Words are never empty, so back() has a character to read.
bool IsSystemHeader(const std::string& name, const std::vector<std::string>& systemHeaders) {
    for (const std::string& header : systemHeaders) {
        if (header.back() == '/' ? name.rfind(header, 0) == 0 : name == header) return true;
    }
    return false;
}

// Returns the text before the first '/', so "high/B.h" gives "high"; a name with no '/' is
// returned whole.
std::string TopFolder(const std::string& path) { return path.substr(0, path.find('/')); }

// Third-party code and the glue compiled with it (a folder named third_party) sees the
// system headers it was written for; what it calls is turned to the platform in its glue.
bool IsThirdPartyGlue(const std::string& file) { return file.find("/third_party/") != std::string::npos; }

// Strips only the extension, so "low/A.h" and "low/A.cpp" both become the piece "low/A".
std::string WithoutExtension(const std::string& path) {
    return (fs::path(path).parent_path() / fs::path(path).stem()).generic_string();
}

}  // namespace

// The table is reset only after the file opens, so a failed read leaves the caller's table
// untouched. A later line for the same folder replaces the earlier one. For example, "high: low
// # may use low" yields allowed["high"] = {"low"}, while "a b: x" is ignored because its key has
// two words.
bool ReadLayerTable(const std::string& path, LayerTable& table) {
    std::ifstream in(path);
    if (!in) return false;
    table = LayerTable{};
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::vector<std::string> key = Words(line.substr(0, colon));
        if (key.size() != 1) continue;
        const std::vector<std::string> values = Words(line.substr(colon + 1));
        if (key[0] == kSystemHeadersKey) {
            table.systemHeaders = values;
        } else {
            table.allowed[key[0]] = std::set<std::string>(values.begin(), values.end());
        }
    }
    return true;
}

// Only the direct children of root are considered, and a folder counts only if it has at least one
// code file somewhere below it.
std::vector<std::string> CodeFolders(const std::string& root) {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && !IsSkippedTopFolder(name) && !CodeFiles(root, name).empty())
            folders.push_back(name);
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Faults come out ordered by folder, then by file, then by line. A folder with no table line gets
// a single fault, and its files are not checked.
std::vector<std::string> CheckIncludes(const std::string& root, const LayerTable& table) {
    std::vector<std::string> faults;
    for (const std::string& folder : CodeFolders(root)) {
        const auto rule = table.allowed.find(folder);
        if (rule == table.allowed.end()) {
            faults.push_back(std::string(kTableName) + ": no line for the folder " + folder + "/");
            continue;
        }
        const std::set<std::string>& allowed = rule->second;
        const bool anyFolder = allowed.count(kAnyFolder) != 0;
        for (const std::string& file : CodeFiles(root, folder)) {
            // The third_party/ test is made per file, so glue nested inside a folder without
            // "system" may still use system headers.
            const bool system = allowed.count(kSystem) != 0 || IsThirdPartyGlue(file);
            for (const Include& include : ReadIncludes(root + "/" + file)) {
                const std::string where = file + ":" + std::to_string(include.line) + ": ";
                // Angle includes that are not listed as system headers, such as <string>, pass
                // everywhere.
                if (!include.quoted) {
                    if (!system && IsSystemHeader(include.name, table.systemHeaders))
                        faults.push_back(where + "includes <" + include.name + ">; " + folder +
                                         "/ reaches the system through platform/");
                    continue;
                }
                // A quoted name with no '/' is taken as a file in the same directory.
                if (include.name.find('/') == std::string::npos) continue;  // a neighbour
                const std::string target = TopFolder(include.name);
                if (target == folder || anyFolder || allowed.count(target) != 0) continue;
                // A target that is neither a table folder nor a path under root is treated as
                // outside the project and passes.
                if (table.allowed.count(target) == 0 && !fs::exists(fs::path(root) / target)) continue;
                faults.push_back(where + "includes \"" + include.name + "\"; " + folder + "/ may not include " +
                                 target + "/ (" + kTableName + ")");
            }
        }
    }
    return faults;
}

// Only quoted includes that name an existing file under root become edges, and a header's include
// of its own piece is dropped. Targets outside the given folders still become nodes with no edges,
// so they can never join a circle.
std::vector<std::string> FindIncludeCircles(const std::string& root, const std::vector<std::string>& folders) {
    // Pieces (a header with its source) and what each includes.
    std::map<std::string, std::set<std::string>> edges;
    for (const std::string& folder : folders) {
        for (const std::string& file : CodeFiles(root, folder)) {
            const std::string piece = WithoutExtension(file);
            std::set<std::string>& out = edges[piece];
            for (const Include& include : ReadIncludes(root + "/" + file)) {
                if (!include.quoted || !fs::exists(fs::path(root) / include.name)) continue;
                const std::string target = WithoutExtension(include.name);
                if (target != piece) out.insert(target);
            }
        }
    }

    // Strongly connected pieces (Tarjan); a group of more than one is a circle.
    std::map<std::string, int> index;
    // Tarjan's algorithm: index is the discovery order, and low is the smallest index reachable
    // through pieces still on the stack.
    std::map<std::string, int> low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::string> circles;
    int next = 0;
    // Recursion depth follows the longest include chain.
    std::function<void(const std::string&)> visit = [&](const std::string& piece) {
        index[piece] = low[piece] = next++;
        stack.push_back(piece);
        onStack.insert(piece);
        for (const std::string& target : edges[piece]) {
            if (index.count(target) == 0) {
                visit(target);
                low[piece] = std::min(low[piece], low[target]);
            } else if (onStack.count(target) != 0) {
                low[piece] = std::min(low[piece], index[target]);
            }
        }
        // A piece whose low equals its index is the root of a group; the group is its entry on the
        // stack and everything pushed after it.
        if (low[piece] != index[piece]) return;
        std::vector<std::string> group;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            group.push_back(member);
        } while (member != piece);
        if (group.size() < 2) return;
        // Sorted so the message is stable, for example "high/B low/A".
        std::sort(group.begin(), group.end());
        std::string line = "these include each other around a circle:";
        for (const std::string& m : group) line += " " + m;
        circles.push_back(line);
    };
    // The keys are copied first because visit's edges[piece] inserts empty entries for targets
    // outside the given folders.
    std::vector<std::string> pieces;
    for (const auto& [piece, targets] : edges) pieces.push_back(piece);
    for (const std::string& piece : pieces) {
        if (index.count(piece) == 0) visit(piece);
    }
    return circles;
}

}  // namespace layers
