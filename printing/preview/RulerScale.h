#pragma once
// The scale of a ruler, apart from the widget that draws it: how many pixels a
// unit takes, the step between numbered ticks and the conversions between
// units and pixels. A ruler runs from Start to End units with StartMargin
// units before the range and EndMargin after it, over Pixels pixels.

struct RulerScale {
    int length = 0;       // End - Start
    int totalLength = 0;  // length plus both margins
    int longUnit = 1;     // units between numbered ticks: 1, 2, 5, 10, 20, 50, ...
    float pixPerUnit = 0; // pixels per unit
    int numberOfUnits = 0;// numbered steps after the first
    int startMargin = 0;

    // Whether the numbers make a scale that can be drawn: a positive total
    // length over a positive number of pixels. The step search runs only then.
    static bool usable(int start, int end, int startMargin, int endMargin, int pixels);

    // labelExtent: the width (horizontal ruler) or height (vertical ruler) of
    // the longest label, the total length written in decimal. The step is the
    // first of 1, 2, 5, 10, ... whose length in pixels, rounded, reaches twice
    // that extent. Only for usable numbers.
    static RulerScale compute(int start, int end, int startMargin, int endMargin, int pixels, int labelExtent);

    // Units to pixels from the ruler's start edge, rounded half to even.
    int unitToPix(double units) const;
    // Pixels to units; the pixel is counted from 1. 0 while there is no scale.
    double pixToUnit(int pixels) const;
};
