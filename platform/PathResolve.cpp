#include "platform/PathResolve.h"

#include "platform/NameCache.h"
#include "platform/SysOps.h"
#include "platform/Text.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when something (a file, a directory, a link) has this exact native name; st is its state.
bool ExistsExactly(const std::string& native, struct stat& st) {
    return Ops().lstat(native.empty() ? "." : native.c_str(), &st) == 0;
}

// The components of a native path and whether it begins at the root.
std::vector<std::string> SplitNative(const std::string& native) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= native.size()) {
        size_t slash = native.find('/', start);
        if (slash == std::string::npos) slash = native.size();
        if (slash > start) parts.push_back(native.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string Join(const std::string& prefix, const std::string& part) {
    if (prefix.empty()) return part;
    return prefix.back() == '/' ? prefix + part : prefix + "/" + part;
}

}  // namespace

std::string ConvertedPath(const std::string& path) {
    std::string out = IsAscii(path) ? path : AnsiToUtf8(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string ResolvedPath(const std::string& path) {
    const std::string native = ConvertedPath(path);
    struct stat st {};
    if (native.empty() || ExistsExactly(native, st)) return native;
    const std::vector<std::string> parts = SplitNative(native);
    const std::string root = native[0] == '/' ? "/" : "";
    // The longest leading part of the path that exists as spelled.
    size_t known = parts.size();
    std::string prefix;
    bool stated = false;  // st holds the state of the directory prefix
    while (known > 0) {
        --known;
        prefix = root;
        for (size_t i = 0; i < known; ++i) prefix = Join(prefix, parts[i]);
        if (known == 0) break;
        if (ExistsExactly(prefix, st)) {
            stated = !S_ISLNK(st.st_mode);  // a link's own state says nothing of its directory
            break;
        }
    }
    // From there each component takes the spelling on disk while one matches.
    size_t i = known;
    for (; i < parts.size(); ++i) {
        if (parts[i] == "." || parts[i] == "..") {
            prefix = Join(prefix, parts[i]);
            stated = false;
            continue;
        }
        const std::string match = FindNameNoCase(prefix, parts[i], stated ? &st : nullptr);
        stated = false;
        if (match.empty()) break;
        prefix = Join(prefix, match);
    }
    for (; i < parts.size(); ++i) prefix = Join(prefix, parts[i]);
    if (native.back() == '/' && (prefix.empty() || prefix.back() != '/')) prefix += '/';
    return prefix;
}

}  // namespace platform
