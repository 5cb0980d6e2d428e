// The whole applier against a script of the standard tools doing the same steps:
//  1. an install of a client of N MiB (default 1024) from its install packages, against
//     "unzip" of every package into the game root;
//  2. one patch that changes every file of that client, half of them by deltas and half as
//     whole files, with plain members, against a script that checks every package with
//     "md5sum", extracts it with "unzip", strips each member's tag with "tail", applies the
//     deltas with "xdelta3 -d", checks every result with "md5sum" and puts it into the client
//     with "cp" to a temporary name and "mv";
//  3. the same patch with LZMA members (which the tools cannot read), ours only; --no-lzma
//     leaves it out (LZMA-compressing the whole-file half, incompressible by design, makes the
//     preparation slow at large sizes).
// Each run is a process of its own under /usr/bin/time -v: wall-clock time and peak resident
// memory. Our applier flushes every file to disk before it renames it into place; the
// script does not. Targets: at least as fast as the tools, peak memory flat in the size.
// Usage: bench_applier [--mib N] [--files N] [--rounds N] [--dir D] [--keep] [--no-lzma]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchTable.h"
#include "bench/patch/BenchData.h"
#include "bench/patch/TimedProcess.h"
#include "bench/patch/TreeFiles.h"
#include "patch/QzPatchInfo.h"
#include "patch/QzPatchUser.h"
#include "platform/Files.h"
#include "tools/publish/lib/InstallPageWriter.h"
#include "tools/publish/lib/PatchWriter.h"
#include "tools/publish/lib/VersionListWriter.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    uint64_t mib = 1024;
    int files = 16;
    int rounds = 1;
    std::string dir;
    bool keep = false;
    bool lzma = true;
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// True when every file of the version lies in the game root with its MD5.
bool ClientHas(const std::string& game, const std::vector<TreeFile>& files) {
    for (const TreeFile& f : files) {
        if (Md5(game + "/" + Slashes(f.path)) != f.md5) {
            std::fprintf(stderr, "wrong client file %s\n", f.path.c_str());
            return false;
        }
    }
    return true;
}

// A fresh game root whose launcher directory holds the given page or patch directory
// (hard links: the applier only renames and deletes them) and, with base, a client linked
// from base (both sides replace client files by rename, never in place).
bool FreshGame(const std::string& game, const std::string& stage, const std::string& stagedAs,
               const std::string& base) {
    fs::remove_all(game);
    fs::create_directories(game + "/launcher");
    if (!base.empty() && !Shell("cp -al '" + base + "/.' '" + game + "/'")) return false;
    return Shell("cp -al '" + stage + "' '" + game + "/launcher/" + stagedAs + "'");
}

void Report(const char* what, uint64_t bytes, const Measure& ours, const Measure* tools) {
    const double mib = double(bytes) / (1 << 20);
    std::printf("%-30s ours %7.2f s %7.1f MiB/s peak %7.1f MiB", what, ours.seconds, mib / ours.seconds,
                ours.peakKiB / 1024.0);
    if (tools != nullptr) {
        std::printf(" | tools %7.2f s %7.1f MiB/s peak %7.1f MiB | time ratio tools/ours %.2f", tools->seconds,
                    mib / tools->seconds, tools->peakKiB / 1024.0, tools->seconds / ours.seconds);
    }
    std::printf("\n");
    std::fflush(stdout);
    if (tools != nullptr) {
        benchtable::AtLeast(std::string("applier ") + what + " against the tools",
                            benchtable::Figure(mib / ours.seconds, "MiB/s"),
                            benchtable::Figure(mib / tools->seconds, "MiB/s"), tools->seconds / ours.seconds, 1.0);
    }
}

