/*
 * Writes the failure lines. The message is formatted first, then handed to WriteLog as one %s
 * argument after the unit name and line, so a '%' in the message is never read as a directive.
 */
#include "common/LogUnit.h"

#include "common/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kMessageBuffer = 1024;

void WriteWithPrefix(const char* prefixFormat, const char* unit, int line, const char* format, va_list args) {
    char message[kMessageBuffer];
    int n = std::vsnprintf(message, sizeof message, format, args);
    // On a formatting error the message is empty, but the prefixed line is still written.
    if (n < 0) message[0] = '\0';
    WriteLog(prefixFormat, unit, line, message);
}

}  // namespace

void LogUnit::Fail(int line, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    WriteWithPrefix("FILE=%s,LINE=%d ,%s", m_name, line, format, args);
    va_end(args);
}

void LogUnit::FailSpaced(int line, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    WriteWithPrefix("FILE =%s, Line =%d,%s", m_name, line, format, args);
    va_end(args);
}
