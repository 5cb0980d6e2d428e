/*
 * Deterministic fixture data from a 32-bit xorshift state that FirstState derives from the seed;
 * nothing is shared between calls, so each result depends only on the arguments.
 */
#include "tests/support/TestBytes.h"

namespace testsupport {
namespace {

uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The + 1 turns seed 0 into state 1, since a xorshift state of 0 would stay 0.
uint32_t FirstState(uint32_t seed) { return seed * 2654435761u + 1; }

}  // namespace

std::string RandomBytes(size_t n, uint32_t seed) {
    std::string data(n, '\0');
    uint32_t state = FirstState(seed);
    for (char& c : data) c = char(Next(state));
    return data;
}

std::string TextLikeBytes(size_t n, uint32_t seed) {
    static const char kText[] = "game data ";
    std::string data(n, '\0');
    uint32_t state = FirstState(seed);
    for (size_t i = 0; i < n; ++i) {
        // The phase state % 3 shifts the 10-character cycle by 0 to 2 and changes only when state
        // advances, every 97 bytes starting after byte 0; with state % 3 == 1, byte 0 is 'a'.
        data[i] = kText[(i + state % 3) % (sizeof kText - 1)];
        if (i % 97 == 0) Next(state);
    }
    return data;
}

std::string MixedData(size_t n, uint32_t seed) {
    std::string data;
    data.reserve(n);
    uint32_t state = FirstState(seed);
    static const char kWords[] = "texture mesh sound script level actor ";
    while (data.size() < n) {
        // Runs are 16 to 527 bytes, one in three random; a word run keeps one phase from state % 7
        // over the 38 characters of kWords, and the last run is cut off at n.
        const uint32_t run = 16 + Next(state) % 512;
        if (Next(state) % 3 == 0) {
            for (uint32_t i = 0; i < run && data.size() < n; ++i) {
                data.push_back(char(Next(state)));
            }
        } else {
            for (uint32_t i = 0; i < run && data.size() < n; ++i) {
                data.push_back(kWords[(i + state % 7) % (sizeof kWords - 1)]);
            }
        }
    }
    return data;
}

std::string EditedCopy(const std::string& data, uint32_t seed) {
    std::string edited = data;
    uint32_t state = seed * 40503u + 7;
    // With empty data nothing is flipped and the 1000 inserted bytes are the whole result; a
    // position picked twice flips back.
    for (int i = 0; i < 16 && !edited.empty(); ++i) {
        edited[Next(state) % edited.size()] ^= char(0x5A);
    }
    edited.insert(edited.size() / 2, MixedData(1000, seed + 1));
    return edited;
}

std::string PatternBytes(size_t n, uint32_t seed) {
    std::string data(n, '\0');
    // The odd multiplier walks through all 256 low-byte values every 256 bytes, and i / 253 shifts
    // that cycle; with seed 0, byte 1 is 7919 & 0xFF = 239.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7919 + seed * 31 + i / 253) & 0xFF);
    return data;
}

}  // namespace testsupport
