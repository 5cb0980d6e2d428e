#pragma once
// The values the main dialog shows while work is in progress, as text: percentages, sizes,
// counts, the remaining time. Percentages that are not finite or are negative count as 0,
// and above 100 as 100 (a total that shrinks below its done count), so neither the labels
// nor the bar nor the milestone events ever show a value outside 0 to 100.

#include <cstdint>
#include <string>
#include <string_view>

// part / whole x 100, kept within 0 to 100; 0 when whole is 0 (or the result is not finite).
double PercentOf(double part, double whole);
// A percentage kept within 0 to 100; a value that is not finite counts as 0.
double ClampPercent(double percent);

// "%.2f%%" of the percentage.
std::u16string PercentText(double percent);
// "%.2f%%(%sB/%sB)" of the percentage and the size texts of done and total.
std::u16string PercentSizesText(double percent, double doneBytes, double totalBytes);
// "%d/%d".
std::u16string CountText(int index, int count);
// "%sB/s" with a size text given by the sender.
std::u16string SpeedText(std::string_view sizeText);
// Whole seconds (truncated; negative or not finite: 0) as "%H:%M:%S": hours of the day
// (whole days dropped), minutes, seconds, each two digits.
std::u16string TimeSpanText(double seconds);
// "%.2f" of the percentage (the detail of a download milestone event).
std::u16string MilestoneText(double percent);

// A byte count sent as decimal text ("%lf"); 0 for a null pointer or no number.
double ParseDecimalText(const char* text);
// The text after the last backslash (all of it when there is none).
std::u16string LastPathComponent(std::u16string_view path);
