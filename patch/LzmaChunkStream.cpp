/*
 * Decodes one chunk by reading its five property bytes, building the decoder's tables, and sizing
 * a dictionary to the smaller of the announced dictionary size and the chunk's decoded size. A
 * loop refills a fixed input block from the member and lets the decoder fill the dictionary up to
 * a limit. Each newly decoded span is written to the output at outputOffset plus the bytes
 * produced so far. The dictionary wraps to its start once full, so every span is written before it
 * can be overwritten.
 */
#include "patch/LzmaChunkStream.h"

#include <lzma/LzmaDec.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "patch/PackageFormat.h"
#include "patch/ReadExactly.h"

namespace {

// Compressed bytes read from the member at a time.
constexpr size_t kReadBlock = 128 * 1024;

// The decoder's probability tables, freed with it.
struct DecoderState {
    CLzmaDec dec;
    // Construct leaves the tables unset, so the destructor's free also runs correctly when
    // allocation fails or never happens.
    DecoderState() { LzmaDec_Construct(&dec); }
    ~DecoderState() { LzmaDec_FreeProbs(&dec, &g_lzmaSdkAlloc); }
    // A copy would free the same tables twice.
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;
};

// The first argument, the allocator itself, is not needed by malloc or free.
void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }

}  // namespace

ISzAlloc g_lzmaSdkAlloc = {SdkAlloc, SdkFree};

LzmaChunkResult DecodeLzmaChunk(platform::File& member, const LzmaChunkPlace& place, platform::File& output,
                                uint64_t& decodedLength, const std::atomic<bool>* cancel) {
    using Result = LzmaChunkResult;
    // Set first, so every failure return leaves it zero.
    decodedLength = 0;
    // Also keeps the stream length below from wrapping around.
    if (place.chunkLength < LZMA_CHUNK_HEADER_SIZE) return Result::BadData;
    uint8_t props[LZMA_CHUNK_PROPS_SIZE];
    if (!ReadAtExactly(member, props, sizeof props, place.chunkOffset + LZMA_CHUNK_PROPS_OFFSET)) {
        return Result::ReadFailed;
    }

    // The properties are checked (and the small probability tables made) before the
    // dictionary is allocated. The dictionary need not be larger than the chunk's output:
    // a match can never reach further back than what has been decoded, and the decoder's
    // own distance checks still use the announced size.
    DecoderState state;
    switch (LzmaDec_AllocateProbs(&state.dec, props, LZMA_CHUNK_PROPS_SIZE, &g_lzmaSdkAlloc)) {
        case SZ_OK:
            break;
        case SZ_ERROR_MEM:
            return Result::NoMemory;
        default:
            return Result::BadData;
    }
    // Example: U=1000 with an announced 65536 gives 1000; U=0 gives 1, so the buffer is never
    // empty.
    const size_t dictionarySize = std::max<size_t>(1, std::min<size_t>(place.decodedSize, state.dec.prop.dicSize));
    std::unique_ptr<uint8_t[]> dictionary(new (std::nothrow) uint8_t[dictionarySize]);
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kReadBlock]);
    if (!dictionary || !input) return Result::NoMemory;
    state.dec.dic = dictionary.get();
    state.dec.dicBufSize = dictionarySize;
    LzmaDec_Init(&state.dec);

    uint64_t inputOffset = place.chunkOffset + LZMA_CHUNK_HEADER_SIZE;
    uint64_t inputLeft = place.chunkLength - LZMA_CHUNK_HEADER_SIZE;
    size_t inPos = 0;
    size_t inLen = 0;
    uint64_t produced = 0;
    for (;;) {
        if (inPos == inLen && inputLeft > 0) {
            // Cancellation is only seen before a refill, never in the middle of a decode call.
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return Result::Cancelled;
            const size_t n = size_t(std::min<uint64_t>(kReadBlock, inputLeft));
            if (!ReadAtExactly(member, input.get(), n, inputOffset)) return Result::ReadFailed;
            inputOffset += n;
            inputLeft -= n;
            inPos = 0;
            inLen = n;
        }
        // The bytes there were written out on an earlier pass, so wrapping loses nothing.
        if (state.dec.dicPos == state.dec.dicBufSize) state.dec.dicPos = 0;
        const size_t start = state.dec.dicPos;
        const uint64_t wanted = place.decodedSize - produced;
        // Example: a 65536-byte dictionary, start 60000 and 100000 bytes wanted gives 65536; with
        // 1000 wanted it gives 61000.
        const size_t limit = wanted > state.dec.dicBufSize - start ? state.dec.dicBufSize : start + size_t(wanted);
        // On entry this is the input available; on return, the input the decoder used.
        SizeT consumed = inLen - inPos;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes result =
            LzmaDec_DecodeToDic(&state.dec, limit, input.get() + inPos, &consumed, LZMA_FINISH_ANY, &status);
        inPos += consumed;
        const size_t got = state.dec.dicPos - start;
        if (got > 0 && !output.WriteAt(dictionary.get() + start, got, place.outputOffset + produced)) {
            return Result::WriteFailed;
        }
        produced += got;
        if (result != SZ_OK) return Result::BadData;
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT) {
            if (inputLeft == 0) return Result::BadData;  // the stream ends before its data
            continue;
        }
        // Otherwise the limit was reached before U, so the loop wraps the dictionary and decodes
        // on.
        if (produced == place.decodedSize || status == LZMA_STATUS_FINISHED_WITH_MARK) break;
    }
    decodedLength = produced;
    return Result::Ok;
}
