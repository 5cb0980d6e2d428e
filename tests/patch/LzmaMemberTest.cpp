#include <lzma/LzmaEnc.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "patch/QzPackageUnpacker.h"
#include "tests/support/Faults.h"
#include "tests/patch/PackageTestData.h"
#include "tools/publish/lib/LzmaChunkWriter.h"

using packagetest::MixedData;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;

namespace {

constexpr uint32_t kChunk = 4096;

std::string Encode(const std::string& data, uint32_t chunkSize = kChunk) {
    LzmaChunkOptions options;
    options.level = 1;
    options.chunkSize = chunkSize;
    std::string member;
    std::string error;
    EXPECT_TRUE(EncodeLzmaMember(data, options, member, &error)) << error;
    return member;
}

void PutLE32(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
    }
}

void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc g_sdkAlloc = {SdkAlloc, SdkFree};

// One chunk whose stream ends with an end marker and whose header announces announcedSize
// decoded bytes (at least data's size): the decoder stops at the marker.
std::string EndMarkedChunk(const std::string& data, uint32_t announcedSize) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 1;
    props.dictSize = 1u << 12;
    props.writeEndMark = 1;
    std::string chunk(LZMA_CHUNK_HEADER_SIZE + data.size() + data.size() / 3 + 128, '\0');
    SizeT streamLength = chunk.size() - LZMA_CHUNK_HEADER_SIZE;
    SizeT propsSize = LZMA_CHUNK_PROPS_SIZE;
    auto* bytes = reinterpret_cast<Byte*>(chunk.data());
    EXPECT_EQ(LzmaEncode(bytes + LZMA_CHUNK_HEADER_SIZE, &streamLength, reinterpret_cast<const Byte*>(data.data()),
                         data.size(), &props, bytes + LZMA_CHUNK_PROPS_OFFSET, &propsSize, 1, nullptr, &g_sdkAlloc,
                         &g_sdkAlloc),
              SZ_OK);
    chunk.resize(LZMA_CHUNK_HEADER_SIZE + streamLength);
    chunk.replace(0, 4, "LZMA");
    PutLE32(chunk, LZMA_CHUNK_DECODED_OFFSET, announcedSize);
    PutLE32(chunk, LZMA_CHUNK_LENGTH_OFFSET, uint32_t(chunk.size()));
    return chunk;
}

uint32_t GetLE32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | uint8_t(bytes[offset + i]);
    }
    return value;
}

class LzmaMemberTest : public packagetest::WorkDirTest {
protected:
    LzmaMemberTest() : m_unpacker(m_dir.Path() + "/work\\") {}

    // Places a member where DoUnLzma looks for it.
    void PlaceMember(const std::string& memberPath, const std::string& bytes) {
        WriteFileMakingDirs(PathOf("work/Unzip/" + memberPath), bytes);
    }
    std::string Member(const std::string& memberPath) const {
        return ReadFile(PathOf("work/Unzip/" + memberPath));
    }

    QzPackageUnpacker m_unpacker;
};

TEST_F(LzmaMemberTest, CheckIsLzmaLooksAtTheFirstFourOfTwelveBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        bool lzma;
        const char* logged;
    } cases[] = {
        {"chunk header", Encode("hello"), true, nullptr},
        {"twelve bytes", std::string("LZMA\0\0\0\0\0\0\0\0", 12), true, nullptr},
        {"eleven bytes", std::string("LZMA\0\0\0\0\0\0\0", 11), false, "Analysis Error, file read error  Path ="},
        {"other magic", "LZMX and more bytes", false, nullptr},
        {"tagged file", std::string("QZXD\0VCDIFF data", 16), false, nullptr},
        {"empty", "", false, "Analysis Error, file read error  Path ="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("Launch.log"));
        WriteFile(PathOf("m.bin"), c.bytes);
        EXPECT_EQ(QzPackageUnpacker::CheckIsLzma(PathOf("m.bin")), c.lzma);
        EXPECT_NE(Log().find("Start CheckIsLzma"), std::string::npos);
        if (c.logged != nullptr) {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        }
    }
    EXPECT_FALSE(QzPackageUnpacker::CheckIsLzma(PathOf("missing.bin")));
    EXPECT_NE(Log().find("Analysis Error, CheckIsLzma error  Path =" + PathOf("missing.bin")),
              std::string::npos);
}

