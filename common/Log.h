#pragma once
// The launcher's one log writer. Each call formats one message (printf rules, cut to 1023
// characters), echoes it to standard output (as UTF-8), and appends one line
// "[DD_hh:mm:ss]: message" ending in CR LF to "Launch.log" in the current directory,
// opening and closing the file for every entry. A file that cannot be opened drops the
// entry silently. Calls from several threads are serialised: no line is lost or mixed.

#include "common/LayoutNames.h"

#include <cstdarg>

void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLogV(const char* format, va_list args);
// The same entry in the log file only, not echoed: records kept for the log's reader that
// would only clutter standard output between the front-end's lines (the analytics request
// bodies, with their control characters).
void WriteLogFileOnly(const char* format, ...) __attribute__((format(printf, 1, 2)));
