#pragma once
// What text drawing is asked for: the font, the box the text goes into and how it is laid
// out there.

#include <string>

namespace platform::render {

// A face by name, its height in pixels (the height of a line of text: ascent plus
// descent) and its weight (400 normal, 300 light, 700 bold).
struct FontSpec {
    std::string face;
    int height = 18;
    int weight = 400;
};

// Where text goes in the picture (pixels); nothing is drawn outside it.
struct TextBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct TextLayout {
    bool centred = false;     // each line centred horizontally; otherwise left-aligned
    bool singleLine = false;  // one line, centred vertically, its line breaks shown as a
                              // blank; otherwise lines wrap at blanks (or inside a word too
                              // long for the box) and run from the top
    bool shrinkToFit = false; // single line: the height is reduced step by step until the
                              // whole line fits the box's width (down to kMinFitHeight)
};

// The smallest height shrinkToFit goes down to.
inline constexpr int kMinFitHeight = 8;

}  // namespace platform::render