// The script of the standard tools for one patch, run in the launcher's directory.
std::string PatchScript(const std::string& patchDir, const QzPatchInfo& info) {
    std::string s = "set -e\nmkdir -p TempUpdata/Unzip\n";
    for (const PatchPackageInfo& p : info.GetPackageInfoVec()) {
        const std::string package = patchDir + "/" + p.m_strName;
        s += "echo '" + Lower(p.m_strMd5) + "  " + package + "' | md5sum -c --quiet\n";
        s += "unzip -q -o '" + package + "' -d TempUpdata/Unzip\n";
    }
    std::string copies;
    for (const PatchPackageInfo& p : info.GetPackageInfoVec()) {
        for (const PatchFileInfo& f : p.m_vecFiles) {
            const std::string path = Slashes(f.m_strFilePath);
            const std::string member = "TempUpdata/Unzip/" + path;
            const std::string work = "TempUpdata/" + path;
            const std::string installed = "../" + path;
            s += "mkdir -p \"$(dirname '" + work + "')\"\ntail -c +6 '" + member + "' > '" + work + "'\n";
            std::string finished = work;
            if (!f.m_strSrcMd5.empty()) {
                s += "echo '" + Lower(f.m_strSrcMd5) + "  " + installed + "' | md5sum -c --quiet\n";
                s += "xdelta3 -d -f -s '" + installed + "' '" + work + "' '" + member + "'\n";
                finished = member;
            }
            s += "echo '" + Lower(f.m_md5Check) + "  " + finished + "' | md5sum -c --quiet\n";
            copies += "cp '" + finished + "' '" + installed + ".tmp' && mv '" + installed + ".tmp' '" + installed + "'\n";
        }
    }
    return s + copies + "rm -rf TempUpdata '" + patchDir + "'\n";
}

int ChildInstall(const std::string& launcherDir) {
    fs::current_path(launcherDir);
    QzPatchUser user({});
    user.SetInstallFile("page\\intallinfo_1.0.0.ini", "page");
    return static_cast<int>(user.InstallGamePage());  // the exit status is the result's number
}

int ChildPatch(const std::string& launcherDir, const std::string& name) {
    fs::current_path(launcherDir);
    QzPatchUser user({});
    user.SetPatchFile(name, "patch");
    user.m_strClientDir = "..\\";
    return static_cast<int>(user.UpdatePatchFile());
}

