#pragma once
// Paths as the system writes them: narrow text in code page 936, with "\" or "/" between
// components. A 936 character is one byte below 0x81 or two bytes, and its second byte may
// be 0x5C ("\") or an ASCII letter, so separators and letters are found character by
// character, never byte by byte.

#include <cstddef>
#include <string>
#include <string_view>

// The position of the first separator at or after from that is a character of its own
// (not the second byte of a two-byte character); npos when there is none.
size_t FindPathSeparator(std::string_view path, size_t from = 0);

// The position of the last such separator; npos when there is none.
size_t FindLastPathSeparator(std::string_view path);

// The last path component (the whole path when it has no separator).
std::string PathFileName(std::string_view path);

// The one spelling of the file a list path names, on the design's file system: "/" and "\"
// alike, a leading ".\" (and every "." component) dropped, repeated separators folded, and
// ASCII letters compared without regard to case (the letters of two-byte characters are
// left alone). Two paths name the same file exactly when their keys are equal, so every
// comparison of list paths, entry paths and member names goes through it.
std::string SamePathKey(std::string_view path);

// SamePathKey(a) == SamePathKey(b).
bool IsSamePath(std::string_view a, std::string_view b);
