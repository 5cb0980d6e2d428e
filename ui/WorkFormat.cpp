/*
 * Turns progress numbers into UTF-16 label text through the format strings. Every percent is
 * clamped to 0 to 100, and non-finite numbers become 0 before they are formatted.
 */
#include "ui/WorkFormat.h"

#include "common/TextHelpers.h"
#include "telemetry/FormatText.h"
#include "ui/WorkTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Each byte becomes one char16_t, so only ASCII text comes out as written.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Byte counts as size text; the counts travel as doubles, sizes are shown as whole bytes.
std::string SizeOf(double bytes) {
    // NaN and infinity become 0 before the integer cast.
    if (!std::isfinite(bytes)) bytes = 0;
    return FormatSize(static_cast<int64_t>(bytes));
}

}  // namespace

double ClampPercent(double percent) {
    if (!std::isfinite(percent) || percent < 0) return 0;
    return percent > 100 ? 100 : percent;
}

double PercentOf(double part, double whole) {
    // A zero whole gives 0 rather than dividing by zero.
    if (whole == 0) return 0;
    return ClampPercent(part / whole * 100);
}

std::u16string PercentText(double percent) { return Ascii(FormatText(FMT_PERCENT, ClampPercent(percent))); }

std::u16string PercentSizesText(double percent, double doneBytes, double totalBytes) {
    return Ascii(FormatText(FMT_PERCENT_SIZES, ClampPercent(percent), SizeOf(doneBytes).c_str(),
                            SizeOf(totalBytes).c_str()));
}

std::u16string CountText(int index, int count) { return Ascii(FormatText(FMT_COUNT, index, count)); }

std::u16string SpeedText(std::string_view sizeText) {
    return Ascii(FormatText(FMT_SPEED, std::string(sizeText).c_str()));
}

std::u16string TimeSpanText(double seconds) {
    // For example, 90061 seconds leaves 3661 once whole days are dropped, which gives 1 h, 1 min
    // and 1 s. Negative and non-finite values count as 0.
    int64_t whole = std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(seconds) : 0;
    int64_t ofDay = whole % 86400;
    return Ascii(FormatText(FMT_TIME_SPAN, static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                            static_cast<int>(ofDay % 60)));
}

std::u16string MilestoneText(double percent) { return Ascii(FormatText(FMT_MILESTONE, ClampPercent(percent))); }

double ParseDecimalText(const char* text) {
    if (text == nullptr) return 0;
    double value = 0;
    // Text that does not start with a number gives 0.
    return std::sscanf(text, "%lf", &value) == 1 ? value : 0;
}

std::u16string LastPathComponent(std::u16string_view path) {
    // Only a backslash separates components; a path without one comes back whole.
    size_t slash = path.rfind(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}
