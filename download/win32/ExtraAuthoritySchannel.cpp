// The extra authority with curl over Schannel, the system's TLS: Schannel checks a server
// against the system's certificate stores, and curl can only replace those with a file's
// authorities, never add to them. On Windows a private authority goes into the user's store
// of trusted roots (certutil -user -addstore Root file), where every transfer trusts it; the
// variable set on Windows fails the transfer with its log line rather than leave the server
// unchecked or the system's authorities out of force.

#include "download/ExtraAuthority.h"

#include "common/LogUnit.h"

bool TrustExtraAuthority(CURL* /*curl*/, const std::string& /*pem*/) {
    LOG_AUTO_DOWNLOAD_CURL.Fail(__LINE__, "%s is not used on Windows: the authority belongs in the user's store of trusted roots",
                                EXTRA_AUTHORITY_VARIABLE);
    return false;
}
