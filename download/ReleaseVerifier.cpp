/*
 * Runs the checks in a fixed order and returns at the first that fails, together with the
 * signature as parsed. The size and format come first, then the path, then the file's digest and
 * the Ed25519 check. Sequence and expiry are judged only after that, so Rollback and Expired are
 * reported only for signatures the key really made.
 */
#include "download/ReleaseVerifier.h"

ReleaseCheck CheckRelease(std::string_view publicKey, const std::string& filePath, std::string_view signatureText,
                          std::string_view publishedPath, uint64_t highestAccepted, int64_t now) {
    ReleaseCheck check;
    // The size bound is checked before parsing, so an oversized text is refused without being
    // scanned.
    if (signatureText.size() > RELEASE_SIGNATURE_MAX_BYTES ||
        !ParseReleaseSignature(signatureText, check.signature)) {
        check.verdict = ReleaseVerdict::Malformed;
        return check;
    }
    const ReleaseSignature& s = check.signature;
    // The fetched path is normalised the same way, so "\\LauncherVersion\\version" matches a
    // signature for "LauncherVersion/version".
    if (s.path != ReleasePath(publishedPath)) {
        check.verdict = ReleaseVerdict::OtherPath;
        return check;
    }
    std::string digest;
    if (!ReleaseFileDigest(filePath, digest)) {
        check.verdict = ReleaseVerdict::Unreadable;
        return check;
    }
    if (!VerifyReleaseMessage(publicKey, ReleaseSignedMessage(s, digest), s.signature)) {
        check.verdict = ReleaseVerdict::BadSignature;
        return check;
    }
    // An equal sequence passes, so fetching the release already accepted again is not a rollback.
    if (s.sequence < highestAccepted) {
        check.verdict = ReleaseVerdict::Rollback;
        return check;
    }
    // A clock exactly at the expiry still accepts. With expires 1000, a now of 1000 +
    // RELEASE_CLOCK_IMPLAUSIBLE_SECONDS is Expired, and one second later it is
    // AcceptedClockImplausible.
    if (now > s.expires) {
        // Compared as a difference so that no sum can overflow.
        const bool clockImplausible = now - s.expires > RELEASE_CLOCK_IMPLAUSIBLE_SECONDS;
        check.verdict = clockImplausible ? ReleaseVerdict::AcceptedClockImplausible : ReleaseVerdict::Expired;
        return check;
    }
    check.verdict = ReleaseVerdict::Accepted;
    return check;
}

bool IsReleaseAccepted(ReleaseVerdict verdict) {
    return verdict == ReleaseVerdict::Accepted || verdict == ReleaseVerdict::AcceptedClockImplausible;
}

const char* ReleaseVerdictText(ReleaseVerdict verdict) {
    switch (verdict) {
        case ReleaseVerdict::Accepted: return "release signature accepted";
        case ReleaseVerdict::AcceptedClockImplausible:
            return "release signature expired by a local clock taken to be wrong, accepted";
        case ReleaseVerdict::Unreadable: return "release file unreadable";
        case ReleaseVerdict::Malformed: return "release signature malformed";
        case ReleaseVerdict::OtherPath: return "release signature made for another path";
        case ReleaseVerdict::BadSignature: return "release signature wrong (another key or changed bytes)";
        case ReleaseVerdict::Expired: return "release signature expired";
        case ReleaseVerdict::Rollback: return "release older than one accepted before (rollback)";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "release signature unknown verdict";
}
