#pragma once
// The publisher's half of signed releases: making a key pair, and signing every release
// metadata file of a published tree with a detached signature file beside it.
//
// A key directory holds "release.key" (the private key: 64 hexadecimal digits of the
// Ed25519 seed, mode 0600), "release.pub" (64 hexadecimal digits of the public key, the file
// a launcher is built with) and, once something was signed, "release.seq" (the last
// release sequence number used, in decimal). Every signing takes the next number and
// records it before the first signature is written, so two trees signed with one key never
// share a number.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* RELEASE_PRIVATE_KEY_FILE = "release.key";
inline constexpr const char* RELEASE_PUBLIC_KEY_FILE = "release.pub";
inline constexpr const char* RELEASE_SEQUENCE_FILE = "release.seq";
// How long a signature stays valid unless told otherwise.
inline constexpr int64_t RELEASE_DEFAULT_LIFETIME_DAYS = 30;

// Writes a new key pair into dir (made when missing). Refuses to replace an existing private
// key. False, with a reason in error, on any failure.
bool GenerateReleaseKeys(const std::string& dir, std::string* error);

// The release metadata files of the tree below outDir, as paths relative to it ("/"
// between components): each area's "version", each version's "GameInfo.ini", the patch
// history, every patch and install description.
std::vector<std::string> ReleaseMetadataFiles(const std::string& outDir);

struct SignRequest {
    std::string outDir;              // the tree's base directory
    std::string keyPath;             // the private key file; its directory keeps the sequence
    int64_t lifetimeSeconds = RELEASE_DEFAULT_LIFETIME_DAYS * 24 * 3600;
    int64_t now = 0;                 // seconds since 1970-01-01 UTC; 0: the system clock
};

// Writes "<file>.sig" beside every metadata file of the tree, all with the next sequence
// number and an expiry lifetimeSeconds from now. progress (when set) gets one line. False,
// with a reason in error, on any failure (no metadata file at all is one).
bool SignReleaseTree(const SignRequest& request, const std::function<void(const std::string&)>& progress,
                     std::string* error);
