// The LZMA chunk layer of package members: whole chunks on the LZMA SDK's one-call decoder,
// whole members chunk by chunk as streams, on every core.

#include <lzma/LzmaDec.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/FileDir.h"
#include "common/WorkerPool.h"
#include "patch/LzmaChunkStream.h"
#include "patch/QzPackageUnpacker.h"
#include "patch/ReadExactly.h"
#include "platform/Files.h"

namespace {

uint32_t ReadLE32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Logs a failed step of the LZMA layer of the member at path; always false.
bool LzmaStepFailed(int line, const char* what, const std::string& path) {
    LOG_PATCH_USER.Fail(line, "Analysis Error, %s  Path =%s", what, path.c_str());
    return false;
}

}  // namespace

QzPackageUnpacker::QzPackageUnpacker(std::string workDir) : m_workDir(std::move(workDir)) {}

QzPackageUnpacker::~QzPackageUnpacker() = default;

bool QzPackageUnpacker::CheckIsLzma(const std::string& path) {
    WriteLog("Start CheckIsLzma");
    platform::File file;
    if (!file.Open(path, platform::File::Mode::Read)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, CheckIsLzma error  Path =%s", path.c_str());
        return false;
    }
    uint8_t fields[LZMA_CHUNK_FIELDS_SIZE];
    if (!ReadExactly(file, fields, sizeof fields)) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, file read error  Path =%s", path.c_str());
        return false;
    }
    return std::memcmp(fields, LZMA_CHUNK_MAGIC, sizeof LZMA_CHUNK_MAGIC) == 0;
}

namespace {

// Moves length bytes of file from offset `from` down to offset `to` (to < from), front to
// back, so a range overlapping its destination moves intact.
bool MoveWithinFile(platform::File& file, uint64_t from, uint64_t to, uint64_t length) {
    constexpr size_t kBlock = 1 << 20;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlock]);
    if (!block) {
        return false;
    }
    for (uint64_t done = 0; done < length;) {
        const size_t n = size_t(std::min<uint64_t>(kBlock, length - done));
        if (!ReadAtExactly(file, block.get(), n, from + done) || !file.WriteAt(block.get(), n, to + done)) {
            return false;
        }
        done += n;
    }
    return true;
}

// What is wrong with a chunk header, if anything.
enum class HeaderFault { None, Unreadable, Magic, Size };

// Reads and checks the header of the chunk at offset of a member of total bytes; its decoded
// size (U) and its length (C) go to decodedSize and chunkLength (also when they are wrong).
HeaderFault ReadChunkHeader(platform::File& source, uint64_t offset, uint64_t total, uint32_t& decodedSize,
                            uint32_t& chunkLength) {
    uint8_t fields[LZMA_CHUNK_FIELDS_SIZE];
    if (!ReadAtExactly(source, fields, sizeof fields, offset)) {
        return HeaderFault::Unreadable;
    }
    if (std::memcmp(fields, LZMA_CHUNK_MAGIC, sizeof LZMA_CHUNK_MAGIC) != 0) {
        return HeaderFault::Magic;
    }
    decodedSize = ReadLE32(fields + LZMA_CHUNK_DECODED_OFFSET);
    chunkLength = ReadLE32(fields + LZMA_CHUNK_LENGTH_OFFSET);
    if (chunkLength < LZMA_CHUNK_HEADER_SIZE || chunkLength > total - offset ||
        decodedSize > LZMA_CHUNK_MAX_DECODED_SIZE ||
        chunkLength - LZMA_CHUNK_HEADER_SIZE > LzmaChunkMaxStreamLength(decodedSize)) {
        return HeaderFault::Size;
    }
    return HeaderFault::None;
}

// Writes the line of a bad header at offset; false.
bool HeaderFailed(HeaderFault fault, uint64_t offset, uint32_t decodedSize, uint32_t chunkLength,
                  const std::string& sourcePath) {
    switch (fault) {
        case HeaderFault::Unreadable:
            return LzmaStepFailed(__LINE__, "LZMA chunk header read error", sourcePath);
        case HeaderFault::Magic:
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, LZMA chunk magic error  Path =%s ,offset =%llu",
                                sourcePath.c_str(), (unsigned long long)offset);
            return false;
        default:
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, LZMA chunk size error  Path =%s ,offset =%llu ,U =%u ,C =%u",
                                sourcePath.c_str(), (unsigned long long)offset, decodedSize, chunkLength);
            return false;
    }
}

