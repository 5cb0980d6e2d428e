/*
 * Makes Ed25519 release keys with Crypto++ and signs the release metadata of a published tree.
 * GenerateReleaseKeys writes the private seed as hexadecimal into a new 0600 file, with the
 * derived public key beside it. SignReleaseTree reads that seed and lists the metadata files with
 * ReleaseMetadataFiles. It then takes one sequence number from the file beside the key, plus one
 * expiry. For each file it signs a message built from its relative path, digest, sequence and
 * expiry, and writes the result as a signature file next to it.
 */
#include "tools/publish/lib/ReleaseSigner.h"

#include "common/LayoutNames.h"
#include "download/ReleaseSignature.h"

#include <cryptopp/osrng.h>
#include <cryptopp/xed25519.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// Reads the whole file in binary mode; false when the file cannot be opened or the stream reports
// a hard read error.
bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream data;
    data << in.rdbuf();
    text = data.str();
    return !in.bad();
}

// Writes text to a temporary sibling and renames it over path.
bool ReplaceText(const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The inner block closes the stream before the rename, so the renamed file holds all of
        // the text.
        if (!(out << text) || !out.flush()) return false;
    }
    std::error_code ec;
    // On POSIX the rename replaces path in one step, so a reader sees either the old text or the
    // new.
    fs::rename(temp, path, ec);
    return !ec;
}

// Creates path with mode 0600, failing when it exists.
bool CreatePrivateFile(const fs::path& path, const std::string& text) {
    // O_EXCL makes creation fail when the file already exists, so an existing key is never
    // truncated. Mode 0600, less any umask bits, keeps the file to its owner.
    const int fd = ::open(path.string().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    // A short write counts as failure, and the descriptor is closed either way.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

// The hexadecimal text of a key file: its first line, without blanks at the ends.
bool ReadKeyFile(const fs::path& path, std::string& bytes) {
    std::string text;
    if (!ReadText(path, text)) return false;
    // Only the text before the first line break is parsed, which drops the newline
    // GenerateReleaseKeys writes; the seed must decode to exactly RELEASE_KEY_BYTES bytes.
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return ParseReleaseHex(text, bytes) && bytes.size() == RELEASE_KEY_BYTES;
}

std::string PublicKeyOf(const std::string& seed) {
    // The public key is derived by building a signer from the seed and reading the public half of
    // its private key.
    const CryptoPP::ed25519::Signer signer(reinterpret_cast<const CryptoPP::byte*>(seed.data()));
    const auto& key = static_cast<const CryptoPP::ed25519PrivateKey&>(signer.GetPrivateKey());
    return std::string(reinterpret_cast<const char*>(key.GetPublicKeyBytePtr()), RELEASE_KEY_BYTES);
}

// Takes the next sequence number from the file beside the private key and records it.
bool NextSequence(const fs::path& sequenceFile, uint64_t& sequence, std::string* error) {
    uint64_t last = 0;
    std::string text;
    // A missing file means nothing was signed yet: last stays 0, so the first sequence is 1.
    if (fs::exists(sequenceFile)) {
        if (!ReadText(sequenceFile, text)) return Fail(error, "cannot read " + sequenceFile.string());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), last);
        // After the line breaks are stripped, the text must be decimal digits only: "12" is
        // accepted, while " 12", "12a" or an empty file are refused.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
            return Fail(error, sequenceFile.string() + " does not hold a sequence number");
        }
    }
    // UINT64_MAX has no successor, so signing is refused rather than wrapping to 0.
    if (last == UINT64_MAX) return Fail(error, sequenceFile.string() + " is at its last number");
    sequence = last + 1;
    // The new number is recorded before any signature is written, so a signing that fails later
    // still uses it up and the next run takes a fresh one.
    if (!ReplaceText(sequenceFile, std::to_string(sequence) + "\n")) {
        return Fail(error, "cannot write " + sequenceFile.string());
    }
    return true;
}

}  // namespace

bool GenerateReleaseKeys(const std::string& dir, std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Fail(error, "cannot make " + dir + ": " + ec.message());
    const fs::path keyPath = fs::path(dir) / RELEASE_PRIVATE_KEY_FILE;
    // The existence check gives a clear message; the O_EXCL in CreatePrivateFile still refuses if
    // the file appears in between.
    if (fs::exists(keyPath)) return Fail(error, keyPath.string() + " exists: a private key is never replaced");
    CryptoPP::AutoSeededRandomPool random;
    std::string seed(RELEASE_KEY_BYTES, '\0');
    // The seed is RELEASE_KEY_BYTES bytes from Crypto++'s auto-seeded generator.
    random.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(seed.data()), seed.size());
    if (!CreatePrivateFile(keyPath, ReleaseHex(seed) + "\n")) return Fail(error, "cannot write " + keyPath.string());
    const fs::path pubPath = fs::path(dir) / RELEASE_PUBLIC_KEY_FILE;
    // Unlike the private key, the public file is replaced through ReplaceText when it already
    // exists.
    if (!ReplaceText(pubPath, ReleaseHex(PublicKeyOf(seed)) + "\n")) {
        return Fail(error, "cannot write " + pubPath.string());
    }
    return true;
}

