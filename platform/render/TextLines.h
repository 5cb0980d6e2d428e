#pragma once
// How text is laid out in a box, whatever draws the glyphs: the breaking into lines, the
// one-line form, the height that makes a line fit, and the blend of rendered coverage into
// the picture. Each system's text drawing measures and renders; this places.

#include "platform/render/Image.h"
#include "platform/render/TextStyle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::render {

// The width in pixels of a line of text in the font being laid out.
using LineWidth = std::function<int(const std::string& line)>;

// The text as one line: each line break ("\n", "\r\n", a lone "\r") becomes one blank.
std::string JoinedLine(std::string_view text);

// The lines text is drawn as in a box width pixels wide: the joined line when singleLine,
// else each paragraph broken at blanks where possible, inside a word only when the word
// alone is too wide.
std::vector<std::string> BreakIntoLines(std::string_view text, int width, bool singleLine, const LineWidth& measure);

// The largest height from font.height down to kMinFitHeight at which line fits width;
// widthAt measures line in a font, or gives a negative value when the font cannot be opened.
FontSpec FitHeight(const std::string& line, const FontSpec& font, int width,
                   const std::function<int(const FontSpec&, const std::string&)>& widthAt);

// Coverage of a rendered line: width x height values, one byte every step bytes, rows
// stride bytes apart (0 nothing of the glyph, 255 all of it).
struct Coverage {
    const uint8_t* first = nullptr;
    size_t stride = 0;
    size_t step = 1;
    int width = 0;
    int height = 0;
};

// Blends colour into target by coverage placed at x, y, clipped to box and to the picture.
void BlendCoverage(platform::Image& target, const Coverage& coverage, int x, int y, const TextBox& box,
                   platform::Rgba colour);

}  // namespace platform::render
