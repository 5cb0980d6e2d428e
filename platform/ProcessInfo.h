#pragma once
// Facts about this process: its command line as the system reports it, and its executable.

#include <string>

namespace platform {

// Records the command line at start-up: argv joined by single blanks, program path first.
void SetCommandLine(int argc, const char* const* argv);
const std::string& ProgramCommandLine();

// The full path of the running executable.
std::string ExecutablePath();

// Makes the directory that holds the running executable the current directory; false when
// it cannot be found or entered.
bool EnterExecutableDirectory();

}  // namespace platform
