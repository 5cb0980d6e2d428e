// Narrow text (code page 936, or UTF-8) to and from UTF-16 through the system's converters:
// the one place the Windows backend crosses between the two text worlds. A sequence that
// cannot be converted becomes "?" and conversion goes on one byte (narrow input) or one
// UTF-16 unit (wide input) further, as the Linux backend does.

#include "platform/Text.h"

#include <climits>
#include <windows.h>

namespace platform {
namespace {

constexpr UINT kAnsiCodePage = 936;

// Appends text decoded from codePage to out; false (out unchanged) when text holds a byte
// sequence that is not valid there.
bool AppendDecoded(UINT codePage, std::string_view text, std::u16string& out) {
    if (text.size() > INT_MAX) return false;
    const int inSize = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), inSize, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), inSize, wide.data(), n);
    out.append(wide.begin(), wide.end());
    return true;
}

std::u16string Decode(UINT codePage, std::string_view text) {
    std::u16string out;
    if (text.empty() || AppendDecoded(codePage, text, out)) return out;
    // Some sequence is not valid: the shortest valid one at each position (a character is at
    // most four bytes), else "?" for one byte.
    size_t i = 0;
    while (i < text.size()) {
        size_t length = 0;
        for (size_t n = 1; n <= 4 && i + n <= text.size(); ++n) {
            if (AppendDecoded(codePage, text.substr(i, n), out)) {
                length = n;
                break;
            }
        }
        if (length == 0) {
            out += u'?';
            length = 1;
        }
        i += length;
    }
    return out;
}

// Appends text encoded in codePage to out; false (out unchanged) when text cannot be encoded
// (in UTF-8: a lone surrogate). Code page 936 gets "?" for a character it does not have.
bool AppendEncoded(UINT codePage, std::u16string_view text, std::string& out) {
    if (text.size() > INT_MAX) return false;
    const std::wstring wide(text.begin(), text.end());
    const int inSize = static_cast<int>(wide.size());
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const char* fallback = utf8 ? nullptr : "?";
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), inSize, nullptr, 0, fallback, nullptr);
    if (n <= 0) return false;
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), inSize, bytes.data(), n, fallback, nullptr);
    out += bytes;
    return true;
}

std::string Encode(UINT codePage, std::u16string_view text) {
    std::string out;
    if (text.empty() || AppendEncoded(codePage, text, out)) return out;
    // A lone surrogate: unit by unit, a surrogate pair kept together, "?" for what fails.
    size_t i = 0;
    while (i < text.size()) {
        const bool pair = i + 1 < text.size() && IS_HIGH_SURROGATE(text[i]) && IS_LOW_SURROGATE(text[i + 1]);
        const size_t length = pair ? 2 : 1;
        if (!AppendEncoded(codePage, text.substr(i, length), out)) out += '?';
        i += length;
    }
    return out;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view text) { return Decode(kAnsiCodePage, text); }

std::string Utf16ToAnsi(std::u16string_view text) { return Encode(kAnsiCodePage, text); }

std::string Utf16ToUtf8(std::u16string_view text) { return Encode(CP_UTF8, text); }

std::u16string Utf8ToUtf16(std::string_view text) { return Decode(CP_UTF8, text); }

std::string AnsiToUtf8(std::string_view text) { return Utf16ToUtf8(AnsiToUtf16(text)); }

std::string Utf8ToAnsi(std::string_view text) { return Utf16ToAnsi(Utf8ToUtf16(text)); }

}  // namespace platform
