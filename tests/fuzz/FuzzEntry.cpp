// libFuzzer's entry points for one target, chosen at compile time by DAV_FUZZ_ENTRY.

#include <cstdio>

#include "tests/fuzz/FuzzSandbox.h"
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The log writer echoes every line to standard output; libFuzzer reports on standard
    // error, which stays readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    fuzz::SandboxDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::DAV_FUZZ_ENTRY(data, size);
}
