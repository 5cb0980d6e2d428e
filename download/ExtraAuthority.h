#pragma once
// An extra certificate authority for HTTPS transfers, for a private deployment or a test
// server: the environment variable DAVURERUVO_EXTRA_CA names a PEM file whose certificates
// the downloader trusts in addition to the system's own authorities, which stay in force
// unchanged. Unset (the normal case), HTTPS trusts the system's authorities only.

#include <curl/curl.h>

#include <string>

inline constexpr const char* EXTRA_AUTHORITY_VARIABLE = "DAVURERUVO_EXTRA_CA";
// A PEM file longer than this is not read.
inline constexpr uint64_t EXTRA_AUTHORITY_MAX_BYTES = 1 << 20;

// The PEM text of the file the variable names; empty when it is unset. A file that cannot
// be read is logged and gives empty text.
std::string ReadExtraAuthority();

// Makes the transfer trust the certificates in pem besides the system's authorities; pem
// must outlive the transfer. False when curl cannot take the hook.
bool TrustExtraAuthority(CURL* curl, const std::string& pem);
