/*
 * Derives a file's ETag and Last-Modified from fstat, decides from the request's Range and
 * If-Range headers whether the library should send the whole file, one range or a 416, and writes
 * the matching headers; DecideRanges leaves in req only the range to be served.
 */
#include "tools/serve/RangeRules.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace davserve {

FileValidators ValidatorsOf(int fd) {
    struct stat st {};
    FileValidators validators;
    // When fstat fails both validators stay empty, and SetValidatorHeaders then leaves out their
    // headers.
    if (::fstat(fd, &st) != 0) return validators;
    const unsigned long long nanos =
        static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(st.st_mtim.tv_nsec);
    char text[64];
    // Size and modification time in nanoseconds as hex: a 4096-byte file modified at 2 s plus 5 ns
    // gives "1000-77359405".
    std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size), nanos);
    validators.etag = text;
    std::tm tm {};
    gmtime_r(&st.st_mtim.tv_sec, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    validators.lastModified = text;
    return validators;
}

RangeDecision DecideRanges(const httplib::Request& req, uint64_t size, const FileValidators& validators,
                           bool rangesEnabled) {
    auto& ranges = const_cast<httplib::Request&>(req).ranges;
    if (ranges.empty()) return RangeDecision::Whole;
    const std::string ifRange = req.get_header_value("If-Range");
    // An If-Range that matches neither validator means the file changed, so the whole file is
    // sent.
    const bool sameFile = ifRange.empty() || ifRange == validators.etag || ifRange == validators.lastModified;
    // An empty file has no byte to range over: it goes out whole (an empty 200), as web
    // servers answer it.
    if (!rangesEnabled || !sameFile || ranges.size() != 1 || size == 0) {
        ranges.clear();
        return RangeDecision::Whole;
    }
    auto& [first, last] = ranges.front();
    // For a 100-byte file, bytes=100- is not satisfiable, while bytes=50-199 below is cut to
    // 50-99.
    if (first >= 0 && static_cast<uint64_t>(first) >= size) {
        ranges.clear();
        return RangeDecision::NotSatisfiable;
    }
    // A range that runs past the end ends at the last byte (a cache asks for whole slices).
    if (last >= 0 && static_cast<uint64_t>(last) >= size) last = static_cast<ssize_t>(size - 1);
    return RangeDecision::Partial;
}

void SetValidatorHeaders(httplib::Response& res, const FileValidators& validators, bool rangesEnabled) {
    if (!validators.etag.empty()) res.set_header("ETag", validators.etag);
    if (!validators.lastModified.empty()) res.set_header("Last-Modified", validators.lastModified);
    res.set_header("Accept-Ranges", rangesEnabled ? "bytes" : "none");
}

void SetNotSatisfiable(httplib::Response& res, uint64_t size) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    res.set_content(std::string(), "text/plain");
}

}  // namespace davserve
