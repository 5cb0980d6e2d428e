/*
 * Lays out text for either drawing back-end, which supplies a width measure. BreakIntoLines splits
 * text at LF into paragraphs and passes each to WrapParagraph, which appends lines to one shared
 * vector. FitHeight calls the back-end's measure once per height tried. BlendCoverage reads any
 * coverage layout through its stride and step. None of these functions keeps state between calls.
 */
#include "platform/render/TextLines.h"

#include <algorithm>

namespace platform::render {
namespace {

// Length in bytes of the UTF-8 sequence starting with lead.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    // A continuation byte or an invalid lead counts as one byte, so the loops that use this always
    // advance.
    return 1;
}

// Breaks one paragraph into lines no wider than width: at blanks where possible, inside a
// word only when the word alone is too wide.
void WrapParagraph(const std::string& paragraph, int width, const LineWidth& measure, std::vector<std::string>& lines) {
    std::string line;
    size_t pos = 0;
    bool any = false;
    while (pos < paragraph.size()) {
        // The next word with the blanks before it.
        size_t wordStart = paragraph.find_first_not_of(' ', pos);
        if (wordStart == std::string::npos) break;
        size_t wordEnd = paragraph.find(' ', wordStart);
        if (wordEnd == std::string::npos) wordEnd = paragraph.size();
        // piece keeps the blanks before the word: in "ab  cd", after "ab", piece is "  cd" and
        // word is "cd".
        std::string piece = paragraph.substr(pos, wordEnd - pos);
        std::string word = paragraph.substr(wordStart, wordEnd - wordStart);
        pos = wordEnd;
        if (!line.empty() && measure(line + piece) <= width) {
            line += piece;
            continue;
        }
        // When the word does not fit, the full line is flushed and the word starts the next line
        // without its leading blanks.
        if (!line.empty()) {
            lines.push_back(line);
            any = true;
            line.clear();
        } else if (!piece.empty() && measure(piece) <= width) {
            line = piece;  // leading blanks of a paragraph stay
            continue;
        }
        // The word starts a new line; a word wider than the line is broken between characters.
        size_t i = 0;
        while (i < word.size()) {
            size_t len = Utf8Length(static_cast<unsigned char>(word[i]));
            std::string next = line + word.substr(i, len);
            // A character is moved to a new line only when the line already holds something, so
            // even a character wider than width gets its own line and the loop cannot stall;
            // continue retries the same character.
            if (!line.empty() && measure(next) > width) {
                lines.push_back(line);
                any = true;
                line.clear();
                continue;
            }
            line = next;
            i += len;
        }
    }
    // An empty or all-blank paragraph still yields one empty line, so "a\n\nb" gives "a", "", "b".
    // Blanks after the last word are dropped.
    if (!line.empty() || !any) lines.push_back(line);
}

}  // namespace

std::string JoinedLine(std::string_view text) {
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        // For CRLF only the LF becomes a blank, so "a\r\nb" gives "a b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        joined += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    return joined;
}

std::vector<std::string> BreakIntoLines(std::string_view text, int width, bool singleLine, const LineWidth& measure) {
    std::vector<std::string> lines;
    if (singleLine) {
        lines.push_back(JoinedLine(text));
        return lines;
    }
    std::vector<std::string> paragraphs;
    std::string current;
    for (char c : text) {
        // Here a lone CR is dropped, neither breaking the line nor becoming a blank.
        if (c == '\r') continue;
        if (c == '\n') {
            paragraphs.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last paragraph is always added, so empty text gives one empty line and a trailing LF
    // gives an empty last line.
    paragraphs.push_back(current);
    for (const std::string& p : paragraphs) WrapParagraph(p, width, measure, lines);
    return lines;
}

FontSpec FitHeight(const std::string& line, const FontSpec& font, int width,
                   const std::function<int(const FontSpec&, const std::string&)>& widthAt) {
    FontSpec fitted = font;
    // kMinFitHeight itself is never measured; when nothing above it fits, it is the result. Height
    // 18 that first fits at 14 measures 18 down to 14 and returns 14. A negative width keeps the
    // current height.
    for (; fitted.height > kMinFitHeight; --fitted.height) {
        int w = widthAt(fitted, line);
        if (w < 0 || w <= width) break;
    }
    return fitted;
}

void BlendCoverage(platform::Image& target, const Coverage& coverage, int x, int y, const TextBox& box,
                   platform::Rgba colour) {
    // The drawn area is the intersection of the coverage rectangle, the box and the picture.
    int x0 = std::max({x, box.x, 0});
    int y0 = std::max({y, box.y, 0});
    int x1 = std::min({x + coverage.width, box.x + box.width, target.Width()});
    int y1 = std::min({y + coverage.height, box.y + box.height, target.Height()});
    for (int py = y0; py < y1; ++py) {
        // Offsets are relative to the coverage origin, and step selects one byte per pixel, such
        // as the alpha byte of 4-byte pixels.
        const uint8_t* src = coverage.first + static_cast<size_t>(py - y) * coverage.stride;
        uint8_t* dst = target.Row(py);
        for (int px = x0; px < x1; ++px) {
            uint32_t a = src[static_cast<size_t>(px - x) * coverage.step];
            if (a == 0) continue;
            uint8_t* d = dst + static_cast<size_t>(px) * 4;
            // Rounded to nearest: coverage 128 of 255 over 0 gives (32640 + 127) / 255 = 128.
            d[0] = static_cast<uint8_t>((colour.r * a + d[0] * (255 - a) + 127) / 255);
            d[1] = static_cast<uint8_t>((colour.g * a + d[1] * (255 - a) + 127) / 255);
            d[2] = static_cast<uint8_t>((colour.b * a + d[2] * (255 - a) + 127) / 255);
            d[3] = 255;
        }
    }
}

}  // namespace platform::render
