/*
 * Tests the CRC, MD5 and SHA1 checksum singletons through each entry point: file, buffer and
 * string, as raw digest bytes and as text. Known digests pin exact values. zlib's crc32_z
 * cross-checks the CRC across many lengths and alignments. A generated file larger than two read
 * blocks checks that block-wise reading matches a single buffer. Other tests cover appending to
 * text outputs, failures that leave outputs untouched, an injected read error, several threads
 * using the shared instances, and backslash paths.
 */
#include "download/QzChecksum_CRC.h"
#include "download/QzChecksum_MD5.h"
#include "download/QzChecksum_SHA1.h"
#include "platform/SysOps.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Describes one checksum: a name for traces, and its digest length in bytes, which sizes output
// buffers; the text length is twice that.
struct Algo {
    const char* name;
    const QzChecksum& sum;
    uint32_t digestSize;
};

// Lists each algorithm once, for the tests that must run against all three.
const Algo kAlgos[] = {
    {"CRC", QzChecksum_CRC::Instance(), CRC_DIGEST_SIZE},
    {"MD5", QzChecksum_MD5::Instance(), MD5_DIGEST_SIZE},
    {"SHA1", QzChecksum_SHA1::Instance(), SHA1_DIGEST_SIZE},
};

// Known digests in upper-case text form; the CRC bytes stand least significant first.
struct Known {
    const QzChecksum& sum;
    std::string content;
    std::string text;
};

const std::string kBigContent = [] {
    // Spans several read blocks and ends inside one, so block boundaries matter.
    std::string s(QzChecksumHashed::FILE_BLOCK_SIZE * 2 + 12345, '\0');
    // Each byte depends on its position, so a block that is skipped, repeated or reordered changes
    // the digest; for example i = 7 gives 7*131 + 1 = 918, and 918 & 0xFF = 150.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return s;
}();

