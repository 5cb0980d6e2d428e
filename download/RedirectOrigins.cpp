#include "download/RedirectOrigins.h"

#include "common/Settings.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartFree {
    void operator()(char* part) const { curl_free(part); }
};

// Gives an empty string when curl has no such part or fails; the text is copied into the
// std::string before the unique_ptr hands curl's buffer back to curl_free.
std::string Part(CURLU* url, CURLUPart which, unsigned flags) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) return {};
    std::unique_ptr<char, PartFree> part(raw);
    return part.get();
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::string UrlOrigin(const std::string& url) {
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    const std::string scheme = Part(parsed.get(), CURLUPART_SCHEME, 0);
    const std::string host = Part(parsed.get(), CURLUPART_HOST, 0);
    const std::string port = Part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty()) return {};
    return Lower(scheme) + "://" + Lower(host) + ":" + port;
}

std::vector<std::string> AllowedRedirectOrigins(const std::string& url) {
    std::vector<std::string> origins{UrlOrigin(url)};
    const SettingKey* bases[] = {&SETTING_UPDATE_URL, &SETTING_REPAIRE_URL, &SETTING_INSTALL_URL,
                                 &SETTING_LAUNCHER_URL};
    for (const SettingKey* key : bases) origins.push_back(UrlOrigin(ReadSetting(*key)));
    origins.push_back(UrlOrigin(DefaultBaseUrl()));
    // A setting that is empty or cannot be parsed gives an empty origin, which is dropped here;
    // duplicates stay in the list.
    origins.erase(std::remove(origins.begin(), origins.end(), std::string()), origins.end());
    return origins;
}
