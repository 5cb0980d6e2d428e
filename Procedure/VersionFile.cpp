/*
 * Reads a version file into a fixed buffer, refuses it when the buffer fills, and keeps the text
 * before the first NUL, stripped of blanks.
 */
#include "Procedure/VersionFile.h"

#include "common/TextHelpers.h"
#include "platform/Files.h"

bool ReadVersionFile(const std::string& path, std::string& version) {
    platform::File file;
    if (!file.Open(path, platform::File::Mode::Read)) return false;
    char buffer[VERSION_FILE_LIMIT];
    size_t got = 0;
    // A read may return fewer bytes than asked, so reading repeats until the buffer fills, the
    // file ends or a read fails.
    while (got < sizeof buffer) {
        int64_t n = file.Read(buffer + got, sizeof buffer - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    file.Close();
    if (got >= VERSION_FILE_LIMIT) return false;
    std::string text(buffer, got);
    version = StripBlanks(text.substr(0, text.find('\0')));
    return true;
}
