/*
 * Admits a downloaded release file only when CheckRelease accepts its signature against the set
 * key, given the highest sequence already accepted for its published path and the current time.
 * That highest sequence is kept per path as an 8-byte binary value under the current user's
 * registry hive. Admit reads it through HighestAccepted before the check, and writes a larger
 * accepted one back through RecordAccepted. A value that is missing, of another type or of another
 * size reads as 0.
 */
#include "Procedure/ReleaseGate.h"

#include "common/LayoutNames.h"
#include "common/Log.h"
#include "common/LogUnit.h"
#include "download/ReleaseVerifier.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Registry.h"

#include <algorithm>

namespace {

std::string SequenceKeyPath() { return std::string(GAME_REGISTRY_KEY) + "\\" + RELEASE_SEQUENCE_SUBKEY; }

// The release path becomes a value name with each '/' replaced by '|', so a path "a/b/c" is stored
// under "a|b|c".
std::string SequenceValueName(const std::string& publishedPath) {
    std::string name = ReleasePath(publishedPath);
    std::replace(name.begin(), name.end(), '/', '|');
    return name;
}

}  // namespace

uint64_t ReleaseGate::HighestAccepted(const std::string& publishedPath) {
    platform::RegistryKey key;
    platform::RegistryValue value;
    if (!key.Open(platform::RegistryHive::CurrentUser, SequenceKeyPath()) ||
        !key.ReadValue(SequenceValueName(publishedPath), value, sizeof(uint64_t)) ||
        value.type != platform::RegistryValueType::Binary || value.bytes.size() != sizeof(uint64_t)) {
        return 0;
    }
    uint64_t sequence = 0;
    // Walks the bytes from last to first, shifting each in, so byte 0 ends lowest: bytes 01 02
    // followed by six zeros read as 0x0201, which is 513.
    for (size_t i = sizeof(uint64_t); i-- > 0;) sequence = (sequence << 8) | static_cast<unsigned char>(value.bytes[i]);
    return sequence;
}

bool ReleaseGate::RecordAccepted(const std::string& publishedPath, uint64_t sequence) {
    std::string bytes(sizeof(uint64_t), '\0');
    // Writes least significant byte first, the order HighestAccepted reads back; 513 becomes 01 02
    // and six zero bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((sequence >> (8 * i)) & 0xFF);
    platform::RegistryKey key;
    return key.Create(platform::RegistryHive::CurrentUser, SequenceKeyPath()) &&
           key.WriteBinary(SequenceValueName(publishedPath), bytes);
}

bool ReleaseGate::Admit(const std::string& filePath, const std::string& signaturePath,
                        const std::string& publishedPath) {
    std::string text;
    // One byte beyond the limit is enough to tell a signature file that is too long.
    if (!platform::ReadWholeFile(signaturePath, text, RELEASE_SIGNATURE_MAX_BYTES + 1)) text.clear();
    const uint64_t highest = HighestAccepted(publishedPath);
    // A clock given through SetClock takes precedence; without one the system's Unix time is used.
    const int64_t now = m_clock ? m_clock() : platform::GetUnixTime();
    const ReleaseCheck check = CheckRelease(m_key, filePath, text, publishedPath, highest, now);
    const ReleaseSignature& s = check.signature;
    if (!IsReleaseAccepted(check.verdict)) {
        LOG_RELEASE_GATE.Fail(__LINE__, "%s, refused: %s (signed for \"%s\", sequence %llu, highest accepted %llu, "
                              "expires %lld, now %lld)", ReleaseVerdictText(check.verdict), ReleasePath(publishedPath).c_str(),
                              s.path.c_str(), static_cast<unsigned long long>(s.sequence),
                              static_cast<unsigned long long>(highest), static_cast<long long>(s.expires),
                              static_cast<long long>(now));
        return false;
    }
    // This verdict is accepted but still leaves a log line naming the expiry and the clock's
    // reading.
    if (check.verdict == ReleaseVerdict::AcceptedClockImplausible) {
        WriteLog("%s: %s expired at %lld, the clock says %lld", ReleaseVerdictText(check.verdict),
                 publishedPath.c_str(), static_cast<long long>(s.expires), static_cast<long long>(now));
    }
    // Only a sequence above the stored one is written, so admitting the same release again causes
    // no registry write.
    if (s.sequence > highest && !RecordAccepted(publishedPath, s.sequence)) {
        // The file is authentic; only the protection against a later replay of an older one
        // is weaker until a later start records it.
        LOG_RELEASE_GATE.Fail(__LINE__, "cannot record release sequence %llu for %s",
                              static_cast<unsigned long long>(s.sequence), publishedPath.c_str());
    }
    return true;
}
