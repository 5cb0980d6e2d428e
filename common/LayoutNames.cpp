/*
 * Builds the patch-info and install-info file names from printf formats and version strings.
 */
#include "common/LayoutNames.h"

#include <cstdio>

namespace {

// printf of a format with one or two "%s" conversions, at any length.
std::string FormatName(const char* format, const std::string& a, const std::string& b = {}) {
    // The first snprintf only measures. The buffer gets one byte more for the terminator, which
    // resize then drops; a format error gives an empty name.
    int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
    text.resize(static_cast<size_t>(n));
    return text;
}

}  // namespace

std::string PatchInfoName(const std::string& oldVersion, const std::string& newVersion) {
    return FormatName(PATCH_INFO_NAME_FORMAT, oldVersion, newVersion);
}

std::string InstallInfoName(const std::string& version) { return FormatName(INSTALL_INFO_NAME_FORMAT, version); }
