/*
 * Writes and reads the five-line signature text, builds the exact message that Ed25519 signs,
 * hashes files with SHA-512 and checks signatures through Crypto++. SignedLines gives the four
 * lines shared by the signature file and the signed message, so the two differ only in their last
 * line. Parsing is strict: every line must end in LF, keys must come in a fixed order, and nothing
 * may follow the signature line.
 */
#include "download/ReleaseSignature.h"

#include "download/QzChecksumHashed.h"
#include "platform/Files.h"

#include <cryptopp/sha.h>
#include <cryptopp/xed25519.h>

#include <charconv>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kFirstLine = "DAVureruvo-release-signature 1";
constexpr std::string_view kPath = "path ";
constexpr std::string_view kSequence = "sequence ";
constexpr std::string_view kExpires = "expires ";
constexpr std::string_view kSignature = "signature ";
constexpr std::string_view kDigest = "sha512 ";

// Takes the next LF-ended line of text; false when there is none.
bool TakeLine(std::string_view& text, std::string_view& line) {
    // A last line without LF is not taken, so a signature file cut short fails to parse.
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// The value of a line "<key><value>"; false when the line has another key or no value.
bool TakeValue(std::string_view& text, std::string_view key, std::string_view& value) {
    std::string_view line;
    // A missing key, another key, or a key with nothing after it (such as "path " alone) makes the
    // line fail.
    if (!TakeLine(text, line) || line.substr(0, key.size()) != key || line.size() == key.size()) return false;
    value = line.substr(key.size());
    return true;
}

// A decimal number that is all of text (no sign, no blanks).
template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
    // The first-character check refuses a sign or a blank before from_chars sees it; trailing
    // characters and values out of range fail as well, so "12x" or a sequence above 2^64-1 counts
    // as malformed.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// These bytes are the signed prefix and also the start of the file text, so any change here
// changes every message that has been signed.
std::string SignedLines(const ReleaseSignature& s) {
    return std::string(kFirstLine) + "\n" + std::string(kPath) + s.path + "\n" + std::string(kSequence) +
           std::to_string(s.sequence) + "\n" + std::string(kExpires) + std::to_string(s.expires) + "\n";
}

}  // namespace

std::string ReleasePath(std::string_view path) {
    std::string result(path);
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    // "\\a\\b" becomes "/a/b" and then "a/b"; a path made only of separators gives an empty
    // string.
    const size_t first = result.find_first_not_of('/');
    return first == std::string::npos ? std::string() : result.substr(first);
}

std::string FormatReleaseSignature(const ReleaseSignature& signature) {
    return SignedLines(signature) + std::string(kSignature) + ReleaseHex(signature.signature) + "\n";
}

bool ParseReleaseSignature(std::string_view text, ReleaseSignature& signature) {
    std::string_view line, path, sequence, expires, hex;
    if (!TakeLine(text, line) || line != kFirstLine) return false;
    if (!TakeValue(text, kPath, path) || !TakeValue(text, kSequence, sequence) ||
        !TakeValue(text, kExpires, expires) || !TakeValue(text, kSignature, hex) || !text.empty()) {
        return false;
    }
    ReleaseSignature parsed;
    parsed.path = std::string(path);
    // The fields go into a local first, so the caller's signature is left untouched when any check
    // fails.
    if (!ParseDecimal(sequence, parsed.sequence) || !ParseDecimal(expires, parsed.expires)) return false;
    // The hex must decode to exactly RELEASE_SIGNATURE_BYTES, that is 128 digits.
    if (!ParseReleaseHex(hex, parsed.signature) || parsed.signature.size() != RELEASE_SIGNATURE_BYTES) return false;
    signature = std::move(parsed);
    return true;
}

std::string ReleaseSignedMessage(const ReleaseSignature& signature, std::string_view sha512) {
    return SignedLines(signature) + std::string(kDigest) + ReleaseHex(sha512) + "\n";
}

bool ReleaseFileDigest(const std::string& path, std::string& sha512) {
    platform::File file;
    if (!file.Open(path, platform::File::Mode::Read)) return false;
    CryptoPP::SHA512 hash;
    // The file is hashed in blocks of FILE_BLOCK_SIZE, so it is never held whole; the buffer is
    // left uninitialised because only the bytes each read returns are hashed.
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(QzChecksumHashed::FILE_BLOCK_SIZE);
    for (;;) {
        const int64_t n = file.Read(block.get(), QzChecksumHashed::FILE_BLOCK_SIZE);
        // On a read error sha512 is left as it was.
        if (n < 0) return false;
        if (n == 0) break;
        hash.Update(block.get(), static_cast<size_t>(n));
    }
    std::string digest(CryptoPP::SHA512::DIGESTSIZE, '\0');
    hash.Final(reinterpret_cast<CryptoPP::byte*>(digest.data()));
    sha512 = std::move(digest);
    return true;
}

bool VerifyReleaseMessage(std::string_view publicKey, std::string_view message, std::string_view signature) {
    // The sizes are checked before the verifier is built, because its constructor reads
    // RELEASE_KEY_BYTES from the pointer.
    if (publicKey.size() != RELEASE_KEY_BYTES || signature.size() != RELEASE_SIGNATURE_BYTES) return false;
    const CryptoPP::ed25519::Verifier verifier(reinterpret_cast<const CryptoPP::byte*>(publicKey.data()));
    return verifier.VerifyMessage(reinterpret_cast<const CryptoPP::byte*>(message.data()), message.size(),
                                  reinterpret_cast<const CryptoPP::byte*>(signature.data()), signature.size());
}

std::string ReleaseHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble comes first: byte 0xA5 gives "a5".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

bool ParseReleaseHex(std::string_view text, std::string& bytes) {
    if (text.size() % 2 != 0) return false;
    std::string result;
    result.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // Each pair must parse as two base-16 digits; from_chars also accepts upper-case digits,
        // and "5g" stops after one character and fails the end check.
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2) return false;
        result += static_cast<char>(value);
    }
    bytes = std::move(result);
    return true;
}
