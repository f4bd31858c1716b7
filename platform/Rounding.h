#pragma once
// Rounding to the nearest integer with halves to the even neighbour, the way
// the program rounds everywhere (never qRound, which rounds halves away from 0).
#include <cmath>
#include <cstdint>

inline std::int64_t roundHalfEven(double x)
{
    // nearbyint honours the current rounding mode, which is round-to-nearest-even
    // unless someone changed it; the program never does.
    return static_cast<std::int64_t>(std::nearbyint(x));
}
