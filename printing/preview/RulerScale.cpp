/*
 * Computes a ruler's pixel scale and the step between numbered ticks, and converts between units
 * and pixels with that scale.
 */
#include "preview/RulerScale.h"

#include "Rounding.h"

bool RulerScale::usable(int start, int end, int startMargin, int endMargin, int pixels)
{
    // The sum is taken in long long, so wide ranges cannot overflow int before the sign is tested.
    const long long total = (long long)end - start + startMargin + endMargin;
    return total > 0 && pixels > 0;
}

RulerScale RulerScale::compute(int start, int end, int startMargin, int endMargin, int pixels, int labelExtent)
{
    RulerScale s;
    s.length = end - start;
    s.totalLength = s.length + startMargin + endMargin;
    s.startMargin = startMargin;
    s.pixPerUnit = float(pixels) / float(s.totalLength);
    const int extent = 2 * labelExtent;
    // 1, 2, 5, 10, 20, 50, ...; a step that would overflow ends the search, so
    // a scale too small for any label still terminates.
    int mantissa = 1;
    long long decade = 1;
    long long step = 1;
    // At 0.5 pixels per unit and a label extent of 10, the target is 20 pixels. Steps 1, 2, 5, 10
    // and 20 give 0.5, 1, 2.5, 5 and 10 pixels, and 50 reaches 25, so the step is 50.
    while (roundHalfEven(double(step) * s.pixPerUnit) < extent && step < (1LL << 30)) {
        if (mantissa == 1) mantissa = 2;
        else if (mantissa == 2) mantissa = 5;
        else {
            mantissa = 1;
            decade *= 10;
        }
        step = mantissa * decade;
    }
    s.longUnit = int(step);
    s.numberOfUnits = s.length / s.longUnit;
    return s;
}

int RulerScale::unitToPix(double units) const { return int(roundHalfEven((startMargin + units) * double(pixPerUnit))); }

double RulerScale::pixToUnit(int pixels) const
{
    if (pixPerUnit == 0) return 0;
    // Adding 1 counts pixels from 1; apart from that and rounding, this inverts unitToPix.
    return (pixels + 1) / double(pixPerUnit) - startMargin;
}
