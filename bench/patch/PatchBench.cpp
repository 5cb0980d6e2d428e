// Package unpacking and delta benchmark, against the command-line tools on the same inputs:
//  1. LZMA members through DoUnLzma against "xz --format=lzma -d": one member of 64 MiB
//     (by default) as a single chunk, whose raw stream is byte for byte the one xz decodes
//     (targets: throughput at least 0.9, peak memory at most twice xz's), and the same data
//     as 4 MiB chunks, decoded on every core, against one xz run per chunk (targets:
//     throughput at least 1.6, peak memory at most twice xz's);
//  2. ApplyDelta of a 256 MiB file (by default) against "xdelta3 -d", on a delta made by the
//     standard "xdelta3 -e" command (target: throughput at least 0.9).
// Each side runs in a process of its own under /usr/bin/time -v, so the figures are whole
// process wall-clock times and peak resident memory.
// Usage: bench_patch [--lzma-mib N] [--delta-mib N] [--rounds N] [--preset P] [--dir D] [--keep]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchTable.h"
#include "patch/PackageFormat.h"
#include "patch/QzPackageUnpacker.h"
#include "patch/QzPatcher_xdelta.h"
#include "bench/patch/BenchData.h"
#include "bench/patch/TimedProcess.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {


struct Options {
    uint64_t lzmaMiB = 64;
    uint64_t deltaMiB = 256;
    int rounds = 3;
    int preset = 6;
    std::string dir;
    bool keep = false;
};

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void PutLE32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// One chunk from a .lzma file (13-byte header: 5 property bytes, 8-byte size) and its size.
std::string ChunkFromLzmaAlone(const std::string& alone, uint32_t decodedSize) {
    std::string chunk(LZMA_CHUNK_MAGIC, 4);
    PutLE32(chunk, decodedSize);
    PutLE32(chunk, uint32_t(LZMA_CHUNK_HEADER_SIZE + alone.size() - 13));
    chunk.append(alone, 0, LZMA_CHUNK_PROPS_SIZE);
    chunk.append(alone, 13, std::string::npos);
    return chunk;
}

bool SameFiles(const std::string& a, const std::string& b) {
    return Shell("cmp -s '" + a + "' '" + b + "'");
}

struct Best {
    Measure ours, theirs;
};

// Prints the comparison and its rows of the summary table: throughput against the tool's at
// least speedTarget and, when memoryTarget is given, peak memory at most that many times the
// tool's.
void Report(const char* what, const char* tool, uint64_t bytes, const Best& b, double speedTarget,
            double memoryTarget = 0) {
    const double mib = double(bytes) / (1 << 20);
    std::printf("%-34s ours %7.2f s %8.1f MiB/s peak %7.1f MiB | tool %7.2f s %8.1f MiB/s peak %7.1f MiB | ratio %.2f\n",
                what, b.ours.seconds, mib / b.ours.seconds, b.ours.peakKiB / 1024.0, b.theirs.seconds,
                mib / b.theirs.seconds, b.theirs.peakKiB / 1024.0, b.theirs.seconds / b.ours.seconds);
    const std::string against = std::string(" against ") + tool;
    benchtable::AtLeast(what + against, benchtable::Figure(mib / b.ours.seconds, "MiB/s"),
                        benchtable::Figure(mib / b.theirs.seconds, "MiB/s"), b.theirs.seconds / b.ours.seconds,
                        speedTarget);
    if (memoryTarget > 0) {
        benchtable::AtMost(std::string(what) + ", peak memory", benchtable::Figure(b.ours.peakKiB / 1024.0, "MiB"),
                           benchtable::Figure(b.theirs.peakKiB / 1024.0, "MiB"),
                           double(b.ours.peakKiB) / double(b.theirs.peakKiB), memoryTarget);
    }
}

int ChildUnLzma(const std::string& workDir, const std::string& member) {
    QzPackageUnpacker unpacker(workDir);
    return unpacker.DoUnLzma(member) ? 0 : 1;
}

int ChildApply(const std::string& source, const std::string& delta, const std::string& output) {
    return QzPatcher_xdelta::Instance().ApplyDelta(source, delta, output) == QZP_SUCCESS ? 0 : 1;
}

