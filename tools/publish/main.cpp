// dav-publish: builds an update-server tree from client directories.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/PathResolve.h"
#include "tools/publish/lib/ReleaseSigner.h"
#include "tools/publish/lib/TreePublisher.h"

namespace {

// Printed to stdout by --help and to stderr after each usage problem.
const char kHelp[] =
    "usage: dav-publish --out DIR --game VERSION=DIR [--game VERSION=DIR ...] [options]\n"
    "       dav-publish --keygen DIR\n"
    "       dav-publish --resign --out DIR --sign KEYFILE [--expire-days N]\n"
    "\n"
    "Builds the update-server tree the launcher reads, below DIR (the server's base\n"
    "directory, for example www/VELDMOR), from one client directory per game version,\n"
    "oldest first:\n"
    "  GameVersion\\version, GameVersion\\Game_<v>\\GameInfo.ini and files\n"
    "      the newest version's file list (size, CRC-32, MD5) and files, for the repair;\n"
    "  InstallVersion\\version, InstallVersion\\InstallPage_<v>\\intallinfo_<v>.ini\n"
    "      and ZIP packages of the newest version (or of --install's), for the install;\n"
    "  AutoPatch\\AutoPatch.ini and AutoPatch\\AutoPatch_<f>_<t>\\patchinfo_<f>_<t>.ini\n"
    "      with ZIP packages, one patch for each pair of consecutive versions: added\n"
    "      files whole, changed files as VCDIFF deltas (QZXD tag) or whole (QZCP tag),\n"
    "      removed files as delete entries; members LZMA-chunked;\n"
    "  LauncherVersion\\version, LauncherVersion\\Launcher_<v>\\GameInfo.ini and files\n"
    "      with --launcher, for the launcher's self-update.\n"
    "Each version's GameInfo.ini is made from its directory; every size, CRC-32 and MD5\n"
    "is filled in.\n"
    "\n"
    "options:\n"
    "  --launcher VERSION=DIR  also publish the launcher's files\n"
    "  --install VERSION       build the install page of this --game version instead of\n"
    "                          the newest; new players install it, then patch up\n"
    "  --envelope              wrap file lists and patch descriptions in the envelope\n"
    "  --envelope-install      wrap the install description too (the install then finds\n"
    "                          no packages in it)\n"
    "  --lzma-level N          LZMA level of package members, 0-9 (default 5)\n"
    "  --chunk-kib N           decoded bytes per LZMA chunk, in KiB (default 4096)\n"
    "  --dict-kib N            LZMA dictionary size in KiB (default 16384, at most a chunk)\n"
    "  --no-lzma               members without the LZMA layer\n"
    "  --no-deltas             changed files always whole\n"
    "  --package-mib N         start a new package after N MiB of members (default 64)\n"
    "\n"
    "signed releases:\n"
    "  --keygen DIR            write a new Ed25519 key pair: DIR/release.key (private,\n"
    "                          mode 0600; keep it out of the served tree) and\n"
    "                          DIR/release.pub (build the launcher with it:\n"
    "                          cmake -DDAV_RELEASE_PUBLIC_KEY=DIR/release.pub)\n"
    "  --sign KEYFILE          write a signature file <file>.sig beside every version\n"
    "                          file, file list, patch history and description, with the\n"
    "                          next release sequence number (kept in DIR/release.seq)\n"
    "  --expire-days N         the signatures expire after N days (default 30)\n"
    "  --resign                only sign the tree already in --out again (before its\n"
    "                          signatures expire); needs --sign\n"
    "  --help                  this text\n";

// The publisher works in the launcher's narrow text (code page 936), so directories given
// on the command line (UTF-8) are converted; false when 936 cannot hold one.
bool NarrowDirectory(const std::string& text, std::string& dir) { return platform::DiskNameToNarrow(text, dir); }

// Splits at the first "=", so "1.0.2=D:\client=a" gives version "1.0.2" and directory
// "D:\client=a"; an empty version or directory, or no "=", is rejected.
bool ParseVersionDir(const std::string& text, VersionSource& source) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
    source.version = text.substr(0, eq);
    return NarrowDirectory(text.substr(eq + 1), source.dir);
}

// Only a text consumed to its end is a number: "12x" stops at "x" and fails, and "" fails through
// the empty check.
bool ParseNumber(const std::string& text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && end != nullptr && *end == '\0';
}