// Writes the line of a chunk that did not decode (at chunkOffset of the member); false.
bool ChunkFailed(LzmaChunkResult result, uint64_t chunkOffset, const std::string& sourcePath,
                 const std::string& tempPath) {
    switch (result) {
        case LzmaChunkResult::ReadFailed:
            return LzmaStepFailed(__LINE__, "LZMA chunk read error", sourcePath);
        case LzmaChunkResult::WriteFailed:
            return LzmaStepFailed(__LINE__, "LZMA output write error", tempPath);
        case LzmaChunkResult::NoMemory:
            return LzmaStepFailed(__LINE__, "LZMA chunk memory error", sourcePath);
        default:
            LOG_PATCH_USER.Fail(__LINE__, "Analysis Error, LZMA chunk decode error  Path =%s ,offset =%llu",
                                sourcePath.c_str(), (unsigned long long)chunkOffset);
            return false;
    }
}

// Decodes the chunks of the member in source (total bytes) into temp and closes the gaps
// that chunks ending early leave; written receives the decoded member's length. False, with
// the failure's line, on the first bad chunk or header in member order.
bool DecodeMemberChunks(platform::File& source, uint64_t total, platform::File& temp, const std::string& sourcePath,
                        const std::string& tempPath, uint64_t& written) {
    // The chunks are independent streams: the headers are read and checked in member order
    // a few chunks ahead, the chunks decoded on every core, each straight into its place in
    // the output (the sum of the decoded sizes before it), and their results taken in
    // member order, so the first bad chunk or header is the one reported, as when the
    // chunks are decoded one after the other. A chunk whose stream ends early (an end
    // marker before U) is followed by a gap, closed by moving the later chunks' data down
    // as they are taken. A member of one chunk is decoded on this thread.
    struct Chunk {
        LzmaChunkPlace place;
        uint64_t decodedLength = 0;
        LzmaChunkResult result = LzmaChunkResult::Cancelled;
        uint64_t task = 0;
        bool onPool = false;
    };
    std::deque<Chunk> inFlight;  // elements keep their addresses while others come and go
    std::atomic<bool> cancel{false};
    std::unique_ptr<WorkerPool> pool;  // after everything its tasks use, so it stops first
    const size_t ahead = 2 * size_t(platform::ProcessorCount()) + 1;

    uint64_t scanOffset = 0;
    uint64_t outputOffset = 0;
    written = 0;  // decoded bytes of the chunks taken so far
    // A bad header ends the scan; it is reported once every chunk before it has decoded.
    HeaderFault headerFault = HeaderFault::None;
    uint32_t decodedSize = 0;
    uint32_t chunkLength = 0;
    for (;;) {
        while (headerFault == HeaderFault::None && inFlight.size() < ahead && scanOffset != total) {
            headerFault = ReadChunkHeader(source, scanOffset, total, decodedSize, chunkLength);
            if (headerFault != HeaderFault::None) {
                break;
            }
            Chunk& chunk = inFlight.emplace_back();
            chunk.place = LzmaChunkPlace{scanOffset, chunkLength, decodedSize, outputOffset};
            if (scanOffset == 0 && chunkLength == total) {
                chunk.result = DecodeLzmaChunk(source, chunk.place, temp, chunk.decodedLength);
            } else {
                if (!pool) {
                    pool = std::make_unique<WorkerPool>();
                }
                chunk.onPool = true;
                chunk.task = pool->Submit([&source, &temp, &cancel, &chunk] {
                    chunk.result = DecodeLzmaChunk(source, chunk.place, temp, chunk.decodedLength, &cancel);
                });
            }
            scanOffset += chunkLength;
            outputOffset += decodedSize;
        }
        if (inFlight.empty()) {
            break;
        }
        Chunk& oldest = inFlight.front();
        if (oldest.onPool) {
            pool->WaitFor(oldest.task);
        }
        if (oldest.result != LzmaChunkResult::Ok) {
            cancel = true;
            return ChunkFailed(oldest.result, oldest.place.chunkOffset, sourcePath, tempPath);
        }
        if (written != oldest.place.outputOffset &&
            !MoveWithinFile(temp, oldest.place.outputOffset, written, oldest.decodedLength)) {
            return LzmaStepFailed(__LINE__, "LZMA output write error", tempPath);
        }
        written += oldest.decodedLength;
        inFlight.pop_front();
    }
    return headerFault == HeaderFault::None ||
           HeaderFailed(headerFault, scanOffset, decodedSize, chunkLength, sourcePath);
}

