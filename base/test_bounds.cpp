/*
 * Reads a shorter bound from the environment and falls back to the given one for anything else.
 */
#include "base/test_bounds.h"

#include <cstdlib>

int BoundShortenedByTests(int bound, const char* variable) {
    const char* text = std::getenv(variable);
    if (!text) return bound;
    char* end = nullptr;
    const long shorter = std::strtol(text, &end, 10);
    // With a bound of 5000, "200" gives 200, while "", "200ms", "0" and "9000" give 5000.
    return (end != text && *end == '\0' && shorter > 0 && shorter < bound) ? static_cast<int>(shorter) : bound;
}
