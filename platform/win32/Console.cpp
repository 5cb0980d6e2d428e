// Lines on standard output and text on standard error, written as UTF-8 bytes without
// line-end translation, so the headless contract lines are the same bytes on both systems; a
// console shows them as UTF-8.

#include "platform/Console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <windows.h>

namespace platform {
namespace {

std::mutex g_consoleMutex;

void PrepareStreams() {
    static std::once_flag once;
    std::call_once(once, [] {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        SetConsoleOutputCP(CP_UTF8);
    });
}

}  // namespace

void WriteStdoutLine(std::string_view line) {
    PrepareStreams();
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void WriteStderr(std::string_view text) {
    PrepareStreams();
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace platform
