// Text in pictures on Windows until the system's text drawing is built: no face is found,
// so nothing is drawn and every measure is empty. The pictures themselves (backgrounds,
// bars, buttons) are composed as on the other system.

#include "platform/render/TextRender.h"

namespace platform::render {

bool DrawTextInBox(platform::Image& /*target*/, const TextBox& /*box*/, std::string_view /*text*/,
                   const FontSpec& /*font*/, platform::Rgba /*colour*/, const TextLayout& /*layout*/) {
    return false;
}

FontSpec FitSingleLine(std::string_view /*text*/, const FontSpec& font, int /*width*/) { return font; }

int SingleLineWidth(std::string_view /*text*/, const FontSpec& /*font*/) { return 0; }

std::string FontFileFor(const FontSpec& /*font*/) { return {}; }

}  // namespace platform::render
