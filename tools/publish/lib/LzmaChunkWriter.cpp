/*
 * Encodes data as a run of LZMA chunks that can each be decoded alone. Each chunk is a header
 * (magic, decoded size, total chunk length, encoder props) followed by a raw stream with no end
 * mark. EncodeLzmaMember encodes a whole buffer in memory. WriteLzmaMemberFile streams a file one
 * block at a time, so it only ever holds one block and its encoding. Both check the options first,
 * and both turn empty input into one empty chunk.
 */
#include "tools/publish/lib/LzmaChunkWriter.h"

#include <lzma/LzmaEnc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "patch/PackageFormat.h"
#include "platform/Files.h"

namespace {

// The SDK calls these through g_sdkAlloc for both its working memory and its big allocations.
void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc g_sdkAlloc = {SdkAlloc, SdkFree};

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

// Writes the low byte first: 0x12345678 is stored as 78 56 34 12.
void PutLE32(char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = char((value >> (8 * i)) & 0xFF);
    }
}

bool CheckOptions(const LzmaChunkOptions& options, std::string* error) {
    if (options.level < 0 || options.level > 9) {
        SetError(error, "LZMA level must be 0 to 9");
        return false;
    }
    // An upper bound on chunk size keeps every decoded-size field within what a decoder accepts.
    if (options.chunkSize == 0 || options.chunkSize > LZMA_CHUNK_MAX_DECODED_SIZE) {
        SetError(error, "chunk size must be 1 to " + std::to_string(LZMA_CHUNK_MAX_DECODED_SIZE));
        return false;
    }
    return true;
}

// The longest match an LZMA encoder can be told to look for.
constexpr int kLongestMatch = 273;

// Appends one chunk holding data to out; scratch is reused between chunks.
bool AppendChunk(std::string_view data, const LzmaChunkOptions& options, std::vector<Byte>& scratch,
                 std::string& out, std::string* error) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = options.level;
    // At the top level the encoder also looks for the longest matches the format allows:
    // slower to publish, a few bytes less per package for every player; decoding is as fast.
    if (options.level == 9) props.fb = kLongestMatch;
    // The dictionary is never larger than a chunk, because each chunk is encoded alone and could
    // not use more. It is also never smaller than 4096. For example, chunk 1 MiB with dictionary 8
    // MiB gives 1 MiB; chunk 1000 gives 4096.
    uint32_t dictionary = options.dictionarySize < options.chunkSize ? options.dictionarySize
                                                                     : options.chunkSize;
    props.dictSize = dictionary < (1u << 12) ? (1u << 12) : dictionary;
    // Telling the encoder the exact input size lets it size its tables to the chunk.
    props.reduceSize = uint32_t(data.size());
    // Without an end mark, the decoded size in the header is what marks where the stream stops.
    props.writeEndMark = 0;
    props.numThreads = 1;

    const uint64_t capacity = LzmaChunkMaxStreamLength(uint32_t(data.size()));
    // The stream is encoded straight into the space after the header, and the props go into their
    // slot inside the header, so the chunk is put together in place without copying.
    scratch.resize(LZMA_CHUNK_HEADER_SIZE + capacity);
    SizeT streamLength = SizeT(capacity);
    SizeT propsSize = LZMA_CHUNK_PROPS_SIZE;
    const SRes result = LzmaEncode(scratch.data() + LZMA_CHUNK_HEADER_SIZE, &streamLength,
                                   reinterpret_cast<const Byte*>(data.data()), data.size(), &props,
                                   scratch.data() + LZMA_CHUNK_PROPS_OFFSET, &propsSize, 0, nullptr,
                                   &g_sdkAlloc, &g_sdkAlloc);
    // A props block of any other size would not fit the header's fixed slot.
    if (result != SZ_OK || propsSize != LZMA_CHUNK_PROPS_SIZE) {
        SetError(error, "LZMA encoder failed with code " + std::to_string(result));
        return false;
    }
    char* header = reinterpret_cast<char*>(scratch.data());
    std::memcpy(header, LZMA_CHUNK_MAGIC, sizeof LZMA_CHUNK_MAGIC);
    PutLE32(header + LZMA_CHUNK_DECODED_OFFSET, uint32_t(data.size()));
    // The length counts the header as well as the stream, so a reader can step from one chunk to
    // the next.
    PutLE32(header + LZMA_CHUNK_LENGTH_OFFSET, uint32_t(LZMA_CHUNK_HEADER_SIZE + streamLength));
    out.append(header, LZMA_CHUNK_HEADER_SIZE + streamLength);
    return true;
}

}  // namespace

// Cuts data into chunkSize pieces: with chunkSize 100, 250 bytes become chunks of 100, 100 and 50.
// The do-while makes empty data still produce one chunk of length 0. out is cleared even when the
// options are refused.
bool EncodeLzmaMember(std::string_view data, const LzmaChunkOptions& options, std::string& out,
                      std::string* error) {
    out.clear();
    if (!CheckOptions(options, error)) {
        return false;
    }
    std::vector<Byte> scratch;
    size_t offset = 0;
    do {
        const size_t length = std::min<size_t>(options.chunkSize, data.size() - offset);
        if (!AppendChunk(data.substr(offset, length), options, scratch, out, error)) {
            return false;
        }
        offset += length;
    } while (offset < data.size());
    return true;
}

bool WriteLzmaMemberFile(const std::string& sourcePath, const std::string& destPath,
                         const LzmaChunkOptions& options, std::string* error) {
    if (!CheckOptions(options, error)) {
        return false;
    }
    platform::File source;
    if (!source.Open(sourcePath, platform::File::Mode::Read)) {
        SetError(error, "cannot open " + sourcePath);
        return false;
    }
    platform::File dest;
    if (!dest.Open(destPath, platform::File::Mode::CreateFresh)) {
        SetError(error, "cannot create " + destPath);
        return false;
    }
    // One block buffer and one scratch buffer serve every chunk.
    std::string block(options.chunkSize, '\0');
    std::vector<Byte> scratch;
    std::string encoded;
    bool first = true;
    for (;;) {
        size_t filled = 0;
        // Reads until the block is full or the file ends, since one Read may return less than was
        // asked.
        while (filled < block.size()) {
            const int64_t got = source.Read(block.data() + filled, block.size() - filled);
            if (got < 0) {
                SetError(error, "cannot read " + sourcePath);
                return false;
            }
            if (got == 0) {
                break;
            }
            filled += size_t(got);
        }
        // An empty file still gets one empty chunk on the first pass. After that, a read that
        // finds nothing ends the loop.
        if (filled == 0 && !first) {
            break;
        }
        encoded.clear();
        if (!AppendChunk(std::string_view(block).substr(0, filled), options, scratch, encoded, error)) {
            return false;
        }
        if (!dest.Write(encoded.data(), encoded.size())) {
            SetError(error, "cannot write " + destPath);
            return false;
        }
        first = false;
        // A short block means the file has ended, so no further read is attempted. A file of
        // exactly 200 bytes with chunkSize 100 takes a third pass, finds nothing and stops there.
        if (filled < block.size()) {
            break;
        }
    }
    // A failure on close is reported in the same way as a failed write.
    if (!dest.Close()) {
        SetError(error, "cannot write " + destPath);
        return false;
    }
    return true;
}
