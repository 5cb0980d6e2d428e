#pragma once
// Byte ranges and validators of served files. Every file answer names its validators (a
// strong ETag from the file's size and modification time, and Last-Modified), so a client
// can continue a cut transfer with "Range" and "If-Range". A range is served only while
// the If-Range validator still names the file; a range that starts at or beyond the end is
// answered 416. With ranges switched off (dav-serve --ignore-ranges) every answer is the
// whole file, like a server that does not know ranges.

#include <httplib.h>

#include <cstdint>
#include <string>

namespace davserve {

struct FileValidators {
    std::string etag;          // "\"<size hex>-<mtime ns hex>\""
    std::string lastModified;  // an HTTP date
};

// The validators of the open file fd.
FileValidators ValidatorsOf(int fd);

// What becomes of a request's ranges for a file of size bytes.
enum class RangeDecision { Whole, Partial, NotSatisfiable };

// Decides, and drops the ranges of req that are not to be served (the library sends the
// ones left). req is the library's own request object, which it hands to handlers as
// const; ranges are the one part changed here.
RangeDecision DecideRanges(const httplib::Request& req, uint64_t size, const FileValidators& validators,
                           bool rangesEnabled);

// Sets the validator and Accept-Ranges headers of a file answer.
void SetValidatorHeaders(httplib::Response& res, const FileValidators& validators, bool rangesEnabled);

// Makes res a 416 answer for a file of size bytes.
void SetNotSatisfiable(httplib::Response& res, uint64_t size);

}  // namespace davserve
