// Bounds the tests may shorten, for their speed only: an environment variable may name a shorter bound in
// milliseconds, never a longer one.
#pragma once

// `bound`, or the positive whole number of milliseconds `variable` names when that is shorter.
int BoundShortenedByTests(int bound, const char* variable);
