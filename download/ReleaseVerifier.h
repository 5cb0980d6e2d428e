#pragma once
// The launcher's judgement of one downloaded release metadata file and its signature file:
// the signature must be well formed, name the path the file was fetched for, be made by the
// release key built into the launcher over the file's exact bytes, not have expired, and
// carry a sequence number no lower than the highest this player has accepted for the path.
//
// The clock: a signature past its expiry is refused (a mirror frozen on an old release),
// unless the local clock lies more than RELEASE_CLOCK_IMPLAUSIBLE_SECONDS beyond the
// expiry. Such a clock is taken to be wrong (the player's machine set years ahead) rather
// than the release that old, so the player is not locked out; the sequence check still
// refuses anything older than what was accepted before. A clock that is behind never makes
// a signature look expired.

#include "download/ReleaseSignature.h"

#include <cstdint>
#include <string>
#include <string_view>

// How far past a signature's expiry the local clock must lie to be taken as wrong.
inline constexpr int64_t RELEASE_CLOCK_IMPLAUSIBLE_SECONDS = 365LL * 24 * 3600;

enum class ReleaseVerdict {
    Accepted,
    AcceptedClockImplausible,  // expired by a clock taken to be wrong: accepted, logged
    Unreadable,                // the downloaded file cannot be read
    Malformed,                 // the signature file is not one (cut short, garbage, too long)
    OtherPath,                 // the signature was made for another path
    BadSignature,              // not made by the release key over these bytes
    Expired,
    Rollback,                  // older than the release accepted before for this path
};

struct ReleaseCheck {
    ReleaseVerdict verdict = ReleaseVerdict::Malformed;
    ReleaseSignature signature;  // as read from the signature file (when it could be)
};

// Judges the file at filePath against the text of its signature file, for the path it
// was fetched as (below the base, either separator), with the release public key (raw
// bytes), the highest sequence accepted before for that path (0: none) and the local
// clock (seconds since 1970-01-01 UTC).
ReleaseCheck CheckRelease(std::string_view publicKey, const std::string& filePath, std::string_view signatureText,
                          std::string_view publishedPath, uint64_t highestAccepted, int64_t now);

// True for the verdicts that let the file be used.
bool IsReleaseAccepted(ReleaseVerdict verdict);
// A short English description of a verdict, for the log.
const char* ReleaseVerdictText(ReleaseVerdict verdict);