std::vector<std::string> ReleaseMetadataFiles(const std::string& outDir) {
    std::vector<std::string> files;
    const fs::path base(outDir);
    const auto add = [&](const fs::path& path) {
        // Only existing regular files are listed, each relative to outDir with "/" separators.
        if (fs::is_regular_file(path)) files.push_back(fs::relative(path, base).generic_string());
    };
    // The files of one version directory whose name begins with prefix.
    const auto eachDir = [&](const char* area, const char* prefix, const std::function<void(const fs::path&)>& fn) {
        std::error_code ec;
        // A missing area directory sets ec and yields no entries, so that area contributes
        // nothing.
        for (const auto& entry : fs::directory_iterator(base / area, ec)) {
            // rfind(prefix, 0) == 0 tests that the directory name starts with prefix.
            if (entry.is_directory() && entry.path().filename().string().rfind(prefix, 0) == 0) fn(entry.path());
        }
    };
    for (const char* area : {LAUNCHER_AREA, GAME_AREA, INSTALL_AREA}) add(base / area / SERVER_VERSION_FILE_NAME);
    add(base / PATCH_AREA / PATCH_HISTORY_FILE_NAME);
    eachDir(LAUNCHER_AREA, LAUNCHER_VERSION_PREFIX, [&](const fs::path& d) { add(d / VERSION_LIST_FILE_NAME); });
    eachDir(GAME_AREA, GAME_VERSION_PREFIX, [&](const fs::path& d) { add(d / VERSION_LIST_FILE_NAME); });
    eachDir(INSTALL_AREA, INSTALL_PAGE_PREFIX, [&](const fs::path& d) {
        // The install description is named from the folder name with the prefix removed.
        add(d / InstallInfoName(d.filename().string().substr(std::string(INSTALL_PAGE_PREFIX).size())));
    });
    eachDir(PATCH_AREA, PATCH_DIR_PREFIX, [&](const fs::path& d) {
        // "AutoPatch_<old>_<new>" holds the description "patchinfo_<old>_<new>.ini"; every
        // split of "<old>_<new>" at a "_" names the same file.
        const std::string versions = d.filename().string().substr(std::string(PATCH_DIR_PREFIX).size());
        if (const size_t cut = versions.find('_'); cut != std::string::npos) {
            // A versions text of "1.0_2.0" is cut at its first "_" into 1.0 and 2.0; a name with
            // no "_" adds nothing.
            add(d / PatchInfoName(versions.substr(0, cut), versions.substr(cut + 1)));
        }
    });
    // Sorted, so signing order and the returned list are the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

bool SignReleaseTree(const SignRequest& request, const std::function<void(const std::string&)>& progress,
                     std::string* error) {
    std::string seed;
    if (!ReadKeyFile(request.keyPath, seed)) {
        return Fail(error, request.keyPath + " is not a release private key (see --keygen)");
    }
    const std::vector<std::string> files = ReleaseMetadataFiles(request.outDir);
    // Checked before the sequence is taken, so a bad key or an empty tree uses no number.
    if (files.empty()) return Fail(error, "no release metadata to sign below " + request.outDir);
    ReleaseSignature signature;
    if (!NextSequence(fs::path(request.keyPath).parent_path() / RELEASE_SEQUENCE_FILE, signature.sequence, error)) {
        return false;
    }
    const int64_t now = request.now != 0 ? request.now : static_cast<int64_t>(std::time(nullptr));
    // With the default lifetime of 30 days, expires is now + 2,592,000 seconds.
    signature.expires = now + request.lifetimeSeconds;
    const CryptoPP::ed25519::Signer signer(reinterpret_cast<const CryptoPP::byte*>(seed.data()));
    CryptoPP::AutoSeededRandomPool random;
    for (const std::string& file : files) {
        const std::string path = (fs::path(request.outDir) / file).string();
        std::string digest;
        if (!ReleaseFileDigest(path, digest)) return Fail(error, "cannot read " + path);
        signature.path = ReleasePath(file);
        const std::string message = ReleaseSignedMessage(signature, digest);
        // Sized to RELEASE_SIGNATURE_BYTES before SignMessage writes into it. Each file keeps the
        // shared sequence and expiry; only the path and signature change.
        signature.signature.assign(RELEASE_SIGNATURE_BYTES, '\0');
        signer.SignMessage(random, reinterpret_cast<const CryptoPP::byte*>(message.data()), message.size(),
                           reinterpret_cast<CryptoPP::byte*>(signature.signature.data()));
        if (!ReplaceText(path + RELEASE_SIGNATURE_SUFFIX, FormatReleaseSignature(signature))) {
            return Fail(error, "cannot write " + path + RELEASE_SIGNATURE_SUFFIX);
        }
    }
    if (progress) {
        // The expiry as the publisher plans with it: a UTC date and time, and the number the
        // signature files carry.
        const std::chrono::sys_seconds expires{std::chrono::seconds{signature.expires}};
        const auto day = std::chrono::floor<std::chrono::days>(expires);
        const std::chrono::year_month_day date{day};
        // The time of day is the remainder after whole days: 3,661 seconds past midnight prints as
        // 01:01.
        const std::chrono::hh_mm_ss time{expires - day};
        char when[48];
        std::snprintf(when, sizeof when, "%04d-%02u-%02u %02d:%02d UTC", int(date.year()), unsigned(date.month()),
                      unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()));
        progress("signed " + std::to_string(files.size()) + " metadata files, release sequence " +
                 std::to_string(signature.sequence) + ", valid until " + when + " (" +
                 std::to_string(signature.expires) + ")");
    }
    return true;
}
