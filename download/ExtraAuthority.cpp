/*
 * Loads the PEM text of the extra authority's file, when the environment variable names one.
 */
#include "download/ExtraAuthority.h"

#include "common/LogUnit.h"
#include "platform/Environment.h"
#include "platform/Files.h"

std::string ReadExtraAuthority() {
    const std::string path = platform::EnvironmentValue(EXTRA_AUTHORITY_VARIABLE);
    if (path.empty()) return {};
    std::string pem;
    // On a failed read only the system's authorities stay trusted.
    if (!platform::ReadWholeFile(path, pem, EXTRA_AUTHORITY_MAX_BYTES)) {
        LOG_AUTO_DOWNLOAD_CURL.Fail(__LINE__, "%s names a file that cannot be read: %s", EXTRA_AUTHORITY_VARIABLE,
                                    path.c_str());
        return {};
    }
    return pem;
}
