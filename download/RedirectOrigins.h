#pragma once
// Where a transfer may be redirected: only to the scheme, host and port it was started on, or
// to one the settings file names as a server base. A server that redirects elsewhere cannot
// send the launcher to a host nobody chose.

#include <string>
#include <vector>

// The origin of url: "scheme://host:port", scheme and host in lower case, the scheme's default
// port filled in. Empty when url cannot be parsed.
std::string UrlOrigin(const std::string& url);

// The origins a transfer of url may be redirected to: url's own, then those of every base
// address the settings file names (each kind of work's base, the built-in one in its
// absence) and of the built-in base itself.
std::vector<std::string> AllowedRedirectOrigins(const std::string& url);