int RunBench(const Options& o, const std::string& self) {
    const std::string dir = o.dir.empty() ? (fs::temp_directory_path() / "dav-bench-applier").string() : o.dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    const uint64_t fileBytes = (o.mib << 20) / uint64_t(o.files);
    std::printf("working in %s: %d files of %.1f MiB, best of %d rounds\n", dir.c_str(), o.files,
                double(fileBytes) / (1 << 20), o.rounds);
    const auto start = std::chrono::steady_clock::now();
    const auto step = [&](const char* what) {
        std::printf("%6.1f s  %s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    what);
        std::fflush(stdout);
    };
    step("preparing the two versions");

    // Version 1.0.0; in 1.0.1 the even files are edited (deltas), the odd ones replaced.
    for (int i = 0; i < o.files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "client/data/f%02d.pak", i);
        fs::create_directories("src1/client/data");
        fs::create_directories("src2/client/data");
        WriteMixedFile("src1/" + std::string(name), fileBytes, uint32_t(i + 1));
        if (i % 2 == 0) {
            WriteEditedFile("src1/" + std::string(name), "src2/" + std::string(name));
        } else {
            WriteRandomFile("src2/" + std::string(name), fileBytes, uint32_t(i + 100));
        }
    }
    std::vector<TreeFile> v1 = Files("src1");
    const std::vector<TreeFile> v2 = Files("src2");
    std::vector<VersionListEntry> entries;
    std::string error;
    if (!ScanTree("src1", {}, entries, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    platform::WriteWholeFile("GameInfo-1.0.0.ini", FormatVersionList("1.0.0", entries));
    std::vector<TreeFile> installFiles = v1;
    installFiles.push_back({"GameInfo.ini", fs::absolute("GameInfo-1.0.0.ini").string(), Md5("GameInfo-1.0.0.ini"),
                            int64_t(fs::file_size("GameInfo-1.0.0.ini"))});
    std::sort(installFiles.begin(), installFiles.end(),
              [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
    step("publishing the install page");
    if (!PublishInstallPage("www/InstallVersion", "1.0.0", installFiles, {}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const bool lzma : {false, true}) {
        if (lzma && !o.lzma) continue;
        step(lzma ? "publishing the patch with LZMA members" : "publishing the patch with plain members");
        PatchOptions options;
        options.member.lzma = lzma;
        options.member.lzmaOptions.level = 1;
        PatchStats stats;
        const std::string out = lzma ? "www/lzma" : "www/plain";
        if (!PublishPatch(out, "1.0.0", v1, "1.0.1", v2, options, &stats, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("patch (%s members): %d updates, %d as deltas, %d packages\n", lzma ? "LZMA" : "plain",
                    stats.updates, stats.deltas, stats.packages);
    }
    const std::string page = fs::absolute("www/InstallVersion/InstallPage_1.0.0").string();
    const std::string name = "patchinfo_1.0.0_1.0.1.ini";
    QzPatchInfo info;
    fs::copy_file("www/plain/AutoPatch_1.0.0_1.0.1/" + name, "plain-description.ini");
    info.InputPatchInfoFile("plain-description.ini");

    step("running");
    // 1. Install.
    Measure ours, tools;
    const std::string game = fs::absolute("game").string();
    for (int r = 0; r < o.rounds; ++r) {
        if (!FreshGame(game, page, "page", "")) return 1;
        Keep(ours, Timed({self, "--child-install", game + "/launcher"}));
        if (!ClientHas(game, v1)) return 1;
        if (!FreshGame(game, page, "page", "")) return 1;
        std::string script = "set -e\ncd '" + game + "'\n";
        for (const PatchPackageInfo& p : [&] {
                 QzPatchInfo install;
                 install.InputInstallInfoFile(page + "/intallinfo_1.0.0.ini");
                 return install.GetPackageInfoVec();
             }()) {
            script += "unzip -q -o 'launcher/page/" + p.m_strName + "' -d .\n";
        }
        platform::WriteWholeFile("install.sh", script);
        Keep(tools, Timed({"/bin/bash", fs::absolute("install.sh").string()}));
        if (!ClientHas(game, v1)) return 1;
    }
    Report("install", o.mib << 20, ours, &tools);
    // The installed client, kept as the base of every patch run.
    const std::string base = fs::absolute("base").string();
    fs::remove_all(base);
    fs::rename(game, base);
    fs::remove_all(base + "/launcher");

    // 2. and 3. The patch.
    Measure plain, lzma, script;
    for (int r = 0; r < o.rounds; ++r) {
        if (!FreshGame(game, fs::absolute("www/plain/AutoPatch_1.0.0_1.0.1").string(), "patch", base)) return 1;
        Keep(plain, Timed({self, "--child-patch", game + "/launcher", name}));
        if (!ClientHas(game, v2)) return 1;

        if (!FreshGame(game, fs::absolute("www/plain/AutoPatch_1.0.0_1.0.1").string(), "patch", base)) return 1;
        platform::WriteWholeFile("patch.sh", "cd '" + game + "/launcher'\n" + PatchScript("patch", info));
        Keep(script, Timed({"/bin/bash", fs::absolute("patch.sh").string()}));
        if (!ClientHas(game, v2)) return 1;

        if (!o.lzma) continue;
        if (!FreshGame(game, fs::absolute("www/lzma/AutoPatch_1.0.0_1.0.1").string(), "patch", base)) return 1;
        Keep(lzma, Timed({self, "--child-patch", game + "/launcher", name}));
        if (!ClientHas(game, v2)) return 1;
    }
    Report("patch, plain members", o.mib << 20, plain, &script);
    if (o.lzma) Report("patch, LZMA members", o.mib << 20, lzma, nullptr);

    fs::current_path("/");
    if (!o.keep) fs::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--child-install") return ChildInstall(args[1]);
    if (args.size() == 3 && args[0] == "--child-patch") return ChildPatch(args[1], args[2]);
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--mib" && hasValue) o.mib = std::stoull(args[++i]);
        else if (args[i] == "--files" && hasValue) o.files = std::max(2, std::stoi(args[++i]));
        else if (args[i] == "--rounds" && hasValue) o.rounds = std::stoi(args[++i]);
        else if (args[i] == "--dir" && hasValue) o.dir = args[++i];
        else if (args[i] == "--keep") o.keep = true;
        else if (args[i] == "--no-lzma") o.lzma = false;
        else {
            std::fprintf(stderr, "usage: bench_applier [--mib N] [--files N] [--rounds N] [--dir D] [--keep] [--no-lzma]\n");
            return 2;
        }
    }
    return RunBench(o, fs::canonical("/proc/self/exe").string());
}
