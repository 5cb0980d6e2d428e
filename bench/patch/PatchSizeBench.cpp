// Patch size: the publisher's patch between two versions of a generated client against the
// standard tools' best per file: `xdelta3 -9 -S lzma` for each changed file and `xz -9` for
// each added one. The client (256 MiB by default) holds 4 MiB files, three in four of them
// compressible tables mixed with incompressible stretches, the rest incompressible data; the
// new version edits every fourth file in a few small places, adds two files and removes two.
// Target: the patch at most 1.0 times the tools' bytes.
//
// Usage: bench_patch_size [--mib N] [--keep]

#include "bench/BenchTable.h"
#include "bench/patch/BenchData.h"
#include "bench/patch/TimedProcess.h"
#include "bench/patch/TreeFiles.h"
#include "tools/publish/lib/PatchWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kFileBytes = 4u << 20;
constexpr double kTarget = 1.0;

// A copy of from with a few small edits: eight bytes changed across the file and a 200-byte
// record rewritten in its middle, as a game update touches a table.
void WriteSmallEdits(const std::string& from, const std::string& to, uint32_t seed) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    std::fstream f(to, std::ios::in | std::ios::out | std::ios::binary);
    const uint64_t size = fs::file_size(to);
    for (uint64_t i = 0; i < 8; ++i) {
        f.seekp(std::streamoff(i * (size / 8) + 37 + seed % 101));
        f.put(char(0x5A ^ (seed + i)));
    }
    std::string record(200, '\0');
    for (size_t i = 0; i < record.size(); ++i) record[i] = "0123456789 level=,"[(i * 7 + seed) % 18];
    f.seekp(std::streamoff(size / 2 + seed % 997));
    f.write(record.data(), std::streamsize(record.size()));
}

uint64_t BytesUnder(const std::string& dir) {
    uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "bench_patch_size: %s failed\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mib = 256;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mib" && i + 1 < argc) mib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--keep") keep = true;
        else {
            std::printf("usage: %s [--mib N] [--keep]\n", argv[0]);
            return 2;
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp ? tmp : "/tmp") + "/bench_patch_size.XXXXXX";
    Check(mkdtemp(work.data()) != nullptr, "mkdtemp");
    fs::current_path(work);
    fs::create_directories("v1");
    fs::create_directories("v2");
    fs::create_directories("ref");

    const int files = int(std::max<uint64_t>(mib * (1u << 20) / kFileBytes, 8));
    std::printf("client of %d files of 4 MiB under %s\n", files, work.c_str());
    std::vector<std::string> changed, added;
    for (int i = 0; i < files; ++i) {
        const std::string name = "data" + std::to_string(i) + ".bin";
        if (i % 4 == 3)
            WriteRandomFile("v1/" + name, kFileBytes, uint32_t(i));
        else
            WriteMixedFile("v1/" + name, kFileBytes, uint32_t(i));
        if (i < 2) continue;  // removed in the new version
        if (i % 4 == 1) {
            WriteSmallEdits("v1/" + name, "v2/" + name, uint32_t(i));
            changed.push_back(name);
        } else {
            fs::copy_file("v1/" + name, "v2/" + name);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const std::string name = "added" + std::to_string(i) + ".bin";
        WriteMixedFile("v2/" + name, kFileBytes, uint32_t(1000 + i));
        added.push_back(name);
    }

    PatchStats stats;
    std::string error;
    Check(PublishPatch("out", "1.0", Files("v1"), "1.1", Files("v2"), PatchOptions{}, &stats, &error),
          "publishing: " + error);
    const uint64_t ours = BytesUnder("out/AutoPatch_1.0_1.1");

    uint64_t reference = 0;
    for (const std::string& name : changed) {
        Check(Timed({"xdelta3", "-9", "-S", "lzma", "-e", "-f", "-s", "v1/" + name, "v2/" + name, "ref/" + name + ".vcdiff"})
                  .ok,
              "xdelta3 " + name);
        reference += fs::file_size("ref/" + name + ".vcdiff");
    }
    for (const std::string& name : added) {
        Check(Timed({"xz", "-9", "-c", "v2/" + name}, "ref/" + name + ".xz").ok, "xz " + name);
        reference += fs::file_size("ref/" + name + ".xz");
    }

    const double ratio = double(ours) / double(reference);
    std::printf("patch of %d changed (%d as deltas), %d added, %d removed files in %d packages: %llu bytes; "
                "xdelta3 -9 -S lzma and xz -9 per file: %llu bytes; ratio %.3f (target at most %.1f)\n",
                stats.updates, stats.deltas, stats.adds, stats.deletes, stats.packages,
                static_cast<unsigned long long>(ours), static_cast<unsigned long long>(reference), ratio, kTarget);
    benchtable::AtMost("patch size of a " + std::to_string(mib) + " MiB client",
                       benchtable::Figure(double(ours) / 1024.0, "KiB", 1),
                       benchtable::Figure(double(reference) / 1024.0, "KiB", 1), ratio, kTarget);
    fs::current_path("/");
    if (!keep) fs::remove_all(work);
    return ratio <= kTarget ? 0 : 1;
}
