#pragma once
// Text drawn into an RGBA picture, in a face found by name (a Korean-capable face stands
// in when the named one is missing): through fontconfig and SDL2_ttf on Linux, through the
// system's own text drawing on Windows, laid out alike on both. Safe to call from any
// thread; calls are serialised.

#include "platform/render/Image.h"

#include <string>
#include <string_view>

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

// Draws UTF-8 text in colour over target inside box, blending by the glyphs' coverage and
// leaving every pixel around the glyphs as it was. "\n" (and "\r\n") start a new line.
// False when no face could be opened (nothing is drawn).
bool DrawTextInBox(platform::Image& target, const TextBox& box, std::string_view text, const FontSpec& font,
              platform::Rgba colour, const TextLayout& layout);

// The font a single line of text is drawn in within width when it is shrunk to fit: font
// itself when the line fits, else the largest smaller height (not below kMinFitHeight)
// at which it does, else kMinFitHeight.
FontSpec FitSingleLine(std::string_view text, const FontSpec& font, int width);

// The width in pixels of text drawn as one line in font (0 when no face can be opened).
int SingleLineWidth(std::string_view text, const FontSpec& font);

// The file of the face used for font; on Windows, which draws by face name, the name of
// the face used (empty when none is found).
std::string FontFileFor(const FontSpec& font);

}  // namespace platform::render
