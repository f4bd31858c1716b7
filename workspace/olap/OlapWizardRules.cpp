/*
 * Decides, apart from any widget, whether an axis accepts a label, which slot a drop point maps
 * to, and which scroll offsets an axis allows; none of the functions keeps state.
 */
#include "olap/OlapWizardRules.h"

bool AxeAccepts(TAccepts accepts, bool isFormula, bool canBeDim, bool canBeFact)
{
    switch (accepts) {
    case acAll: return !isFormula;
    case acDims: return canBeDim;
    case acFacts: return canBeFact;
    }
    return false;
}

int DropPosition(TAlignType align, int x, int y, int defaultWidth, int defaultHeight, int count)
{
    const int position = align == atHorizontal ? x / defaultWidth : y / defaultHeight;
    // A position that is negative or too large appends. With width 100 and count 2, x 150 gives 1,
    // and x 250 gives 2, which is count.
    return position >= count || position < 0 ? count : position;
}

std::optional<int> ScrollOffset(TAlignType align, int n, int defaultWidth, int defaultHeight, int count)
{
    if (align == atHorizontal) {
        const int offset = defaultWidth * n;
        if (n >= 0 && offset < count * defaultWidth) return offset;
        return std::nullopt;
    }
    const int offset = -defaultHeight * n;
    if (n <= 0 && offset < count * defaultHeight) return offset;
    return std::nullopt;
}
