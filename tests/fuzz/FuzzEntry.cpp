// libFuzzer's entry points for one target, chosen at compile time by DAV_FUZZ_ENTRY.

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/fuzz/FuzzSandbox.h"
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The sandbox becomes the current directory: corpus folders and input files named on
    // the command line are made absolute first, so they still mean what the caller meant.
    for (int i = 1; i < *argc; ++i) {
        char*& arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(arg, ec);
        if (!ec) arg = strdup(absolute.c_str());  // lives as long as the process
    }
    // The log writer echoes every line to standard output; libFuzzer reports on standard
    // error, which stays readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    fuzz::SandboxDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::DAV_FUZZ_ENTRY(data, size);
}