int RunBench(const Options& o, const std::string& self) {
    const std::string dir = o.dir.empty() ? (fs::temp_directory_path() / "dav-bench-patch").string() : o.dir;
    fs::create_directories(dir);
    fs::current_path(dir);  // the launcher's log and the working directories land here
    std::printf("working in %s, best of %d rounds, xz preset %d\n", dir.c_str(), o.rounds, o.preset);

    // 1. LZMA.
    const uint64_t lzmaBytes = o.lzmaMiB << 20;
    const uint32_t kChunk = 4u << 20;
    std::printf("preparing %llu MiB of LZMA data...\n", (unsigned long long)o.lzmaMiB);
    std::fflush(stdout);
    WriteMixedFile("lzma.data", lzmaBytes, 1);
    const std::string preset = "-" + std::to_string(o.preset);
    if (!Shell("xz --format=lzma " + preset + " -T1 -c lzma.data > lzma.whole")) return 1;
    {
        std::ofstream m("member.whole", std::ios::binary | std::ios::trunc);
        m << ChunkFromLzmaAlone(ReadAll("lzma.whole"), uint32_t(lzmaBytes));
    }
    // The same data in 4 MiB pieces, each its own .lzma stream and its own chunk.
    Shell("rm -rf pieces && mkdir pieces && split -b " + std::to_string(kChunk) + " -d -a 4 lzma.data pieces/p");
    std::vector<std::string> pieces;
    for (const auto& e : fs::directory_iterator("pieces")) pieces.push_back(e.path().string());
    std::sort(pieces.begin(), pieces.end());
    {
        std::ofstream m("member.chunked", std::ios::binary | std::ios::trunc);
        for (const std::string& p : pieces) {
            if (!Shell("xz --format=lzma " + preset + " -T1 -c '" + p + "' > '" + p + ".lzma'")) return 1;
            m << ChunkFromLzmaAlone(ReadAll(p + ".lzma"), uint32_t(fs::file_size(p)));
        }
    }
    std::printf("member: one chunk %llu bytes, %zu chunks %llu bytes\n",
                (unsigned long long)fs::file_size("member.whole"), pieces.size(),
                (unsigned long long)fs::file_size("member.chunked"));

    Best whole, chunked;
    for (int r = 0; r < o.rounds; ++r) {
        fs::create_directories("work/Unzip");
        fs::copy_file("member.whole", "work/Unzip/m", fs::copy_options::overwrite_existing);
        Keep(whole.ours, Timed({self, "--child-unlzma", "work/", "m"}));
        if (!SameFiles("work/Unzip/m", "lzma.data")) { std::fprintf(stderr, "DoUnLzma output differs\n"); return 1; }
        Keep(whole.theirs, Timed({"/usr/bin/xz", "--format=lzma", "-d", "-c", "lzma.whole"}, "xz.out"));
        if (!SameFiles("xz.out", "lzma.data")) { std::fprintf(stderr, "xz output differs\n"); return 1; }

        fs::copy_file("member.chunked", "work/Unzip/m", fs::copy_options::overwrite_existing);
        Keep(chunked.ours, Timed({self, "--child-unlzma", "work/", "m"}));
        if (!SameFiles("work/Unzip/m", "lzma.data")) { std::fprintf(stderr, "DoUnLzma output differs\n"); return 1; }
        Measure sum;
        sum.ok = true;
        for (const std::string& p : pieces) {
            const Measure m = Timed({"/usr/bin/xz", "--format=lzma", "-d", "-c", p + ".lzma"}, "xz.out");
            sum.ok = sum.ok && m.ok;
            sum.seconds += m.seconds;
            sum.peakKiB = std::max(sum.peakKiB, m.peakKiB);
        }
        Keep(chunked.theirs, sum);
        fs::remove("xz.out");
    }
    Report("DoUnLzma, one chunk", "xz", lzmaBytes, whole, 0.9, 2.0);
    Report("DoUnLzma, 4 MiB chunks", "xz per chunk", lzmaBytes, chunked, 1.6, 2.0);
    std::fflush(stdout);

    // 2. Deltas.
    const uint64_t deltaBytes = o.deltaMiB << 20;
    std::printf("preparing %llu MiB source, target and delta...\n", (unsigned long long)o.deltaMiB);
    std::fflush(stdout);
    WriteMixedFile("delta.source", deltaBytes, 2);
    WriteEditedFile("delta.source", "delta.target");
    fs::remove("delta.xd3");
    if (!Shell("xdelta3 -e -s delta.source delta.target delta.xd3")) return 1;
    std::printf("delta: %llu bytes for a %llu-byte target\n", (unsigned long long)fs::file_size("delta.xd3"),
                (unsigned long long)fs::file_size("delta.target"));
    Best apply;
    for (int r = 0; r < o.rounds; ++r) {
        Keep(apply.ours, Timed({self, "--child-apply", "delta.source", "delta.xd3", "ours.out"}));
        if (!SameFiles("ours.out", "delta.target")) { std::fprintf(stderr, "ApplyDelta output differs\n"); return 1; }
        fs::remove("tool.out");
        Keep(apply.theirs, Timed({"/usr/bin/xdelta3", "-d", "-s", "delta.source", "delta.xd3", "tool.out"}));
        if (!SameFiles("tool.out", "delta.target")) { std::fprintf(stderr, "xdelta3 output differs\n"); return 1; }
    }
    Report("ApplyDelta", "xdelta3 -d", fs::file_size("delta.target"), apply, 0.9);

    fs::current_path("/");
    if (!o.keep) fs::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--child-unlzma") return ChildUnLzma(args[1], args[2]);
    if (args.size() == 4 && args[0] == "--child-apply") return ChildApply(args[1], args[2], args[3]);
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--lzma-mib" && hasValue) o.lzmaMiB = std::stoull(args[++i]);
        else if (args[i] == "--delta-mib" && hasValue) o.deltaMiB = std::stoull(args[++i]);
        else if (args[i] == "--rounds" && hasValue) o.rounds = std::stoi(args[++i]);
        else if (args[i] == "--preset" && hasValue) o.preset = std::stoi(args[++i]);
        else if (args[i] == "--dir" && hasValue) o.dir = args[++i];
        else if (args[i] == "--keep") o.keep = true;
        else {
            std::fprintf(stderr, "usage: bench_patch [--lzma-mib N] [--delta-mib N] [--rounds N] [--preset P] [--dir D] [--keep]\n");
            return 2;
        }
    }
    return RunBench(o, fs::canonical("/proc/self/exe").string());
}
