/*
 * Scans code page 936 paths character by character. CharLength steps over two-byte characters so
 * that their second byte is never taken for a separator or an ASCII letter, and the separator
 * searches and the comparison key all walk the path this way.
 */
#include "common/NarrowPath.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the character that begins at path[i]: 2 for a lead byte followed by a
// second byte, else 1.
size_t CharLength(std::string_view path, size_t i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    // A lead byte in the last position has no second byte, so it counts as a single character.
    return (byte >= 0x81 && byte <= 0xFE && i + 1 < path.size()) ? 2 : 1;
}

}  // namespace

size_t FindPathSeparator(std::string_view path, size_t from) {
    // The walk starts at 0 rather than at from, so character boundaries are always known; a from
    // that falls on a second byte never makes that byte count as a separator.
    for (size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (i >= from && IsSeparator(path[i])) return i;
    }
    return std::string_view::npos;
}

size_t FindLastPathSeparator(std::string_view path) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (IsSeparator(path[i])) last = i;
    }
    return last;
}

std::string PathFileName(std::string_view path) {
    const size_t cut = FindLastPathSeparator(path);
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string SamePathKey(std::string_view path) {
    // A path from the root keeps its leading separator, so it never equals a relative one.
    std::string key = !path.empty() && IsSeparator(path[0]) ? "\\" : "";
    const size_t rootLength = key.size();
    key.reserve(path.size());
    std::string part;
    const auto endPart = [&] {
        // Empty parts (from repeated or trailing separators) and "." parts are dropped, while ".."
        // is kept as written. For example, "..\A/./b" gives "..\a\b".
        if (!part.empty() && part != ".") {
            if (key.size() > rootLength) key += '\\';
            key += part;
        }
        part.clear();
    };
    for (size_t i = 0; i < path.size();) {
        const size_t length = CharLength(path, i);
        char c = path[i];
        if (length == 2) {
            part.append(path.substr(i, 2));
        } else if (IsSeparator(c)) {
            endPart();
        } else {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            part += c;
        }
        i += length;
    }
    endPart();
    return key;
}

bool IsSamePath(std::string_view a, std::string_view b) { return SamePathKey(a) == SamePathKey(b); }
