/*
 * Formats a double through snprintf and a stack buffer.
 */
#include "records/decimal_text.h"

#include <cstdio>

namespace kestrel::records {

std::string fixed(double value, int decimals) {
    // Holds 63 characters and the terminator; snprintf cuts longer text.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace kestrel::records
