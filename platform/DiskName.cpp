// A name read from disk as narrow text: the same rule on both systems, over each one's
// code page conversion.

#include "platform/PathResolve.h"
#include "platform/Text.h"

#include <algorithm>

namespace platform {

bool DiskNameToNarrow(const std::string& diskName, std::string& narrow) {
    if (std::all_of(diskName.begin(), diskName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        narrow = diskName;
        return true;
    }
    narrow = Utf8ToAnsi(diskName);
    return AnsiToUtf8(narrow) == diskName;
}

}  // namespace platform
