/*
 * Sends one request through libcurl's easy interface while a scoped reference keeps the global
 * state initialised, and collects the answer body into the result. The write callback refuses a
 * block that would take the body past its cap, and the progress callback polls the caller's cancel
 * flag; either one ends the transfer with a transport error. HoldHttpLibrary takes a reference
 * that is never given back.
 */
#include "download/HttpPost.h"

#include "download/CurlGlobal.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace {

struct Collector {
    std::string* response;
    size_t limit;
};

size_t CollectResponse(char* data, size_t size, size_t count, void* userdata) {
    auto* collector = static_cast<Collector*>(userdata);
    const size_t n = size * count;
    // Taking fewer bytes than offered makes libcurl fail the transfer: with the 65536-byte cap and
    // 65000 bytes held, a 1000-byte block is dropped whole.
    if (collector->response->size() + n > collector->limit) return 0;  // aborts the transfer
    collector->response->append(data, n);
    return n;
}

int CheckCancel(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(clientp);
    // Nonzero aborts; without a flag the request runs until it ends or a time-out stops it.
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

// A reference on the library's global state for one scope.
class GlobalReference {
public:
    // Records whether the reference was taken, so the destructor gives back only its own.
    GlobalReference() : m_held(CurlGlobalInit()) {}
    ~GlobalReference() {
        if (m_held) CurlGlobalCleanup();
    }
    GlobalReference(const GlobalReference&) = delete;
    GlobalReference& operator=(const GlobalReference&) = delete;
    bool Held() const { return m_held; }

private:
    bool m_held;
};

}  // namespace

void HoldHttpLibrary() {
    static std::once_flag once;
    // Repeated calls add no further reference.
    std::call_once(once, [] { CurlGlobalInit(); });
}

bool HttpPost(const HttpPostRequest& request, HttpPostResult& result) {
    result = HttpPostResult{};
    GlobalReference global;
    if (!global.Held()) {
        result.transportCode = CURLE_FAILED_INIT;
        result.transportError = "the HTTP library cannot be initialised";
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        result.transportCode = CURLE_FAILED_INIT;
        result.transportError = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    curl_slist* headers = nullptr;
    for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
    Collector collector{&result.response, request.maxResponseBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    // An explicit size sends the body as it is, empty ones and embedded zero bytes included.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectResponse);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Requests may run on several threads: time-outs must not use signals.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The library reads 0 as "no limit"; the shortest limit here is 1 ms.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(request.connectTimeoutMs)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(request.totalTimeoutMs)));
    // Progress callbacks, and so the cancel check, run only with this off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));

    const CURLcode rc = curl_easy_perform(curl);
    // Read even after a failure; it stays 0 when no response came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    result.transportCode = static_cast<int>(rc);
    // libcurl's specific message when it wrote one, else the generic text for the code.
    if (rc != CURLE_OK) result.transportError = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}
