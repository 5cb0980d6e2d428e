#include "common/Log.h"

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <cerrno>

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {
// One entry at a time: two appends racing could otherwise interleave or lose a line.
std::mutex g_logMutex;
constexpr size_t kMessageBuffer = 1024;  // 1023 characters and the terminator
// The headless front-end owns the lines on standard output that begin so.
constexpr std::string_view kFrontendMark = "[ui] ";

// The lines of a message: it is cut at every CR LF, LF and lone CR; a line end at the very
// end starts no further line. An empty message is one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
    return lines;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Echoes the lines to standard output in one write, every line of its own; none may pass
// for a front-end line. Standard output carries UTF-8, the log's text is in the ANSI code
// page: the echo is converted.
void Echo(const std::vector<std::string_view>& lines) {
    std::string echo;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (i > 0) echo += '\n';
        if (line.substr(0, kFrontendMark.size()) == kFrontendMark) echo += ' ';
        echo.append(line);
    }
    platform::WriteStdoutLine(IsAscii(echo) ? echo : platform::AnsiToUtf8(echo));
}

void WriteEntry(bool echo, const char* format, va_list args) {
    char message[kMessageBuffer];
    int n = std::vsnprintf(message, sizeof message, format, args);
    if (n < 0) message[0] = '\0';

    std::lock_guard<std::mutex> lock(g_logMutex);
    const std::vector<std::string_view> lines = SplitLines(message);
    if (echo) Echo(lines);

    platform::File file;
    // A link planted at the log's name is never written through: it gives way to a fresh log.
    if (!file.Open(LOG_FILE_NAME, platform::File::Mode::Append) &&
        !(errno == ELOOP && file.Open(LOG_FILE_NAME, platform::File::Mode::CreateFresh))) {
        return;
    }
    platform::LocalTime now = platform::GetLocalTime();
    char stamp[32];
    int len = std::snprintf(stamp, sizeof stamp, "[%02d_%02d:%02d:%02d]: ", now.day, now.hour,
                            now.minute, now.second);
    // Every line of the entry ends in CR LF, as a text-mode file writes it.
    std::string entry(stamp, static_cast<size_t>(len));
    for (std::string_view line : lines) {
        entry.append(line);
        entry += "\r\n";
    }
    file.Write(entry.data(), entry.size());
}

}  // namespace

void WriteLogV(const char* format, va_list args) { WriteEntry(true, format, args); }

void WriteLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteEntry(true, format, args);
    va_end(args);
}

void WriteLogFileOnly(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteEntry(false, format, args);
    va_end(args);
}
