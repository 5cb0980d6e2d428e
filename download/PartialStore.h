#pragma once
// Downloads cut short, kept so that the next try asks the server only for the rest. Each
// lives in the private directory DOWNLOAD_PARTIAL_DIR as two files: the bytes received so
// far, and beside them the server's validator for those bytes (a strong ETag, else the
// Last-Modified date), which the next request sends in If-Range. A file is known by the
// path of its address (never the query, which changes with every request) and, where the
// caller knows it, the size it must have: the same path of another size is another file.

#include <cstdint>
#include <string>

struct PartialFile {
    std::string dataPath;       // the bytes received so far
    std::string validatorPath;  // the validator they were received under
};

// Makes the private directory; false when it cannot be made private (the caller then
// downloads without keeping anything).
bool OpenPartialDirectory();

// The partial file of an address (its path: scheme, host, query and fragment are ignored)
// of expectedSize bytes (negative: not known).
PartialFile PartialFor(const std::string& url, int64_t expectedSize);

// The validator kept beside the partial file; false when there is none.
bool ReadPartialValidator(const PartialFile& partial, std::string& validator);
// Keeps validator beside the partial file; an empty one removes the one kept.
bool WritePartialValidator(const PartialFile& partial, const std::string& validator);
// Removes both files.
void RemovePartial(const PartialFile& partial);

// Removes, from the private directory, the partial files changed more than maxAgeSeconds
// before nowSeconds, the halves whose other half is missing, and then the oldest until the
// rest hold no more than maxTotalBytes. Failures are logged and otherwise ignored.
void PrunePartials(int64_t nowSeconds, int64_t maxAgeSeconds, uint64_t maxTotalBytes);
