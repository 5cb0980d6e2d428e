// Text through the system's own drawing (GDI). A face is chosen by name; when that face is
// missing or has no Hangul, the Korean face every Korean system has stands in, and after it
// any installed face with Hangul. Each line is drawn white on black into a 32-bit DIB
// section with grey anti-aliasing, and its grey level is the coverage blended into the
// picture, so the layout and the blending are those of the other system's text drawing.
// One mutex guards the drawing context and the cache of fonts.

#include "platform/render/TextRender.h"

#include "platform/render/TextLines.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace platform::render {
namespace {

// The face asked for when the named one is missing or cannot show Korean text.
constexpr wchar_t kKoreanFallbackFace[] = L"Malgun Gothic";
// A character every face we use must have: the labels are Korean.
constexpr wchar_t kKoreanProbe = 0xD55C;  // '한'

struct OpenFont {
    HFONT font = nullptr;
    std::wstring face;
    int lineSkip = 0;  // from one line's top to the next
};

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

// The drawing context every measurement and drawing uses; kept for the life of the process.
HDC Context() {
    static HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

int CALLBACK NoteFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
    auto* name = reinterpret_cast<std::optional<std::wstring>*>(found);
    *name = font->lfFaceName;
    return 0;  // the first one is enough
}

// An installed face of that name (any of its names, the localised ones too), or of the
// character set when the name is empty: the face's own name.
std::optional<std::wstring> InstalledFace(const std::wstring& face, BYTE charSet) {
    LOGFONTW query{};
    query.lfCharSet = charSet;
    if (face.size() >= LF_FACESIZE) return std::nullopt;
    std::wcsncpy(query.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    std::optional<std::wstring> found;
    EnumFontFamiliesExW(Context(), &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    if (found && !found->empty() && found->front() == L'@') return std::nullopt;  // a vertical variant
    return found;
}

HFONT MakeFont(const std::wstring& face, const FontSpec& spec) {
    LOGFONTW logical{};
    logical.lfHeight = spec.height;  // positive: the cell height, ascent plus descent
    logical.lfWeight = spec.weight;
    logical.lfCharSet = DEFAULT_CHARSET;
    logical.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    logical.lfQuality = ANTIALIASED_QUALITY;  // grey levels, no colour fringes
    std::wcsncpy(logical.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectW(&logical);
}

bool HasKorean(HFONT font) {
    HDC dc = Context();
    HGDIOBJ old = SelectObject(dc, font);
    WORD glyph = 0xFFFF;
    DWORD n = GetGlyphIndicesW(dc, &kKoreanProbe, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    return n == 1 && glyph != 0xFFFF;
}

// A font of face, when the face is installed and shows Korean text. Caller holds the mutex.
bool TryFace(const std::optional<std::wstring>& face, const FontSpec& spec, OpenFont& out) {
    if (!face) return false;
    HFONT font = MakeFont(*face, spec);
    if (!font) return false;
    if (!HasKorean(font)) {
        DeleteObject(font);
        return false;
    }
    out.font = font;
    out.face = *face;
    return true;
}

// Open fonts by (face, height, weight); never deleted (the process keeps them to its end).
std::map<std::tuple<std::string, int, int>, OpenFont>& Cache() {
    static auto* cache = new std::map<std::tuple<std::string, int, int>, OpenFont>;
    return *cache;
}

// The font for spec (no font when no face fits). Caller holds the mutex.
const OpenFont& FontFor(const FontSpec& spec) {
    static const OpenFont none;
    if (spec.height <= 0 || !Context()) return none;
    auto key = std::make_tuple(spec.face, spec.height, spec.weight);
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    OpenFont entry;
    if (TryFace(InstalledFace(Wide(spec.face), DEFAULT_CHARSET), spec, entry) ||
        TryFace(InstalledFace(kKoreanFallbackFace, DEFAULT_CHARSET), spec, entry) ||
        TryFace(InstalledFace(L"", HANGUL_CHARSET), spec, entry)) {
        HDC dc = Context();
        HGDIOBJ old = SelectObject(dc, entry.font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        entry.lineSkip = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    }
    return cache.emplace(key, entry).first->second;
}

// The width of text drawn in font. Caller holds the mutex.
int TextWidth(HFONT font, const std::string& text) {
    std::wstring wide = Wide(text);
    if (wide.empty()) return 0;
    HDC dc = Context();
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    BOOL ok = GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    return ok ? static_cast<int>(size.cx) : 0;
}

int WidthAt(const FontSpec& font, const std::string& text) {
    const OpenFont& open = FontFor(font);
    return open.font ? TextWidth(open.font, text) : -1;
}

FontSpec FitLocked(const std::string& line, const FontSpec& font, int width) {
    return FitHeight(line, font, width, WidthAt);
}

// Draws one line white on black and blends its grey levels into target at x, y (the line's
// top left), clipped to box. Caller holds the mutex.
void DrawLine(platform::Image& target, HFONT font, const std::string& line, int x, int y, int lineHeight,
              const TextBox& box, platform::Rgba colour) {
    std::wstring wide = Wide(line);
    if (wide.empty()) return;
    // Anti-aliased edges may reach a little beyond the advance on either side.
    const int pad = lineHeight / 4 + 1;
    const int width = TextWidth(font, line) + 2 * pad;
    const int height = lineHeight;
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = Context();
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return;
    }
    std::memset(bits, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    ExtTextOutW(dc, pad, 0, 0, nullptr, wide.c_str(), static_cast<UINT>(wide.size()), nullptr);
    GdiFlush();
    // Blue, green, red, unused: grey anti-aliasing gives the same level in each; green it is.
    Coverage coverage{static_cast<const uint8_t*>(bits) + 1, static_cast<size_t>(width) * 4, 4, width, height};
    BlendCoverage(target, coverage, x - pad, y, box, colour);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
}

}  // namespace

bool DrawTextInBox(platform::Image& target, const TextBox& box, std::string_view text, const FontSpec& font,
                   platform::Rgba colour, const TextLayout& layout) {
    std::lock_guard lock(Mutex());
    const OpenFont& open =
        layout.singleLine && layout.shrinkToFit ? FontFor(FitLocked(JoinedLine(text), font, box.width)) : FontFor(font);
    if (!open.font) return false;
    if (text.empty() || box.width <= 0 || box.height <= 0) return true;
    HFONT hfont = open.font;
    std::vector<std::string> lines =
        BreakIntoLines(text, box.width, layout.singleLine, [hfont](const std::string& line) { return TextWidth(hfont, line); });
    HDC dc = Context();
    HGDIOBJ old = SelectObject(dc, hfont);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    const int lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
    int y = layout.singleLine ? box.y + (box.height - lineHeight) / 2 : box.y;
    for (const std::string& line : lines) {
        if (y >= box.y + box.height) break;
        if (!line.empty()) {
            int x = layout.centred ? box.x + (box.width - TextWidth(hfont, line)) / 2 : box.x;
            DrawLine(target, hfont, line, x, y, lineHeight, box, colour);
        }
        y += open.lineSkip;
    }
    return true;
}

FontSpec FitSingleLine(std::string_view text, const FontSpec& font, int width) {
    std::lock_guard lock(Mutex());
    return FitLocked(JoinedLine(text), font, width);
}

int SingleLineWidth(std::string_view text, const FontSpec& font) {
    std::lock_guard lock(Mutex());
    const OpenFont& open = FontFor(font);
    return open.font ? TextWidth(open.font, JoinedLine(text)) : 0;
}

std::string FontFileFor(const FontSpec& font) {
    std::lock_guard lock(Mutex());
    return Narrow(FontFor(font).face);
}

}  // namespace platform::render
