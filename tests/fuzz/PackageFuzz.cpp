// Targets for the package layers: the LZMA chunk layout, the leading tags, the ZIP archive
// (its members must land inside the destination) and the delta patcher against a fixed
// source.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "patch/QzPackageUnpacker.h"
#include "patch/QzPatcher_xdelta.h"
#include "tests/fuzz/DeltaSource.h"
#include "tests/fuzz/FuzzSandbox.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// The applier's working directory inside the sandbox; LZMA members lie below its "Unzip\".
constexpr const char* kWorkDir = "work\\";

// The ZIP target's destination, several levels down, so that a member climbing out by a
// few levels would still land inside the sandbox, where the check below sees it.
constexpr const char* kZipNest = "z1/z2/z3/z4";
constexpr const char* kZipRoot = "z1\\z2\\z3\\z4\\root";

// True when path is base or lies below it, compared component by component.
bool IsWithin(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

// Everything below the sandbox must be the input, the log, the temporary directory or
// lie below the destination root; and nothing written may be a link.
void CheckZipContainment() {
    const fs::path sandbox = SandboxDir();
    const fs::path root = sandbox / kZipNest / "root";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sandbox, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& path = it->path();
        if (it->is_symlink()) std::abort();
        const fs::path relative = path.lexically_relative(sandbox);
        const std::string first = relative.begin()->string();
        if (first == "package.zip" || first == "Launch.log" || first == "tmp") continue;
        // Below the root, or one of the directories that lead to it.
        if (!IsWithin(path, root) && !IsWithin(root, path)) std::abort();  // written outside
    }
}

}  // namespace

int FuzzLzmaMember(const uint8_t* data, size_t size) {
    const std::string member = "data\\member.bin";
    fs::create_directories(SandboxDir() + "/work/Unzip/data");
    const std::string path = WriteInput("work/Unzip/data/member.bin", data, size);
    QzPackageUnpacker unpacker(kWorkDir);
    QzPackageUnpacker::CheckIsLzma(path);
    unpacker.DoUnLzma(member);
    ClearSandbox();
    return 0;
}

int FuzzMemberTags(const uint8_t* data, size_t size) {
    const std::string path = WriteInput("member.bin", data, size);
    QzPackageUnpacker unpacker(kWorkDir);
    unpacker.DoAnalysisFile(path, "work\\data\\member.bin");
    ClearSandbox();
    return 0;
}

int FuzzZipPackage(const uint8_t* data, size_t size) {
    const std::string path = WriteInput("package.zip", data, size);
    fs::create_directories(SandboxDir() + "/" + kZipNest);
    QzPackageUnpacker::UnzipPackage(path, kZipRoot);
    CheckZipContainment();
    ClearSandbox();
    return 0;
}

int FuzzDelta(const uint8_t* data, size_t size) {
    const std::string& source = DeltaSource();
    WriteInput("source.bin", reinterpret_cast<const uint8_t*>(source.data()), source.size());
    WriteInput("delta.bin", data, size);
    QzPatcher_xdelta::Instance().ApplyDelta("source.bin", "delta.bin", "output.bin");
    ClearSandbox();
    return 0;
}

}  // namespace fuzz
