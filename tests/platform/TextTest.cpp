// Conversions between the narrow code page (936), UTF-16 and UTF-8: the same results on every
// system, including what cannot be converted.

#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace {

struct AnsiCase {
    const char* what;
    std::string ansi;
    std::u16string wide;
};

TEST(TextTest, AnsiToUtf16) {
    const AnsiCase cases[] = {
        {"ASCII", "Data\\a.pak", u"Data\\a.pak"},
        {"two-byte characters", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
        // The second byte is 0x5C, a backslash on its own: it stays part of the character.
        {"trail byte 0x5C", "\x95\x5C\\x", u"\u661E\\x"},
        {"invalid byte", "a\xFF" "b", u"a?b"},
        {"lead byte cut off at the end", "a\xD6", u"a?"},
        {"empty", "", u""},
    };
    for (const AnsiCase& c : cases) {
        EXPECT_EQ(platform::AnsiToUtf16(c.ansi), c.wide) << c.what;
    }
}

TEST(TextTest, Utf16ToAnsi) {
    const AnsiCase cases[] = {
        {"two-byte characters", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
        {"trail byte 0x5C", "\x95\x5C", u"\u661E"},
        // Hangul is not in code page 936: one "?" for each character.
        {"characters the code page lacks", "a??", u"a\uD55C\uAE00"},
    };
    for (const AnsiCase& c : cases) {
        EXPECT_EQ(platform::Utf16ToAnsi(c.wide), c.ansi) << c.what;
    }
}

TEST(TextTest, Utf8AndUtf16) {
    const std::u16string korean = u"\uAC8C\uC784 \uC2DC\uC791";
    const std::string koreanUtf8 = "\xEA\xB2\x8C\xEC\x9E\x84 \xEC\x8B\x9C\xEC\x9E\x91";
    EXPECT_EQ(platform::Utf16ToUtf8(korean), koreanUtf8);
    EXPECT_EQ(platform::Utf8ToUtf16(koreanUtf8), korean);
    // Outside the basic plane: a surrogate pair.
    EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(platform::Utf8ToUtf16("a\xC3"), u"a?");
    EXPECT_EQ(platform::Utf8ToUtf16("\xFF" "b"), u"?b");
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "?x");
}

TEST(TextTest, AnsiAndUtf8) {
    EXPECT_EQ(platform::AnsiToUtf8("\xD6\xD0\x95\x5C"), "\xE4\xB8\xAD\xE6\x98\x9E");
    EXPECT_EQ(platform::Utf8ToAnsi("\xE4\xB8\xAD\xE6\x98\x9E"), "\xD6\xD0\x95\x5C");
}

}  // namespace
