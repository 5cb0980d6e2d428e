// Text drawn into pictures, on both systems: lines wrap inside their box, a single line
// shrinks until it fits, and a face that is missing gives way to one that shows Korean.

#include "platform/render/TextRender.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Image;
using platform::Rgba;
using platform::render::FontSpec;
using platform::render::TextBox;
using platform::render::TextLayout;

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// The rows of image that hold any pixel other than black: first and last (-1 when none),
// and whether any pixel outside box was touched.
struct Ink {
    int top = -1;
    int bottom = -1;
    bool outside = false;
};

Ink InkOf(const Image& image, const TextBox& box) {
    Ink ink;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if (image.Pixel(x, y) == kBlack) continue;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
            ink.outside |= x < box.x || y < box.y || x >= box.x + box.width || y >= box.y + box.height;
        }
    }
    return ink;
}

const FontSpec kFont{"微软雅黑", 18, 400};
const std::string kLongKorean = "업데이트 확인 중 게임 업데이트 실패 게임을 찾을 수 없습니다";

TEST(TextRenderTest, LinesWrapInsideTheirBoxAndASingleLineStaysInItsBand) {
    struct Case {
        const char* name;
        TextLayout layout;
        int minLines;
        int maxLines;
    };
    const Case cases[] = {
        {"wrapped", {false, false, false}, 2, 10},
        {"single line", {false, true, false}, 1, 1},
    };
    for (const Case& c : cases) {
        Image image(200, 200, kBlack);
        const TextBox box{10, 10, 120, 150};
        ASSERT_TRUE(platform::render::DrawTextInBox(image, box, kLongKorean, kFont, kWhite, c.layout)) << c.name;
        Ink ink = InkOf(image, box);
        ASSERT_GE(ink.top, 0) << c.name << ": nothing drawn";
        EXPECT_FALSE(ink.outside) << c.name;
        const int lines = (ink.bottom - ink.top) / kFont.height + 1;
        EXPECT_GE(lines, c.minLines) << c.name;
        EXPECT_LE(lines, c.maxLines) << c.name;
    }
}

TEST(TextRenderTest, AShrunkLineFitsItsWidthAndAMissingFaceGivesWayToAKoreanOne) {
    const int width = 150;
    ASSERT_GT(platform::render::SingleLineWidth(kLongKorean, kFont), width);
    FontSpec fitted = platform::render::FitSingleLine(kLongKorean, kFont, width);
    EXPECT_LT(fitted.height, kFont.height);
    EXPECT_GE(fitted.height, platform::render::kMinFitHeight);
    if (fitted.height > platform::render::kMinFitHeight) {
        EXPECT_LE(platform::render::SingleLineWidth(kLongKorean, fitted), width);
    }

    Image image(200, 40, kBlack);
    const TextBox box{0, 0, 200, 40};
    ASSERT_TRUE(platform::render::DrawTextInBox(image, box, "한글", {"No Such Face At All", 18, 400}, kWhite, {}));
    EXPECT_GE(InkOf(image, box).top, 0);
    EXPECT_FALSE(platform::render::FontFileFor({"No Such Face At All", 18, 400}).empty());
}

}  // namespace
