/*
 * Manages one sandbox directory per process. SandboxDir creates it lazily: a fresh mkdtemp
 * directory under TMPDIR or /tmp, with a tmp subdirectory that becomes the new TMPDIR, and the
 * sandbox itself becomes the current directory. It also registers RemoveSandbox to run at exit.
 * WriteInput and ClearSandbox both go through SandboxDir, so either may be the first call.
 */
#include "tests/fuzz/FuzzSandbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Never destroyed: the clean-up at exit still needs it.
const std::string* g_sandbox = nullptr;

void RemoveSandbox() {
    std::error_code ec;
    // Leaves the sandbox before deleting it, since it is the current directory; errors are ignored
    // through ec.
    fs::current_path("/", ec);
    fs::remove_all(*g_sandbox, ec);
}

std::string MakeSandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dav-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("dav-fuzz: mkdtemp");
        std::abort();
    }
    const std::string dir = pattern;
    // The tmp subdirectory must exist before TMPDIR is pointed at it below.
    fs::create_directories(dir + "/tmp");
    // Working copies of lists go to the reported temporary directory: keep it inside.
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    if (chdir(dir.c_str()) != 0) {
        std::perror("dav-fuzz: chdir");
        std::abort();
    }
    return dir;
}

}  // namespace

const std::string& SandboxDir() {
    if (g_sandbox == nullptr) {
        g_sandbox = new std::string(MakeSandbox());
        std::atexit(RemoveSandbox);
    }
    return *g_sandbox;
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = SandboxDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void ClearSandbox() {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(SandboxDir(), ec)) {
        // tmp is emptied but kept, because TMPDIR still names it.
        if (entry.path().filename() == "tmp") {
            for (const fs::directory_entry& inner : fs::directory_iterator(entry.path(), ec))
                fs::remove_all(inner.path(), ec);
            continue;
        }
        fs::remove_all(entry.path(), ec);
    }
}

}  // namespace fuzz
