#pragma once
// The detached signature that the publisher writes beside every release metadata file
// (version files, file lists, the patch history and the descriptions), and the launcher's
// check of it. A signature file is "<file>.sig": five lines of ASCII text ending in LF,
//
//   DAVureruvo-release-signature 1
//   path LauncherVersion/version
//   sequence 12
//   expires 1767225600
//   signature <128 hexadecimal digits>
//
// The Ed25519 signature covers the first four lines followed by the line
// "sha512 <128 hexadecimal digits of the file's SHA-512>\n", so it binds the file's exact
// bytes, the path it is published at below the base ("/" between components), the
// release's sequence number and the expiry (seconds since 1970-01-01 UTC).

#include <cstdint>
#include <string>
#include <string_view>

// Sizes of Ed25519 keys and signatures, in bytes.
inline constexpr size_t RELEASE_KEY_BYTES = 32;
inline constexpr size_t RELEASE_SIGNATURE_BYTES = 64;
// What the launcher appends to a metadata file's address and local name for its signature.
inline constexpr const char* RELEASE_SIGNATURE_SUFFIX = ".sig";
// A signature file is never longer than this; a longer one is malformed.
inline constexpr uint64_t RELEASE_SIGNATURE_MAX_BYTES = 1024;

struct ReleaseSignature {
    std::string path;        // below the base, "/" between components
    uint64_t sequence = 0;   // grows with every signing by one key
    int64_t expires = 0;     // seconds since 1970-01-01 UTC
    std::string signature;   // RELEASE_SIGNATURE_BYTES raw bytes
};

// A published path as the signature names it: "\" becomes "/", leading separators go.
std::string ReleasePath(std::string_view path);

// The text of a signature file.
std::string FormatReleaseSignature(const ReleaseSignature& signature);
// Reads the text of a signature file; false when it is not exactly the five lines above.
bool ParseReleaseSignature(std::string_view text, ReleaseSignature& signature);

// The bytes that the Ed25519 signature covers, for a file whose SHA-512 is sha512 (raw).
std::string ReleaseSignedMessage(const ReleaseSignature& signature, std::string_view sha512);
// The SHA-512 (raw bytes) of the file at path, read through the platform layer.
bool ReleaseFileDigest(const std::string& path, std::string& sha512);

// Ed25519 over message with a public key of RELEASE_KEY_BYTES raw bytes.
bool VerifyReleaseMessage(std::string_view publicKey, std::string_view message, std::string_view signature);

// Hexadecimal text (lower case) of bytes, and back; false on odd length or another character.
std::string ReleaseHex(std::string_view bytes);
bool ParseReleaseHex(std::string_view text, std::string& bytes);