// Puts the decoded member (temp, written bytes) in the place of the member at sourcePath.
bool PutDecodedMemberInPlace(platform::File& source, platform::File& temp, uint64_t written,
                             const std::string& sourcePath, const std::string& tempPath) {
    if (!temp.Truncate(written)) {
        return LzmaStepFailed(__LINE__, "LZMA output write error", tempPath);
    }
    source.Close();
    if (!temp.Close()) {
        return LzmaStepFailed(__LINE__, "LZMA output write error", tempPath);
    }
    if (!platform::RemoveFile(sourcePath)) {
        return LzmaStepFailed(__LINE__, "LZMA member delete error", sourcePath);
    }
    // The decoded member takes the source's place; renaming spares copying it once more.
    if (!platform::RenameFile(tempPath, sourcePath)) {
        return LzmaStepFailed(__LINE__, "LZMA output rename error", tempPath);
    }
    return true;
}

}  // namespace

bool QzPackageUnpacker::UnLzmaBlock(const uint8_t* chunk, size_t chunkLength,
                                    const uint8_t*& decoded, size_t& decodedLength) {
    if (chunkLength < LZMA_CHUNK_HEADER_SIZE) {
        return false;
    }
    const uint32_t decodedSize = ReadLE32(chunk + LZMA_CHUNK_DECODED_OFFSET);
    if (decodedSize > LZMA_CHUNK_MAX_DECODED_SIZE) {
        return false;
    }
    if (m_decodeCapacity <= decodedSize) {
        const size_t capacity = (size_t(decodedSize) + 1 + 3) & ~size_t(3);
        m_decodeBuffer.reset(new (std::nothrow) uint8_t[capacity]);
        m_decodeCapacity = m_decodeBuffer ? capacity : 0;
        if (!m_decodeBuffer) {
            return false;
        }
    }
    SizeT destLength = decodedSize;
    SizeT sourceLength = chunkLength - LZMA_CHUNK_HEADER_SIZE;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDecode(m_decodeBuffer.get(), &destLength,
                                   chunk + LZMA_CHUNK_HEADER_SIZE, &sourceLength,
                                   chunk + LZMA_CHUNK_PROPS_OFFSET, LZMA_CHUNK_PROPS_SIZE,
                                   LZMA_FINISH_ANY, &status, &g_lzmaSdkAlloc);
    if (result != SZ_OK) {
        return false;
    }
    decoded = m_decodeBuffer.get();
    decodedLength = destLength;
    return true;
}

bool QzPackageUnpacker::DoUnLzma(const std::string& memberPath) {
    WriteLog("Start DoUnLzma");
    if (memberPath.empty()) {
        LOG_PATCH_USER.Fail(__LINE__, "Analysis Error,DoUnLzma error  Path =%s", memberPath.c_str());
        return false;
    }
    const std::string unzipDir = m_workDir + QZ_UNZIP_SUBDIR;
    const std::string sourcePath = unzipDir + memberPath;
    const std::string tempPath = unzipDir + QZ_LZMA_TEMP_DIR + "\\" + memberPath;

    platform::File source;
    if (!source.Open(sourcePath, platform::File::Mode::Read)) {
        return LzmaStepFailed(__LINE__, "LZMA member open error", sourcePath);
    }
    CreateFileDir(tempPath, true);
    platform::File temp;
    if (!temp.Open(tempPath, platform::File::Mode::ReadWriteTruncate)) {
        return LzmaStepFailed(__LINE__, "LZMA output open error", tempPath);
    }

    const int64_t total = platform::FileSize(sourcePath);
    if (total < 0) {
        return LzmaStepFailed(__LINE__, "LZMA member size error", sourcePath);
    }

    uint64_t written = 0;
    return DecodeMemberChunks(source, uint64_t(total), temp, sourcePath, tempPath, written) &&
           PutDecodedMemberInPlace(source, temp, written, sourcePath, tempPath);
}
