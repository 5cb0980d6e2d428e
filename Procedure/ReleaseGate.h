#pragma once
// What stands between a downloaded release metadata file and its reader: with the release
// public key built into the launcher, the file's signature is checked and the file kept
// only when it is accepted; the highest sequence number accepted for each published path is
// remembered in the registry under the game's key, so an older release replayed later is
// refused. Without a key nothing is checked (the launcher then says once that releases are
// not verified).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The subkey of the game's key that holds one value per published path: the highest
// sequence accepted for it (8 bytes, least significant first). The value's name is the
// path with "|" between components (a character no published path holds).
inline constexpr const char* RELEASE_SEQUENCE_SUBKEY = "ReleaseSequence";

class ReleaseGate {
public:
    // The release public key (raw bytes; empty: none, nothing is checked).
    void SetKey(std::string_view publicKey) { m_key = publicKey; }
    bool HasKey() const { return !m_key.empty(); }
    // The clock the expiry is judged by (seconds since 1970-01-01 UTC); the system's by default.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

    // Judges the file at filePath against the signature file at signaturePath, for the
    // published path (below the base). Accepted: records the sequence and returns true.
    // Refused: writes the log line that says why and returns false.
    bool Admit(const std::string& filePath, const std::string& signaturePath, const std::string& publishedPath);

    // The highest sequence accepted for publishedPath (0 when none).
    static uint64_t HighestAccepted(const std::string& publishedPath);

private:
    static bool RecordAccepted(const std::string& publishedPath, uint64_t sequence);

    std::string m_key;
    std::function<int64_t()> m_clock;
};