// Exit code 2 marks a usage problem, apart from 1 for a failed publish, key generation or signing.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "dav-publish: %s\n%s", problem.c_str(), kHelp);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PublishRequest request;
    SignRequest sign;
    bool resign = false;
    // Options are read left to right: a repeated single-value option keeps its last value, while
    // each --game is appended, so their order on the command line is the oldest-first order the
    // publisher needs.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to the final branch and is
        // reported as a bad argument.
        const bool hasValue = i + 1 < argc;
        unsigned long long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--keygen" && hasValue) {
            std::string error;
            if (!GenerateReleaseKeys(argv[++i], &error)) {
                std::fprintf(stderr, "dav-publish: %s\n", error.c_str());
                return 1;
            }
            std::printf("release key pair written: %s/%s (private) and %s/%s\n", argv[i], RELEASE_PRIVATE_KEY_FILE,
                        argv[i], RELEASE_PUBLIC_KEY_FILE);
            return 0;
        } else if (arg == "--sign" && hasValue) {
            sign.keyPath = argv[++i];
        } else if (arg == "--resign") {
            resign = true;
        } else if (arg == "--expire-days" && hasValue && ParseNumber(argv[++i], number) && number > 0 &&
                   number <= 3650) {
            sign.lifetimeSeconds = static_cast<int64_t>(number) * 24 * 3600;
        } else if (arg == "--out" && hasValue) {
            if (!NarrowDirectory(argv[++i], request.outDir)) {
                return Usage("--out names a directory code page 936 cannot hold");
            }
        } else if (arg == "--game" && hasValue) {
            VersionSource source;
            if (!ParseVersionDir(argv[++i], source)) return Usage("--game wants VERSION=DIR (DIR in code page 936)");
            request.game.push_back(source);
        } else if (arg == "--launcher" && hasValue) {
            VersionSource source;
            if (!ParseVersionDir(argv[++i], source)) return Usage("--launcher wants VERSION=DIR (DIR in code page 936)");
            request.launcher = source;
        } else if (arg == "--install" && hasValue) {
            // Kept as given, without the code page 936 conversion, since it names a version and
            // not a directory.
            request.installVersion = argv[++i];
        } else if (arg == "--envelope") {
            request.envelope = true;
        } else if (arg == "--envelope-install") {
            request.envelopeInstall = true;
        } else if (arg == "--no-lzma") {
            request.patch.member.lzma = false;
        } else if (arg == "--no-deltas") {
            request.patch.deltas = false;
        } else if (arg == "--lzma-level" && hasValue && ParseNumber(argv[++i], number) && number <= 9) {
            request.patch.member.lzmaOptions.level = int(number);
        } else if (arg == "--chunk-kib" && hasValue && ParseNumber(argv[++i], number) && number > 0 &&
                   number <= 256 * 1024) {
            request.patch.member.lzmaOptions.chunkSize = uint32_t(number * 1024);
        } else if (arg == "--dict-kib" && hasValue && ParseNumber(argv[++i], number) && number >= 4 &&
                   number <= 1024 * 1024) {
            request.patch.member.lzmaOptions.dictionarySize = uint32_t(number * 1024);
        } else if (arg == "--package-mib" && hasValue && ParseNumber(argv[++i], number) && number > 0) {
            // Shifting by 20 multiplies by 1048576, so 64 MiB gives 67108864 bytes.
            request.patch.packageBytes = number << 20;
        } else {
            return Usage("bad argument: " + arg);
        }
    }
    // These checks run after the loop, so the options may come in any order.
    if (request.outDir.empty()) return Usage("--out is required");
    if (resign && sign.keyPath.empty()) return Usage("--resign needs --sign KEYFILE");
    // --resign needs no --game; any --game given with it is not published.
    if (!resign && request.game.empty()) return Usage("at least one --game is required");

    const auto say = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    std::string error;
    // Copied after parsing, so --sign may come before or after --out.
    sign.outDir = request.outDir;
    // Publishing comes first and signing runs only when --sign was given and publishing succeeded
    // or was skipped by --resign; both steps share error, so the step that failed supplies the
    // message.
    const bool ok = (resign || PublishTree(request, say, &error)) &&
                    (sign.keyPath.empty() || SignReleaseTree(sign, say, &error));
    if (!ok) {
        std::fprintf(stderr, "dav-publish: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
