// The command line: recorded at start-up, and split into arguments. The same on every system.

#include "platform/Process.h"
#include "platform/ProcessInfo.h"

namespace platform {
namespace {
std::string g_commandLine;
}

// Joins the arguments with single spaces and adds no quotes, so an argument that holds a space
// reads back as several arguments when SplitCommandLine splits the line.
void SetCommandLine(int argc, const char* const* argv) {
    g_commandLine.clear();
    for (int i = 0; i < argc; ++i) {
        if (i > 0) g_commandLine += ' ';
        g_commandLine += argv[i];
    }
}

const std::string& ProgramCommandLine() { return g_commandLine; }

// A double quote toggles quoting and is dropped. Spaces and tabs end a token only outside quotes.
// For example, a "b c" d gives a, b c, d, and a bare "" still yields an empty argument because the
// quote sets inToken.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inToken = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inToken) args.push_back(current);
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken) args.push_back(current);
    return args;
}

}  // namespace platform
