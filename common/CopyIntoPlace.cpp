/*
 * Puts finished files at their destinations through a rename. CopyIntoPlace streams the source
 * into a temporary sibling, flushes, closes and gives it the installed mode, then renames it over
 * the destination. MoveIntoPlace tries a direct rename and falls back to CopyIntoPlace.
 */
#include "common/CopyIntoPlace.h"

#include <cerrno>

#include "platform/Files.h"


bool CopyIntoPlace(const std::string& source, const std::string& destination) {
    if (!platform::IsRegularFile(source)) return false;
    // A sibling in the destination's directory, so the final rename stays on one volume.
    const std::string temporary = destination + PARTIAL_FILE_SUFFIX;
    platform::File in;
    platform::File out;
    bool ok = in.Open(source, platform::File::Mode::Read) &&
              out.Open(temporary, platform::File::Mode::CreateFresh);
    if (ok) {
        static constexpr size_t kBlock = 1 << 20;
        std::string buffer(kBlock, '\0');
        for (;;) {
            // Negative means a read error and 0 the end of the file; a 2.5 MiB source takes two
            // full blocks, then one of 0.5 MiB.
            int64_t n = in.Read(buffer.data(), kBlock);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            if (!out.Write(buffer.data(), static_cast<size_t>(n))) {
                ok = false;
                break;
            }
        }
    }
    ok = ok && out.Sync();
    // Close runs even after a failure, so the temporary can then be removed; its result counts
    // only when every earlier step succeeded.
    ok = out.Close() && ok;
    ok = ok && platform::SetInstalledMode(temporary, destination);
    if (ok && platform::PathExists(destination)) platform::SetNormalAttributes(destination);
    ok = ok && platform::RenameReplacing(temporary, destination);
    if (!ok) {
        if (platform::PathExists(temporary)) platform::RemoveFile(temporary);
        return false;
    }
    return true;
}

bool MoveIntoPlace(const std::string& source, const std::string& destination, bool flush) {
    if (!platform::IsRegularFile(source)) {
        errno = ENOENT;
        return false;
    }
    if (flush) {
        platform::File finished;
        if (!finished.Open(source, platform::File::Mode::Read) || !finished.Sync()) return false;
        finished.Close();
    }
    if (platform::PathExists(destination)) platform::SetNormalAttributes(destination);
    if (platform::SetInstalledMode(source, destination) && platform::RenameReplacing(source, destination)) {
        return true;
    }
    // When the direct rename fails, for example across volumes, the file is copied and then the
    // source is deleted, so the result is still a move.
    if (!CopyIntoPlace(source, destination)) return false;
    platform::RemoveFile(source);
    return true;
}
