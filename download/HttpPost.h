#pragma once
// One HTTP request with a body (the analytics upload), on the same HTTP library and global
// state as the downloader, so that nothing outside download/ sees the library.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct HttpPostRequest {
    std::string url;
    std::string method = "POST";       // sent as the request's method
    std::vector<std::string> headers;  // "Name: value" lines
    std::string body;                  // sent as it is
    uint32_t connectTimeoutMs = 0;     // 0 counts as 1 ms: there is always a limit
    uint32_t totalTimeoutMs = 0;
    size_t maxResponseBytes = 64 * 1024;  // a longer answer aborts the transfer
    const std::atomic<bool>* cancel = nullptr;  // when it becomes true the transfer is abandoned
};

struct HttpPostResult {
    int transportCode = 0;       // the library's result code: 0 when the exchange completed
    std::string transportError;  // its text when it did not
    long httpStatus = 0;         // the response's status, 0 when none came
    std::string response;        // the response body
};

// Sends the request and collects the answer; true when the exchange completed without a
// transport error (whatever the status).
bool HttpPost(const HttpPostRequest& request, HttpPostResult& result);

// Initialises the HTTP library's global state now, on the calling thread, and keeps it until
// the process ends. Whatever the library registers for the end of the process during its
// first initialisation is registered at this point.
void HoldHttpLibrary();
