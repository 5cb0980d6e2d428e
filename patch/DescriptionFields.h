#pragma once
// Reading the numeric fields of the description and version list files.

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

// A decimal field read as the C runtime's atoi reads it, but 64 bits wide: leading white
// space skipped, an optional sign, then the leading digits; 0 when there are none. Values
// beyond the range stop at INT64_MAX or -INT64_MAX. Sizes are read so: files and packages
// may be larger than 2 GiB.
inline int64_t Atoi64Field(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// A decimal field read as the C runtime's atoi reads it: Atoi64Field, with values beyond
// the range of int stopping at INT_MAX or INT_MIN, as with the runtime the files were made for.
inline int AtoiField(const std::string& text) {
    const int64_t value = Atoi64Field(text);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
