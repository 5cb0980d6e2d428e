/*
 * Runs one libcurl transfer per Fetch call and gathers into a FetchResult what the tests inspect:
 * result code, status, body, raw header lines and transfer statistics. HttpClient keeps one easy
 * handle and resets its options before every transfer, so no option carries over between calls
 * while its connections can be reused. The free Fetch builds a fresh client each time. The body
 * passes through AppendBounded, which can stop the transfer at maxBodyBytes, and the headers
 * through Append. libcurl's global setup runs once, when the first client is constructed.
 */
#include "tests/tools/serve/HttpFetch.h"

#include <algorithm>
#include <cctype>

namespace servetest {

namespace {

// Returning the full byte count tells libcurl every byte was taken; any other value makes it abort
// the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct BoundedBody {
    std::string* body;
    size_t limit;  // 0: none
};

// Appends to the body; past the limit it keeps what fits and ends the transfer.
size_t AppendBounded(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BoundedBody*>(user);
    const size_t bytes = size * count;
    if (sink->limit == 0 || sink->body->size() + bytes <= sink->limit) {
        sink->body->append(data, bytes);
        return bytes;
    }
    // Earlier calls never pass the limit, so the difference is not negative. Example: with limit
    // 10, 8 bytes kept and 5 arriving, 2 are appended and returning 0 makes libcurl end with
    // CURLE_WRITE_ERROR.
    sink->body->append(data, sink->limit - sink->body->size());
    return 0;
}

struct GlobalInit {
    // A function-local static constructed on first use, so global setup happens once, before the
    // first easy handle, and cleanup happens at program exit.
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~GlobalInit() { curl_global_cleanup(); }
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool FetchResult::HasHeader(const std::string& nameAndValue) const {
    // Matches case-insensitively, but the text must be followed by CRLF, so "Connection: close"
    // matches a received "connection: close\r\n" line, with its spacing as received.
    return Lower(headers).find(Lower(nameAndValue) + "\r\n") != std::string::npos;
}

HttpClient::HttpClient() {
    static GlobalInit init;
    m_curl = curl_easy_init();
}

HttpClient::~HttpClient() { curl_easy_cleanup(m_curl); }

FetchResult HttpClient::Fetch(const std::string& url, const FetchOptions& options) {
    FetchResult result;
    curl_easy_reset(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    // The sink lives on this stack frame; libcurl uses it only during the perform call below.
    BoundedBody sink{&result.body, options.maxBodyBytes};
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, AppendBounded);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, Append);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &result.headers);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    // Keeps libcurl from using signals for its timeouts, which matters when tests fetch from
    // several threads.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_PATH_AS_IS, options.pathAsIs ? 1L : 0L);
    if (options.head) curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // An empty body leaves the request a GET, or a HEAD when head is set. The body is not copied
    // by this option, so options must outlive the perform.
    if (!options.postBody.empty()) {
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, options.postBody.data());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.postBody.size()));
    }
    result.code = curl_easy_perform(m_curl);
    // Read even when the transfer failed; the status stays 0 when no response line arrived.
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t length = -1;
    curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // libcurl reports -1 when no length was announced, so -1 passes through unchanged.
    result.contentLength = length;
    curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &result.newConnections);
    curl_easy_getinfo(m_curl, CURLINFO_LOCAL_PORT, &result.localPort);
    curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_COUNT, &result.redirects);
    curl_easy_getinfo(m_curl, CURLINFO_TOTAL_TIME, &result.seconds);
    return result;
}

FetchResult Fetch(const std::string& url, const FetchOptions& options) {
    // A new handle has no cached connection, so a successful transfer here reports one new
    // connection.
    HttpClient client;
    return client.Fetch(url, options);
}

}  // namespace servetest