// Holds three inputs per algorithm; the empty one is checked only through the file operations,
// since the buffer and string ones refuse it.
const Known kKnown[] = {
    {QzChecksum_CRC::Instance(), "", "00000000"},
    {QzChecksum_CRC::Instance(), "123456789", "2639F4CB"},
    {QzChecksum_CRC::Instance(), "abc", "C2412435"},
    {QzChecksum_MD5::Instance(), "", "D41D8CD98F00B204E9800998ECF8427E"},
    {QzChecksum_MD5::Instance(), "123456789", "25F9E794323B453885F5181F1B624D0B"},
    {QzChecksum_MD5::Instance(), "abc", "900150983CD24FB0D6963F7D28E17F72"},
    {QzChecksum_SHA1::Instance(), "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {QzChecksum_SHA1::Instance(), "123456789", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441"},
    {QzChecksum_SHA1::Instance(), "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
};

TEST(QzChecksum, KindsAndSharedInstances) {
    EXPECT_EQ(QzChecksum_CRC::Instance().GetKind(), 1);
    EXPECT_EQ(QzChecksum_MD5::Instance().GetKind(), 3);
    EXPECT_EQ(QzChecksum_SHA1::Instance().GetKind(), 3);
    // Each call to Instance returns the same object.
    EXPECT_EQ(&QzChecksum_MD5::Instance(), &QzChecksum_MD5::Instance());
}

// Every way into a digest agrees on the known values: file, buffer and string, as text and
// as bytes.
TEST(QzChecksum, KnownDigestsThroughEveryOperation) {
    TempDir dir;
    for (const Known& k : kKnown) {
        SCOPED_TRACE(k.text);
        const std::string path = dir / "f.bin";
        WriteFile(path, k.content);

        std::string text;
        ASSERT_TRUE(k.sum.DigestFileText(path, text));
        EXPECT_EQ(text, k.text);

        // The byte count comes from the text length, for example 8 hex characters give 4 CRC
        // bytes; the 0xAA fill exposes any byte the call left unwritten.
        std::vector<uint8_t> digest(k.text.size() / 2, 0xAA);
        ASSERT_TRUE(k.sum.DigestFile(path, digest.data()));
        std::string hex;
        for (uint8_t b : digest) {
            // Two hex digits plus the terminator.
            char two[3];
            snprintf(two, sizeof two, "%02X", b);
            hex += two;
        }
        EXPECT_EQ(hex, k.text);

        if (k.content.empty()) continue;  // buffer and string operations refuse empty input
        const auto* data = reinterpret_cast<const uint8_t*>(k.content.data());
        const auto size = static_cast<uint32_t>(k.content.size());
        std::string bufferText;
        ASSERT_TRUE(k.sum.DigestBufferText(data, size, bufferText));
        EXPECT_EQ(bufferText, k.text);
        std::vector<uint8_t> bufferDigest(digest.size());
        ASSERT_TRUE(k.sum.DigestBuffer(data, size, bufferDigest.data()));
        EXPECT_EQ(bufferDigest, digest);
        std::vector<uint8_t> stringDigest(digest.size());
        ASSERT_TRUE(k.sum.DigestString(k.content, stringDigest.data()));
        EXPECT_EQ(stringDigest, digest);
    }
}

TEST(QzChecksum, CrcBytesStandLeastSignificantFirst) {
    uint8_t digest[4] = {};
    ASSERT_TRUE(QzChecksum_CRC::Instance().DigestString("123456789", digest));
    EXPECT_EQ(digest[0], 0x26);
    EXPECT_EQ(digest[1], 0x39);
    EXPECT_EQ(digest[2], 0xF4);
    EXPECT_EQ(digest[3], 0xCB);
}

// The expected SHA1 text is the same digest as in kKnown but lower-case, while the CRC and MD5
// string text stays upper-case.
TEST(QzChecksum, StringTextIsUpperCaseExceptSha1) {
    const struct {
        const QzChecksum& sum;
        const char* expected;
    } cases[] = {
        {QzChecksum_CRC::Instance(), "C2412435"},
        {QzChecksum_MD5::Instance(), "900150983CD24FB0D6963F7D28E17F72"},
        {QzChecksum_SHA1::Instance(), "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(c.sum.DigestStringText("abc", text));
        EXPECT_EQ(text, c.expected);
    }
}

// A file larger than one read block digests like the same bytes in one buffer.
TEST(QzChecksum, FileAcrossBlockBoundariesMatchesBuffer) {
    TempDir dir;
    WriteFile(dir / "big.bin", kBigContent);
    for (const Algo& a : kAlgos) {
        SCOPED_TRACE(a.name);
        std::string fromFile;
        std::string fromBuffer;
        ASSERT_TRUE(a.sum.DigestFileText(dir / "big.bin", fromFile));
        ASSERT_TRUE(a.sum.DigestBufferText(reinterpret_cast<const uint8_t*>(kBigContent.data()),
                                           static_cast<uint32_t>(kBigContent.size()), fromBuffer));
        EXPECT_EQ(fromFile, fromBuffer);
        // Two hex characters per digest byte.
        EXPECT_EQ(fromFile.size(), a.digestSize * 2);
    }
}

// The CRC-32 is zlib's, byte for byte, at every length around the widths the fast code folds
// by and at every alignment of the data; and a file read in several blocks chains them.
TEST(QzChecksum, CrcAgreesWithZlibAtEveryLengthAndAlignment) {
    const auto* base = reinterpret_cast<const uint8_t*>(kBigContent.data());
    // Formats crc32_z's value low byte first, matching the CRC text form: a value whose low byte
    // is 0x26 gives text starting "26".
    auto zlibText = [](const uint8_t* data, size_t size) {
        const auto value = static_cast<uint32_t>(crc32_z(0, data, size));
        char text[9];
        snprintf(text, sizeof text, "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                 value >> 24);
        return std::string(text);
    };
    // Sizes sit one below, at and one above the listed widths, plus a few odd ones; offsets 0 to 7
    // cover every start position modulo 8.
    for (size_t size : {1, 3, 15, 16, 17, 31, 32, 63, 64, 65, 127, 128, 129, 255, 256, 257, 1023, 4099, 65536}) {
        for (size_t offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(std::to_string(size) + " bytes at offset " + std::to_string(offset));
            std::string text;
            ASSERT_TRUE(QzChecksum_CRC::Instance().DigestBufferText(base + offset, static_cast<uint32_t>(size), text));
            EXPECT_EQ(text, zlibText(base + offset, size));
        }
    }
    TempDir dir;
    WriteFile(dir / "big.bin", kBigContent);
    std::string text;
    // The file is read in several blocks, so agreement with zlib over all the bytes shows the CRC
    // carried across block boundaries.
    ASSERT_TRUE(QzChecksum_CRC::Instance().DigestFileText(dir / "big.bin", text));
    EXPECT_EQ(text, zlibText(base, kBigContent.size()));
}

// Outputs append; a failing call leaves them exactly as they were.
TEST(QzChecksum, TextOutputsAppendAndFailuresLeaveThemAlone) {
    TempDir dir;
    WriteFile(dir / "abc.txt", "abc");
    WriteFile(dir / "empty.txt", "");
    // The "old:" prefix survives, which shows the text is appended rather than replaced.
    std::string text = "old:";
    ASSERT_TRUE(QzChecksum_CRC::Instance().DigestFileText(dir / "abc.txt", text));
    EXPECT_EQ(text, "old:C2412435");

    const uint8_t byte = 1;
    for (const Algo& a : kAlgos) {
        SCOPED_TRACE(a.name);
        // Both outputs start with marker contents, and after every failing call below they must
        // still hold them.
        std::string out = "keep";
        std::vector<uint8_t> digest(a.digestSize, 0x5A);
        const std::vector<uint8_t> untouched = digest;
        EXPECT_FALSE(a.sum.DigestFileText(dir / "missing.bin", out));
        EXPECT_FALSE(a.sum.DigestFileText("", out));
        EXPECT_FALSE(a.sum.DigestFileText(dir.Path(), out));  // a directory cannot be read
        EXPECT_FALSE(a.sum.DigestFile(dir / "missing.bin", digest.data()));
        // A readable file is still refused when the digest pointer is null.
        EXPECT_FALSE(a.sum.DigestFile(dir / "abc.txt", nullptr));
        EXPECT_FALSE(a.sum.DigestBuffer(nullptr, 1, digest.data()));
        // A zero size is refused even with a valid pointer, just as an empty string is.
        EXPECT_FALSE(a.sum.DigestBuffer(&byte, 0, digest.data()));
        EXPECT_FALSE(a.sum.DigestBuffer(&byte, 1, nullptr));
        EXPECT_FALSE(a.sum.DigestBufferText(nullptr, 1, out));
        EXPECT_FALSE(a.sum.DigestBufferText(&byte, 0, out));
        EXPECT_FALSE(a.sum.DigestString("", digest.data()));
        EXPECT_FALSE(a.sum.DigestString("abc", nullptr));
        EXPECT_FALSE(a.sum.DigestStringText("", out));
        EXPECT_EQ(out, "keep");
        EXPECT_EQ(digest, untouched);
    }
}

// A read error part-way through the file gives false (no exception) and no text.
TEST(QzChecksum, ReadErrorGivesFalse) {
    TempDir dir;
    WriteFile(dir / "big.bin", kBigContent);
    platform::SysOps ops = platform::Ops();
    // The counter is static so the captureless lambda can reach it.
    static int reads;
    reads = 0;
    ops.read = [](int fd, void* buf, size_t n) -> ssize_t {
        // The first read succeeds and the second fails, so the error comes part-way through the
        // file rather than at its start.
        if (++reads == 2) {
            errno = EIO;
            return -1;
        }
        return platform::RealSysOps().read(fd, buf, n);
    };
    platform::ScopedSysOps scoped(ops);
    for (const Algo& a : kAlgos) {
        SCOPED_TRACE(a.name);
        // Reset for each algorithm, so each one fails on its own second read.
        reads = 0;
        std::string text;
        EXPECT_FALSE(a.sum.DigestFileText(dir / "big.bin", text));
        // No partial text from the blocks read before the error.
        EXPECT_EQ(text, "");
    }
}

// The shared instances serve several threads at once.
TEST(QzChecksum, SharedInstancesAcrossThreads) {
    TempDir dir;
    WriteFile(dir / "abc.txt", "abc");
    // Each thread writes only its own slot, and the slots are read only after the joins.
    std::vector<std::string> results(4);
    {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < results.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    std::string text;
                    // All three calls append to one string, so the expected value is the
                    // lower-case SHA1 string text followed by the upper-case MD5 and CRC file
                    // texts.
                    QzChecksum_SHA1::Instance().DigestStringText("abc", text);
                    QzChecksum_MD5::Instance().DigestFileText(dir / "abc.txt", text);
                    QzChecksum_CRC::Instance().DigestFileText(dir / "abc.txt", text);
                    results[t] = text;
                }
            });
        }
        for (std::thread& th : threads) th.join();
    }
    for (const std::string& r : results) {
        EXPECT_EQ(r, "a9993e364706816aba3e25717850c26c9cd0d89d900150983CD24FB0D6963F7D28E17F72C2412435");
    }
}

TEST(QzChecksum, BackslashPathsReachTheFile) {
    TempDir dir;
    WriteFile(dir / "abc.txt", "abc");
    // The MD5 of "abc" coming back shows the backslash-joined path reached and read the file.
    std::string path = dir.Path() + "\\abc.txt";
    std::string text;
    ASSERT_TRUE(QzChecksum_MD5::Instance().DigestFileText(path, text));
    EXPECT_EQ(text, "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