TEST_F(LzmaMemberTest, DecodesChunkedMembersInPlace) {
    const struct {
        const char* what;
        size_t size;
    } cases[] = {
        {"empty file, one empty chunk", 0},
        {"one byte", 1},
        {"one chunk less a byte", kChunk - 1},
        {"exactly one chunk", kChunk},
        {"two chunks and a bit", 2 * kChunk + 3},
        {"more chunks than are decoded at once", 41 * kChunk + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = MixedData(c.size, uint32_t(c.size));
        const std::string member = Encode(data);
        ASSERT_EQ(member.substr(0, 4), "LZMA");
        PlaceMember("dir/file.dat", member);
        ASSERT_TRUE(m_unpacker.DoUnLzma("dir\\file.dat"));
        EXPECT_EQ(Member("dir/file.dat"), data);
        EXPECT_FALSE(Exists("work/Unzip/Temp/dir/file.dat"));
    }
}

TEST_F(LzmaMemberTest, MembersAreTheConcatenationOfIndependentChunks) {
    // Two members encoded with different chunk sizes and levels, laid back to back.
    const std::string first = MixedData(3000, 7);
    const std::string second = MixedData(9000, 8);
    PlaceMember("joined.bin", Encode(first, 1000) + Encode(second, 8192));
    ASSERT_TRUE(m_unpacker.DoUnLzma("joined.bin"));
    EXPECT_EQ(Member("joined.bin"), first + second);
}

// Chunks whose streams end with an end marker before the size their header announces: the
// member is the concatenation of what each chunk decodes to, wherever the short chunks
// stand, although the chunks are decoded at once into the places their headers announce.
TEST_F(LzmaMemberTest, ChunksEndingEarlyAreJoinedWithoutGaps) {
    const std::string a = MixedData(3000, 21);
    const std::string b = MixedData(kChunk, 22);
    const std::string c = MixedData(1500, 23);
    const std::string full = Encode(b);
    const struct {
        const char* what;
        std::string member;
        std::string decoded;
    } cases[] = {
        {"short first chunk", EndMarkedChunk(a, 4000) + full, a + b},
        {"two short chunks in a row", EndMarkedChunk(a, 4000) + EndMarkedChunk(c, 9000) + full, a + c + b},
        {"short last chunk", full + EndMarkedChunk(c, kChunk), b + c},
        {"marker at exactly the announced size", EndMarkedChunk(a, 3000) + full, a + b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceMember("short.bin", c.member);
        ASSERT_TRUE(m_unpacker.DoUnLzma("short.bin"));
        EXPECT_EQ(Member("short.bin"), c.decoded);
    }
}

// The dictionary is sized by the chunk's output, not by what the properties announce: chunks
// that claim a 4 GiB dictionary still decode.
TEST_F(LzmaMemberTest, AnAbsurdDictionarySizeDecodesWithASmallDictionary) {
    const std::string data = MixedData(2 * kChunk + 100, 31);
    std::string member = Encode(data);
    for (size_t at = 0; at < member.size(); at += GetLE32(member, at + LZMA_CHUNK_LENGTH_OFFSET)) {
        PutLE32(member, at + LZMA_CHUNK_PROPS_OFFSET + 1, 0xFFFFFFFFu);
    }
    PlaceMember("dict.bin", member);
    ASSERT_TRUE(m_unpacker.DoUnLzma("dict.bin"));
    EXPECT_EQ(Member("dict.bin"), data);
}

// With chunks decoded at once, the failure reported is still the first in member order:
// a bad stream before a bad header is reported as the stream's, and a bad header is
// reported only after the chunks before it decoded.
TEST_F(LzmaMemberTest, TheFirstBadChunkInMemberOrderIsReported) {
    const std::string good = Encode(MixedData(5 * kChunk, 41));
    std::vector<size_t> offsets;
    for (size_t at = 0; at < good.size(); at += GetLE32(good, at + LZMA_CHUNK_LENGTH_OFFSET)) offsets.push_back(at);
    ASSERT_EQ(offsets.size(), 5u);
    const std::string decodeError = "LZMA chunk decode error  Path =";
    const std::string magicError = "LZMA chunk magic error  Path =";
    const struct {
        const char* what;
        std::vector<size_t> badStreams;  // chunks whose properties are made unusable
        int badMagic;                    // chunk whose magic is broken, or -1
        std::string logged;
        std::string notLogged;
    } cases[] = {
        {"bad second stream", {1}, -1, decodeError, magicError},
        {"bad second and fourth streams", {1, 3}, -1, decodeError, magicError},
        {"bad first stream, bad third header", {0}, 2, decodeError, magicError},
        {"bad third header only", {}, 2, magicError, decodeError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string member = good;
        for (size_t i : c.badStreams) member[offsets[i] + LZMA_CHUNK_PROPS_OFFSET] = char(0xFF);
        if (c.badMagic >= 0) member[offsets[size_t(c.badMagic)]] = 'X';
        const size_t firstBad = c.badStreams.empty() ? offsets[size_t(c.badMagic)] : offsets[c.badStreams[0]];
        std::filesystem::remove(PathOf("Launch.log"));
        PlaceMember("bad.bin", member);
        EXPECT_FALSE(m_unpacker.DoUnLzma("bad.bin"));
        EXPECT_EQ(testsupport::CountOccurrences(Log(), c.logged), 1) << Log();
        EXPECT_NE(Log().find(",offset =" + std::to_string(firstBad) + "\r\n"), std::string::npos) << Log();
        EXPECT_EQ(Log().find(c.notLogged), std::string::npos) << Log();
    }
}

TEST_F(LzmaMemberTest, BadChunksFailTheMember) {
    const std::string good = Encode(MixedData(2 * kChunk, 9));
    const size_t second = GetLE32(good, 8);  // offset of the second chunk
    ASSERT_LT(second, good.size());

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto mutate = [&](const char* what, auto change) {
        std::string bytes = good;
        change(bytes);
        cases.push_back({what, bytes});
    };
    mutate("wrong magic in the second chunk", [&](std::string& b) { b[second] = 'X'; });
    mutate("length below 17", [&](std::string& b) { PutLE32(b, 8, 16); });
    mutate("length zero", [&](std::string& b) { PutLE32(b, 8, 0); });
    mutate("length beyond the member", [&](std::string& b) { PutLE32(b, second + 8, uint32_t(b.size() - second + 1)); });
    mutate("length 4 GiB - 1", [&](std::string& b) { PutLE32(b, 8, 0xFFFFFFFFu); });
    mutate("absurd decoded size", [&](std::string& b) { PutLE32(b, 4, 0xFFFFFFF0u); });
    mutate("decoded size just above the bound",
           [&](std::string& b) { PutLE32(b, 4, LZMA_CHUNK_MAX_DECODED_SIZE + 1); });
    mutate("decoded size far above the stream", [&](std::string& b) { PutLE32(b, 4, 64u << 20); });
    mutate("decoded size too small for the length", [&](std::string& b) { PutLE32(b, 4, 0); });
    mutate("unsupported properties", [&](std::string& b) { b[12] = char(0xFF); });
    mutate("last byte cut", [&](std::string& b) { b.pop_back(); });
    mutate("short header at the end", [&](std::string& b) { b += "LZMA"; });
    mutate("trailing garbage", [&](std::string& b) { b += std::string(40, 'g'); });
    cases.push_back({"too short for a header", "LZMA\x01"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceMember("bad.bin", c.bytes);
        const size_t before = testsupport::CountOccurrences(Log(), "FILE=QzPatchUser,LINE=");
        EXPECT_FALSE(m_unpacker.DoUnLzma("bad.bin"));
        // Every failing member says why, once.
        EXPECT_EQ(testsupport::CountOccurrences(Log(), "FILE=QzPatchUser,LINE="), before + 1) << Log();
    }
    // The buffer kept from earlier chunks still decodes good members afterwards.
    PlaceMember("good.bin", good);
    EXPECT_TRUE(m_unpacker.DoUnLzma("good.bin"));
}

TEST_F(LzmaMemberTest, EmptyPathOrMissingMemberFails) {
    EXPECT_FALSE(m_unpacker.DoUnLzma(""));
    EXPECT_NE(Log().find("Analysis Error,DoUnLzma error  Path ="), std::string::npos);
    EXPECT_FALSE(m_unpacker.DoUnLzma("missing.bin"));
    EXPECT_NE(Log().find("Start DoUnLzma"), std::string::npos);
    EXPECT_NE(Log().find(",Analysis Error, LZMA member open error  Path ="), std::string::npos) << Log();
}

// A disk that fills up while the chunks are written fails the member, whichever write it is.
TEST_F(LzmaMemberTest, ADiskFullWhileWritingFailsTheMember) {
    const std::string member = Encode(MixedData(6 * kChunk, 51));
    for (int nth : {2, 5}) {  // the first write is the log's "Start DoUnLzma"
        SCOPED_TRACE(nth);
        PlaceMember("full.bin", member);
        testsupport::ScopedFault fault(testsupport::FaultOp::Write, nth, ENOSPC, true);
        EXPECT_FALSE(m_unpacker.DoUnLzma("full.bin"));
    }
}

TEST_F(LzmaMemberTest, UnLzmaBlockDecodesOneChunk) {
    const std::string data = MixedData(3000, 11);
    const std::string chunk = Encode(data);
    const uint8_t* decoded = nullptr;
    size_t length = 0;
    ASSERT_TRUE(m_unpacker.UnLzmaBlock(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(),
                                       decoded, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded), length), data);
    EXPECT_FALSE(m_unpacker.UnLzmaBlock(reinterpret_cast<const uint8_t*>(chunk.data()), 16, decoded, length));
}

}  // namespace
