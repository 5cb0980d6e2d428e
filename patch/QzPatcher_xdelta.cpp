/*
 * Drives the xdelta3 encoder and decoder built into the program through its command-line entry
 * point, one argument vector per run. ApplyDelta removes any old output, then decodes. MakeDelta
 * encodes, then rebuilds the delta file with the package tag in front: it streams the delta into a
 * ".tag" sibling and renames that sibling over the delta. A nonzero exit code of either run
 * becomes QZP_ENGINE_FAILED; failures of the tag step become the open or I/O codes and remove the
 * sibling. The class has no fields, so calls share no state.
 */
#include "patch/QzPatcher_xdelta.h"

#include <cerrno>
#include <vector>

#include "common/Log.h"
#include "common/LogUnit.h"
#include "patch/PackageFormat.h"
#include "patch/ReadExactly.h"
#include "patch/XdeltaCommand.h"
#include "platform/Files.h"

namespace {

// The copy behind the tag reads and writes at most this many bytes (1048576) per round; a 3 MiB
// delta takes three rounds.
constexpr size_t kDeltaCopyBlock = 1 << 20;

}  // namespace

QzPatcher_xdelta& QzPatcher_xdelta::Instance() {
    // The instance is allocated and never deleted, so it outlives static destruction; a
    // function-local static is initialised once even under concurrent first calls.
    static QzPatcher_xdelta* instance = new QzPatcher_xdelta;
    return *instance;
}

int QzPatcher_xdelta::GetPatchType() {
    return CPT_XDELTA;
}

QzPatcherResult QzPatcher_xdelta::ApplyDelta(const std::string& sourcePath, const std::string& deltaPath,
                                             const std::string& outputPath) {
    // A stale output, read-only or not, would make the run refuse to write its result.
    if (platform::PathExists(outputPath)) {
        platform::SetNormalAttributes(outputPath);
        platform::RemoveFile(outputPath);
    }
    // "-d" decodes and "-s" names the source the delta was made against; deltaPath must already be
    // bare, without the tag.
    const XdeltaRun run = RunXdeltaCommand({"xdelta3", "-v", "-d", "-s",
                                            platform::NativePath(sourcePath),
                                            platform::NativePath(deltaPath),
                                            platform::NativePath(outputPath)});
    if (run.exitCode != 0) {
        LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta Fail ErrorCode = %d", run.exitCode);
        return QZP_ENGINE_FAILED;
    }
    return QZP_SUCCESS;
}

QzPatcherResult QzPatcher_xdelta::MakeDelta(const std::string& sourcePath, const std::string& targetPath,
                                            const std::string& deltaPath) {
    if (sourcePath.empty() || targetPath.empty() || deltaPath.empty()) {
        return QZP_EMPTY_PATH;
    }
    const XdeltaRun run = RunXdeltaCommand({"xdelta3", "-v", "-e", "-s",
                                            platform::NativePath(sourcePath),
                                            platform::NativePath(targetPath),
                                            platform::NativePath(deltaPath)});
    if (run.exitCode != 0) {
        LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta Fail ErrorCode = %d", run.exitCode);
        return QZP_ENGINE_FAILED;
    }

    // Put the tag in front: stream the delta into a sibling behind the tag, then rename the
    // sibling over the delta, so large deltas never sit in memory whole.
    platform::File delta;
    // The size is taken before reading, so the copy loop knows when to stop; a negative size means
    // the file cannot be queried.
    const int64_t size = platform::FileSize(deltaPath);
    if (size < 0 || !delta.Open(deltaPath, platform::File::Mode::Read)) {
        WriteLog("xdelta open file Fail ErrorCode = %d", errno);
        LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta open file Fail ErrorCode = %d", errno);
        return QZP_DELTA_OPEN_FAILED;
    }
    const std::string taggedPath = deltaPath + ".tag";
    platform::File tagged;
    if (!tagged.Open(taggedPath, platform::File::Mode::WriteTruncate)) {
        LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta Fail open Fail  ErrorCode = %d", errno);
        return QZP_DELTA_OPEN_FAILED;
    }
    if (!tagged.Write(QZ_TAG_XDELTA, QZ_TAG_SIZE)) {
        LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta Fail Write Fail  ErrorCode = %d", errno);
        tagged.Close();
        platform::RemoveFile(taggedPath);
        return QZP_DELTA_IO_FAILED;
    }
    std::vector<char> block(kDeltaCopyBlock);
    int64_t remaining = size;
    while (remaining > 0) {
        // Each round takes the smaller of the remaining bytes and the block: a 2.5 MiB delta is
        // copied as 1 MiB, 1 MiB, then 0.5 MiB.
        const size_t want = remaining < int64_t(block.size()) ? size_t(remaining) : block.size();
        // A delta that ends before its measured size fails here, so a truncated copy never
        // replaces it.
        if (!ReadExactly(delta, block.data(), want)) {
            LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta Fail fread Fail  ErrorCode = %d", errno);
            tagged.Close();
            platform::RemoveFile(taggedPath);
            return QZP_DELTA_IO_FAILED;
        }
        if (!tagged.Write(block.data(), want)) {
            LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta Fail Write Fail  ErrorCode = %d", errno);
            tagged.Close();
            platform::RemoveFile(taggedPath);
            return QZP_DELTA_IO_FAILED;
        }
        remaining -= int64_t(want);
    }
    delta.Close();
    // Close is checked because buffered writes can fail only then; on success the rename leaves
    // deltaPath holding the tag plus the delta, with no sibling left.
    if (!tagged.Close() || !platform::RenameReplacing(taggedPath, deltaPath)) {
        LOG_PATCHER_XDELTA.FailSpaced(__LINE__, "xdelta Fail Write Fail  ErrorCode = %d", errno);
        platform::RemoveFile(taggedPath);
        return QZP_DELTA_IO_FAILED;
    }
    return QZP_SUCCESS;
}
