#pragma once
// Page geometry of the print library. Every length on paper is a whole number
// of tenths of a millimetre (A4 portrait is 2100 by 2970); lengths become
// device pixels only through the conversions below, which the printer applies
// with its recording resolution. Here: the paper table and its tolerance, the
// margins and page settings objects with their change notices, and the
// page-range text that selects pages for printing and export.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>

#include "Persistent.h"

namespace qvPrint {
Q_NAMESPACE
// The order is stored in settings and streams; do not reorder.
enum TPaperSize { psA4, psA5, psA3, psFanfold210x12in, psLetter, psLegal, psCustom };
Q_ENUM_NS(TPaperSize)
enum TPaperOrientation { poPortrait, poLandscape };
Q_ENUM_NS(TPaperOrientation)
} // namespace qvPrint

using qvPrint::TPaperOrientation;
using qvPrint::TPaperSize;
using enum qvPrint::TPaperOrientation;
using enum qvPrint::TPaperSize;

// A change notice: the object that changed.
using TqvNotifyEvent = std::function<void(QObject *sender)>;

// One row of the paper table: portrait width and height in tenths of a
// millimetre, and the name shown when no printer is installed.
struct PaperInfo {
    TPaperSize size;
    int width;
    int height;
    const char *name;
};

// The seven rows in enumeration order, psCustom's 1000 by 1000 included.
std::span<const PaperInfo> paperTable();
const PaperInfo &paperInfo(TPaperSize size);

// Two lengths match when they differ by at most 1.1 mm, both ends included;
// two sizes match when both their widths and their heights match. Driver
// papers are matched the same way.
constexpr int PaperSizeTolerance = 11;
bool lengthsMatch(int a, int b);
bool paperSizesMatch(int width1, int height1, int width2, int height2);
// The first table row whose size matches, or nothing.
std::optional<TPaperSize> findPaperSize(int width, int height);

// Tenths of a millimetre to pixels at a resolution in pixels per inch:
// divided by 254 first, then multiplied, rounded half to even. A resolution of
// 0 (no printer and no document yet) gives 0.
int mmToPix(int tenthsOfMm, int pixelsPerInch);
// Pixels to tenths of a millimetre: divided by the resolution first, then
// multiplied by 254, rounded half to even; 0 while the resolution is 0.
int pixToMm(int pixels, int pixelsPerInch);

// The six margins of a page in tenths of a millimetre: the distance of the
// printable area from each paper edge, and of the header and footer lines
// from the top and bottom edges.
class TqvMargins : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Right READ Right WRITE SetRight)
    Q_PROPERTY(int Bottom READ Bottom WRITE SetBottom)
    Q_PROPERTY(int HeaderFromEdge READ HeaderFromEdge WRITE SetHeaderFromEdge)
    Q_PROPERTY(int FooterFromEdge READ FooterFromEdge WRITE SetFooterFromEdge)
    Q_CLASSINFO("default:Left", "0")
    Q_CLASSINFO("default:Top", "0")
    Q_CLASSINFO("default:Right", "0")
    Q_CLASSINFO("default:Bottom", "0")
    Q_CLASSINFO("default:HeaderFromEdge", "0")
    Q_CLASSINFO("default:FooterFromEdge", "0")
public:
    Q_INVOKABLE explicit TqvMargins(QObject *parent = nullptr);
    ~TqvMargins() override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Right() const { return FRight; }
    int Bottom() const { return FBottom; }
    int HeaderFromEdge() const { return FHeaderFromEdge; }
    int FooterFromEdge() const { return FFooterFromEdge; }

    // Index 0 Left, 1 Top, 2 Right, 3 Bottom, 4 HeaderFromEdge,
    // 5 FooterFromEdge; any other index does nothing. A new value notifies.
    void SetMargin(int index, int value);
    void SetLeft(int value) { SetMargin(0, value); }
    void SetTop(int value) { SetMargin(1, value); }
    void SetRight(int value) { SetMargin(2, value); }
    void SetBottom(int value) { SetMargin(3, value); }
    void SetHeaderFromEdge(int value) { SetMargin(4, value); }
    void SetFooterFromEdge(int value) { SetMargin(5, value); }

    // Copies the six values from other margins, without a change notice.
    void Assign(TPersistent *source) override;
    virtual void DoChange();

    TqvNotifyEvent OnChange;

private:
    int FLeft = 0;
    int FTop = 0;
    int FRight = 0;
    int FBottom = 0;
    int FHeaderFromEdge = 0;
    int FFooterFromEdge = 0;
};

// Paper size, the sheet's portrait width and height, orientation and margins.
// Unless PageSize is psCustom, PageWidth and PageHeight hold the table row of
// PageSize as long as they are changed through SetPageSize.
class TqvPageSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(qvPrint::TPaperSize PageSize READ PageSize WRITE SetPageSize)
    Q_PROPERTY(int PageWidth READ PageWidth WRITE SetPageWidth)
    Q_PROPERTY(int PageHeight READ PageHeight WRITE SetPageHeight)
    Q_PROPERTY(qvPrint::TPaperOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(TqvMargins *Margins READ Margins)
    Q_CLASSINFO("storedIf:PageWidth", "IsPageSizeStored")
    Q_CLASSINFO("storedIf:PageHeight", "IsPageSizeStored")
public:
    Q_INVOKABLE explicit TqvPageSettings(QObject *parent = nullptr);
    ~TqvPageSettings() override;

    TPaperSize PageSize() const { return FPageSize; }
    int PageWidth() const { return FPageWidth; }
    int PageHeight() const { return FPageHeight; }
    TPaperOrientation Orientation() const { return FOrientation; }
    TqvMargins *Margins() const { return FMargins; }

    void SetPageSize(TPaperSize value);
    void SetPageWidth(int value);
    void SetPageHeight(int value);
    void SetOrientation(TPaperOrientation value);

    // The sheet as it lies: width and height swapped in landscape.
    int PaperWidth() const;
    int PaperHeight() const;
    // The paper less the margins; negative when the margins are wider.
    int PrintableWidth() const;
    int PrintableHeight() const;

    Q_INVOKABLE bool IsPageSizeStored() const { return FPageSize == psCustom; }

    // Copies everything from other page settings, without a change notice.
    void Assign(TPersistent *source) override;
    virtual void DoChange();

    TqvNotifyEvent OnChange;

private:
    void ApplyPaperSize();
    void MarginsChanged(QObject *sender);

    TPaperSize FPageSize = psA4;
    int FPageWidth = 2100;
    int FPageHeight = 2970;
    TPaperOrientation FOrientation = poPortrait;
    TqvMargins *FMargins;
};

// An integer as the program reads typed numbers (TryStrToInt); anything else
// fails with EConvertError naming the text.
int StrToInt(const QString &text);

// One parsed page range, 1-based, both ends included. A range whose ToPage is
// below its FromPage selects nothing.
struct TPrintRange {
    quint32 FromPage = 0;
    quint32 ToPage = 0;
};

// The page-range text ("1,5,6,9-11"). Parsing never fails; a piece that is
// not a number fails only when its range is asked for.
class TPagesToPrint {
public:
    explicit TPagesToPrint(const QString &ARange);

    int Count() const { return int(FItems.size()); }
    // The index-th range (0-based). Fails with the conversion error naming the
    // text when a piece is not a number, and with the list's index error for
    // an index outside the list.
    TPrintRange GetItem(int index) const;

private:
    void AddPageRange(const QString &piece);
    // Each item is "first,last".
    QStringList FItems;
};
