// Paths of the system as narrow code page 936 text: separators found character by
// character, and the one rule that says when two spellings name the same file.

#include "common/NarrowPath.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(NarrowPath, SpellingsOfTheSameFile) {
    const std::string trail5C = platform::Utf8ToAnsi("乗");  // 0x81 0x5C
    const std::string chinese = platform::Utf8ToAnsi("数据\\中文.pak");
    struct Case {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {"client\\Data\\a.pak", "client/Data/a.pak", true},
        {"client\\Data\\a.pak", "client\\\\Data//a.pak", true},
        {".\\DAVureruvo.exe", "DAVureruvo.exe", true},
        {"./a/./b.dat", "a\\b.dat", true},
        {"client\\Data\\a.pak", "CLIENT\\data\\A.PAK", true},
        {chinese, platform::Utf8ToAnsi("数据/中文.pak"), true},
        {trail5C + "\\" + trail5C + ".pak", trail5C + "/" + trail5C + ".pak", true},
        // The 0x5C second byte is part of its character, not a separator.
        {trail5C + "x", std::string(1, trail5C[0]) + "/x", false},
        // Letters inside two-byte characters keep their case: 0x81 0x41 and 0x81 0x61 differ.
        {"\x81" "A", "\x81" "a", false},
        {"a.pak", "b.pak", false},
        {"\\a.pak", "a.pak", false},
        {"a\\b", "ab", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSamePath(c.a, c.b), c.same) << c.a << " | " << c.b;
    }
}

TEST(NarrowPath, SeparatorsAreFoundCharacterByCharacter) {
    const std::string name = platform::Utf8ToAnsi("目录\\乗");
    EXPECT_EQ(FindLastPathSeparator(name), 4u);
    EXPECT_EQ(FindPathSeparator(name), 4u);
    EXPECT_EQ(PathFileName(name), platform::Utf8ToAnsi("乗"));
    EXPECT_EQ(PathFileName(platform::Utf8ToAnsi("乗")), platform::Utf8ToAnsi("乗"));
    EXPECT_EQ(FindPathSeparator("a/b\\c", 2), 3u);
    EXPECT_EQ(FindPathSeparator("abc"), std::string::npos);
}

}  // namespace
