#pragma once
// Decoding one chunk of an LZMA member as a stream: the raw stream is read from the member
// file in small blocks and the decoded bytes go to the output file as the dictionary fills,
// so memory is the dictionary (at most the chunk's decoded size) and one read block,
// whatever the chunk's size. Reads and writes are positional, so chunks of one member can
// be decoded on several threads at once into their own ranges of one output file.
//
// The result is the one the LZMA SDK's one-call decoder gives for the whole chunk with
// destination length U (the stream may end without an end marker; input after U decoded
// bytes is ignored; an end marker before U ends the chunk early).

#include <lzma/LzmaDec.h>

#include <atomic>
#include <cstdint>

#include "platform/Files.h"

// The allocator handed to the LZMA SDK's decoders (malloc and free).
extern ISzAlloc g_lzmaSdkAlloc;

enum class LzmaChunkResult {
    Ok,
    BadData,      // unsupported properties, a damaged stream, or one that ends before its data
    ReadFailed,   // the member could not be read
    WriteFailed,  // the output could not be written
    NoMemory,     // the dictionary or a buffer could not be allocated
    Cancelled,    // cancel was set
};

struct LzmaChunkPlace {
    uint64_t chunkOffset = 0;   // where the chunk (its 17-byte header) starts in the member
    uint32_t chunkLength = 0;   // C, header included, already checked against the member
    uint32_t decodedSize = 0;   // U, already checked against the bounds
    uint64_t outputOffset = 0;  // where its decoded bytes go in the output
};

// Decodes the chunk at place from member into output. decodedLength is what the decoder
// produced (U, or less when the stream ends with an end marker before U). The dictionary
// is never larger than U, whatever the properties announce. cancel is checked between read
// blocks.
LzmaChunkResult DecodeLzmaChunk(platform::File& member, const LzmaChunkPlace& place, platform::File& output,
                                uint64_t& decodedLength, const std::atomic<bool>* cancel = nullptr);
