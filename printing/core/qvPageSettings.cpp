#include "core/qvPageSettings.h"

#include <array>

#include "Conversions.h"
#include "Rounding.h"

namespace {
const std::array<PaperInfo, 7> kPapers = {{
    {psA4, 2100, 2970, "A4"},
    {psA5, 1480, 2100, "A5"},
    {psA3, 2970, 4200, "A3"},
    {psFanfold210x12in, 2100, 3048, "Fanfold 210 x 12\""},
    {psLetter, 2159, 2794, "Letter 8.5 x 11 in"},
    {psLegal, 2159, 3556, "Legal 8.5 x 14 in"},
    {psCustom, 1000, 1000, "Custom size"},
}};

} // namespace

int StrToInt(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

std::span<const PaperInfo> paperTable() { return kPapers; }

const PaperInfo &paperInfo(TPaperSize size)
{
    const int index = int(size);
    return kPapers.at(index >= 0 && index < int(kPapers.size()) ? index : int(psCustom));
}

bool lengthsMatch(int a, int b)
{
    // Widened, so that lengths near the limits of int cannot overflow.
    return qint64(a) - PaperSizeTolerance <= b && b <= qint64(a) + PaperSizeTolerance;
}

bool paperSizesMatch(int width1, int height1, int width2, int height2)
{
    return lengthsMatch(width1, width2) && lengthsMatch(height1, height2);
}

std::optional<TPaperSize> findPaperSize(int width, int height)
{
    for (const PaperInfo &row : kPapers)
        if (paperSizesMatch(row.width, row.height, width, height)) return row.size;
    return std::nullopt;
}

int mmToPix(int tenthsOfMm, int pixelsPerInch)
{
    return int(roundHalfEven(double(tenthsOfMm) / 254.0 * double(pixelsPerInch)));
}

int pixToMm(int pixels, int pixelsPerInch)
{
    if (pixelsPerInch == 0) return 0;
    return int(roundHalfEven(double(pixels) / double(pixelsPerInch) * 254.0));
}

// ---------------------------------------------------------------------------

TqvMargins::TqvMargins(QObject *parent) : TPersistent(parent) {}
TqvMargins::~TqvMargins() = default;

void TqvMargins::SetMargin(int index, int value)
{
    int *fields[] = {&FLeft, &FTop, &FRight, &FBottom, &FHeaderFromEdge, &FFooterFromEdge};
    if (index < 0 || index >= int(std::size(fields))) return;
    if (*fields[index] == value) return;
    *fields[index] = value;
    DoChange();
}

void TqvMargins::Assign(TPersistent *source)
{
    if (auto *other = qobject_cast<TqvMargins *>(source)) {
        FLeft = other->FLeft;
        FTop = other->FTop;
        FRight = other->FRight;
        FBottom = other->FBottom;
        FHeaderFromEdge = other->FHeaderFromEdge;
        FFooterFromEdge = other->FFooterFromEdge;
        return;
    }
    TPersistent::Assign(source);
}

void TqvMargins::DoChange()
{
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------

TqvPageSettings::TqvPageSettings(QObject *parent) : TPersistent(parent), FMargins(new TqvMargins(this))
{
    FMargins->OnChange = [this](QObject *sender) { MarginsChanged(sender); };
}

TqvPageSettings::~TqvPageSettings() = default;

void TqvPageSettings::SetPageSize(TPaperSize value)
{
    if (value == FPageSize) return;
    FPageSize = value;
    ApplyPaperSize();
    DoChange();
}

void TqvPageSettings::ApplyPaperSize()
{
    if (FPageSize == psCustom) return;
    const PaperInfo &row = paperInfo(FPageSize);
    FPageWidth = row.width;
    FPageHeight = row.height;
}

void TqvPageSettings::SetPageWidth(int value)
{
    if (value == FPageWidth) return;
    FPageWidth = value;
    DoChange();
}

void TqvPageSettings::SetPageHeight(int value)
{
    if (value == FPageHeight) return;
    FPageHeight = value;
    DoChange();
}

void TqvPageSettings::SetOrientation(TPaperOrientation value)
{
    if (value == FOrientation) return;
    FOrientation = value;
    DoChange();
}

int TqvPageSettings::PaperWidth() const { return FOrientation == poLandscape ? FPageHeight : FPageWidth; }
int TqvPageSettings::PaperHeight() const { return FOrientation == poLandscape ? FPageWidth : FPageHeight; }
int TqvPageSettings::PrintableWidth() const { return PaperWidth() - FMargins->Left() - FMargins->Right(); }
int TqvPageSettings::PrintableHeight() const { return PaperHeight() - FMargins->Top() - FMargins->Bottom(); }

void TqvPageSettings::Assign(TPersistent *source)
{
    if (auto *other = qobject_cast<TqvPageSettings *>(source)) {
        FPageSize = other->FPageSize;
        FPageWidth = other->FPageWidth;
        FPageHeight = other->FPageHeight;
        FOrientation = other->FOrientation;
        FMargins->Assign(other->FMargins);
        return;
    }
    TPersistent::Assign(source);
}

void TqvPageSettings::DoChange()
{
    if (OnChange) OnChange(this);
}

void TqvPageSettings::MarginsChanged(QObject *) { DoChange(); }

// ---------------------------------------------------------------------------

TPagesToPrint::TPagesToPrint(const QString &ARange)
{
    // Trim control characters and blanks at both ends, then drop every blank.
    qsizetype first = 0, last = ARange.size();
    while (first < last && ARange.at(first).unicode() <= 32) ++first;
    while (last > first && ARange.at(last - 1).unicode() <= 32) --last;
    QString text = ARange.mid(first, last - first);
    text.remove(QLatin1Char(' '));

    // Every piece before a comma counts, empty ones too; the piece after the
    // last comma only when it is not empty.
    const QStringList pieces = text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool lastPiece = i == pieces.size() - 1;
        if (lastPiece && pieces.at(i).isEmpty()) break;
        AddPageRange(pieces.at(i));
    }
}

void TPagesToPrint::AddPageRange(const QString &piece)
{
    const qsizetype dash = piece.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        FItems.append(piece.left(dash) + QLatin1Char(',') + piece.mid(dash + 1));
    else
        FItems.append(piece + QLatin1Char(',') + piece);
}

TPrintRange TPagesToPrint::GetItem(int index) const
{
    if (index < 0 || index >= FItems.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    const QString &item = FItems.at(index);
    const qsizetype comma = item.indexOf(QLatin1Char(','));
    TPrintRange range;
    range.FromPage = quint32(StrToInt(item.left(comma)));
    range.ToPage = quint32(StrToInt(item.mid(comma + 1)));
    return range;
}
