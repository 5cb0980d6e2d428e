// Text through SDL2_ttf. Faces are looked up once per (face, height, weight) and kept open
// for the life of the process; one mutex guards the library and the cache.

#include "platform/render/TextRender.h"

#include "platform/render/TextLines.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace platform::render {
namespace {

// The face asked for when the named one cannot show Korean text.
constexpr char kKoreanFallbackFace[] = "NanumGothic";
// A character every face we use must have: the labels are Korean.
constexpr FcChar32 kKoreanProbe = 0xD55C;  // '한'

struct FaceFile {
    std::string path;
    int index = 0;
    bool synthBold = false;  // the face found is lighter than the bold asked for
};

struct OpenFont {
    TTF_Font* font = nullptr;
    FaceFile file;
};

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

// Open faces by (face, height, weight); never closed (the process keeps them to its end).
std::map<std::tuple<std::string, int, int>, OpenFont>& Cache() {
    static auto* cache = new std::map<std::tuple<std::string, int, int>, OpenFont>;
    return *cache;
}

bool MatchFace(const std::string& face, int weight, FaceFile& out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ko"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch && FcCharSetHasChar(charset, kKoreanProbe)) {
        out.path = reinterpret_cast<const char*>(file);
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out.index = index;
        int found = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &found);
        out.synthBold = weight >= 700 && found < FC_WEIGHT_BOLD;
        ok = true;
    }
    FcPatternDestroy(match);
    return ok;
}

bool FindFace(const FontSpec& spec, FaceFile& out) {
    static bool fcReady = [] {
        if (FcInit() != FcTrue) return false;
        std::atexit(FcFini);  // fontconfig's own state goes with the process
        return true;
    }();
    if (!fcReady) return false;
    return MatchFace(spec.face, spec.weight, out) || MatchFace(kKoreanFallbackFace, spec.weight, out);
}

// The open face for spec, sized so that a line is spec.height pixels high. Caller holds the mutex.
TTF_Font* FontFor(const FontSpec& spec) {
    static bool ttfReady = TTF_WasInit() || TTF_Init() == 0;
    if (!ttfReady || spec.height <= 0) return nullptr;
    auto key = std::make_tuple(spec.face, spec.height, spec.weight);
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second.font;
    OpenFont entry;
    if (FindFace(spec, entry.file)) {
        entry.font = TTF_OpenFontIndex(entry.file.path.c_str(), spec.height, entry.file.index);
        if (entry.font) {
            int lineHeight = TTF_FontHeight(entry.font);
            if (lineHeight > 0 && lineHeight != spec.height) {
                int size = std::max(1, (spec.height * spec.height + lineHeight / 2) / lineHeight);
                TTF_SetFontSize(entry.font, size);
            }
            if (entry.file.synthBold) TTF_SetFontStyle(entry.font, TTF_STYLE_BOLD);
        }
    }
    cache.emplace(key, entry);
    return entry.font;
}

int TextWidth(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// The width of text in font, or -1 when no face can be opened. Caller holds the mutex.
int WidthAt(const FontSpec& font, const std::string& text) {
    TTF_Font* ttf = FontFor(font);
    return ttf ? TextWidth(ttf, text) : -1;
}

// The largest height from font.height down to kMinFitHeight at which line fits width.
// Caller holds the mutex.
FontSpec FitLocked(const std::string& line, const FontSpec& font, int width) {
    return FitHeight(line, font, width, WidthAt);
}

}  // namespace

bool DrawTextInBox(platform::Image& target, const TextBox& box, std::string_view text, const FontSpec& font, platform::Rgba colour,
              const TextLayout& layout) {
    std::lock_guard lock(Mutex());
    TTF_Font* ttf =
        layout.singleLine && layout.shrinkToFit ? FontFor(FitLocked(JoinedLine(text), font, box.width)) : FontFor(font);
    if (!ttf) return false;
    if (text.empty() || box.width <= 0 || box.height <= 0) return true;
    std::vector<std::string> lines =
        BreakIntoLines(text, box.width, layout.singleLine, [ttf](const std::string& line) { return TextWidth(ttf, line); });
    int lineSkip = std::max(1, TTF_FontLineSkip(ttf));
    int y = layout.singleLine ? box.y + (box.height - TTF_FontHeight(ttf)) / 2 : box.y;
    SDL_Color white{255, 255, 255, 255};
    for (const std::string& line : lines) {
        if (y >= box.y + box.height) break;
        if (!line.empty()) {
            SDL_Surface* glyphs = TTF_RenderUTF8_Blended(ttf, line.c_str(), white);
            if (glyphs && glyphs->format->BytesPerPixel == 4) {
                int x = layout.centred ? box.x + (box.width - glyphs->w) / 2 : box.x;
                // ARGB words: the coverage is the alpha, the high byte of each.
                Coverage coverage{static_cast<const uint8_t*>(glyphs->pixels) + 3, static_cast<size_t>(glyphs->pitch), 4,
                                  glyphs->w, glyphs->h};
                BlendCoverage(target, coverage, x, y, box, colour);
            }
            if (glyphs) SDL_FreeSurface(glyphs);
        }
        y += lineSkip;
    }
    return true;
}

FontSpec FitSingleLine(std::string_view text, const FontSpec& font, int width) {
    std::lock_guard lock(Mutex());
    return FitLocked(JoinedLine(text), font, width);
}

int SingleLineWidth(std::string_view text, const FontSpec& font) {
    std::lock_guard lock(Mutex());
    TTF_Font* ttf = FontFor(font);
    return ttf ? TextWidth(ttf, JoinedLine(text)) : 0;
}

std::string FontFileFor(const FontSpec& font) {
    std::lock_guard lock(Mutex());
    FaceFile file;
    return FindFace(font, file) ? file.path : std::string();
}

}  // namespace platform::render
