#pragma once
// Text drawn into an RGBA picture, in a face found by name (a Korean-capable face stands
// in when the named one is missing): through fontconfig and SDL2_ttf on Linux, through the
// system's own text drawing on Windows, laid out alike on both. Safe to call from any
// thread; calls are serialised.

#include "platform/render/Image.h"
#include "platform/render/TextStyle.h"

#include <string>
#include <string_view>

namespace platform::render {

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
