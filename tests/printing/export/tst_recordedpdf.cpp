// The PDF writer for recorded pages against QPdfWriter: the same pages
// exported both ways must read back as the same words at the same places
// (pdftotext -bbox) and render to nearly the same pixels (pdftoppm). Pages
// the writer cannot draw exactly fall back to QPdfWriter, and fonts it
// cannot read are refused without a crash.
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <functional>

#include "PrintingTestSupport.h"
#include "TestSupport.h"
#include "core/CanvasHelpers.h"
#include "core/qvEMFParser.h"
#include "export/PdfPageContent.h"
#include "export/PreviewExport.h"
#include "export/TrueTypeSubset.h"

using printingtest::newPrinter;
using printingtest::runTool;

namespace {

using Draw = std::function<void(TqvPrinter &printer, QPainter *canvas)>;

struct Word {
    QString text;
    QRectF box;
};

QList<Word> words(const QString &pdf)
{
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> list;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        list << Word{m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))};
    }
    return list;
}

// Every page rendered in grey, at a low resolution unless another is given.
QList<QImage> render(const QString &pdf, const QString &prefix, int dpi = 40)
{
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), pdf,
                                         prefix});
    QList<QImage> pages;
    const QFileInfo info(prefix);
    const QStringList files = info.dir().entryList({info.fileName() + QStringLiteral("-*.pgm")}, QDir::Files,
                                                   QDir::Name);
    for (const QString &file : files) pages << QImage(info.dir().filePath(file));
    return pages;
}

// Pixels that differ by more than a third of the grey range; all of them
// when the sizes differ.
int differentPixels(const QImage &a, const QImage &b)
{
    return a.size() != b.size() ? INT_MAX : printingtest::differingPixels(a, b);
}

// Pixels darker than mid grey.
int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++count;
    return count;
}

QImage picture(bool alpha)
{
    QImage image(40, 30, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 6, y * 8, (x + y) % 2 ? 40 : 220, alpha ? (x < 20 ? 255 : 0) : 255));
    return image;
}

// Two pages drawn by draw, with a header and a footer, on a printer at the
// recording device's resolution.
void recordTwoPages(TqvPrinter &printer, const Draw &draw)
{
    printer.OnPrintHeader = [&printer](QObject *) {
        canvas::textOut(printer.Canvas(), printer.MMToPixH(100), printer.MMToPixV(60), QStringLiteral("Header"));
    };
    printer.OnPrintFooter = [&printer](QObject *) {
        canvas::textOut(printer.Canvas(), printer.MMToPixH(100), printer.MMToPixV(2700),
                        QStringLiteral("Page %1 of %2").arg(printer.CurrentPage()).arg(printer.NumberOfPages()));
    };
    printer.BeginDoc();
    draw(printer, printer.Canvas());
    printer.NewPage();
    draw(printer, printer.Canvas());
    printer.EndDoc();
}

// canvas::textOut in the given font at x, y millimetres.
void text(TqvPrinter &printer, QPainter *canvas, const QFont &font, double x, double y, const QString &s)
{
    canvas->setFont(font);
    canvas::textOut(canvas, printer.MMToPixH(int(x * 10)), printer.MMToPixV(int(y * 10)), s);
}

QFont font(const QString &family, int points, bool bold = false, bool italic = false)
{
    QFont f(family, points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QByteArray be16(int v)
{
    const char bytes[2] = {char(v >> 8), char(v)};
    return QByteArray(bytes, 2);
}
QByteArray be32(quint32 v) { return be16(int(v >> 16)) + be16(int(v & 0xffff)); }

// A four-glyph TrueType font: glyphs 0 and 1 simple, 2 a composite of 3 and
// of itself, 3 a composite of 2 and of a glyph past the last.
FontTableReader syntheticFont()
{
    QByteArray head(54, '\0');
    head.replace(18, 2, be16(1000));
    head.replace(50, 2, be16(1));
    QByteArray maxp = be32(0x5000) + be16(4);
    QByteArray hhea(36, '\0');
    hhea.replace(4, 2, be16(800));
    hhea.replace(6, 2, be16(-200));
    hhea.replace(34, 2, be16(4));
    QByteArray hmtx;
    for (int advance : {500, 600, 700, 800}) hmtx += be16(advance) + be16(0);
    const QByteArray simple0 = be16(0) + QByteArray(10, '\1');
    const QByteArray simple1 = be16(1) + QByteArray(10, '\2');
    // Components: flags (0x20: more follow), glyph, two byte-sized arguments.
    const QByteArray composite2 = be16(-1) + QByteArray(8, '\0') + be16(0x20) + be16(3) + be16(0) + be16(0)
        + be16(2) + be16(0) + QByteArray(2, '\0');
    const QByteArray composite3 = be16(-1) + QByteArray(8, '\0') + be16(0x20) + be16(2) + be16(0) + be16(0)
        + be16(999) + be16(0) + QByteArray(2, '\0');
    const QByteArray glyf = simple0 + simple1 + composite2 + composite3;
    QByteArray loca;
    for (quint32 offset : {0u, 12u, 24u, 48u, 72u}) loca += be32(offset);
    const QHash<QByteArray, QByteArray> tables{{"head", head}, {"maxp", maxp}, {"hhea", hhea},
                                               {"hmtx", hmtx}, {"glyf", glyf}, {"loca", loca}};
    return [tables](const char *tag) { return tables.value(QByteArray(tag, 4)); };
}

// A table of a font program, from its table directory.
QByteArray tableOf(const QByteArray &font, const char *tag)
{
    const int count = qFromBigEndian<quint16>(font.constData() + 4);
    for (int i = 0; i < count; ++i) {
        const char *record = font.constData() + 12 + 16 * i;
        if (QByteArray(record, 4) != QByteArray(tag, 4)) continue;
        return font.mid(qFromBigEndian<quint32>(record + 8), qFromBigEndian<quint32>(record + 12));
    }
    return QByteArray();
}

} // namespace

class TestRecordedPdf : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::ScopedUiRecorders> m_recorders;

private slots:
    void init() { m_recorders = std::make_unique<testsupport::ScopedUiRecorders>(); }
    void cleanup() { m_recorders.reset(); }

    void sameAsPainted_data()
    {
        QTest::addColumn<Draw>("draw");
        const QString sans = QStringLiteral("Liberation Sans");
        QTest::newRow("kerned latin text") << Draw([=](TqvPrinter &p, QPainter *c) {
            text(p, c, font(sans, 10), 20, 30, QStringLiteral("AVATAR Wave office fifty Customer 12345"));
            text(p, c, font(sans, 14, true), 20, 40, QStringLiteral("Total: 1,234.50 (open)"));
            text(p, c, font(QStringLiteral("Liberation Serif"), 9, false, true), 20, 50, QStringLiteral("Tyrannosaurus"));
        });
        QTest::newRow("non-ascii and fallback fonts") << Draw([=](TqvPrinter &p, QPainter *c) {
            text(p, c, font(sans, 11), 20, 30, QStringLiteral("Grüße aus Köln ÆØÅ"));
            text(p, c, font(sans, 11), 20, 40, QStringLiteral("Ελληνικά Кириллица"));
            text(p, c, font(sans, 11), 20, 50, QStringLiteral("mark ☺ ✓ ♞ then text"));
            text(p, c, font(sans, 11), 20, 60, QStringLiteral("emoji 😀 and ﬁ ligature"));
            text(p, c, font(sans, 11), 20, 70, QStringLiteral("combining e\u0301 and arabic \u0633\u0644\u0627\u0645"));
        });
        QTest::newRow("clipped cells") << Draw([=](TqvPrinter &p, QPainter *c) {
            c->setFont(font(sans, 10));
            c->setBrush(QColor(230, 240, 255));
            for (int i = 0; i < 4; ++i) {
                const QRect cell(p.MMToPixH(200 + 250 * i), p.MMToPixV(300), p.MMToPixH(220), p.MMToPixV(60));
                canvas::textRect(c, cell, cell.left() + 4, cell.top() + 2,
                                 QStringLiteral("Cell %1 text far too long for its cell").arg(i));
            }
            c->setBrush(Qt::NoBrush);
            canvas::textOut(c, p.MMToPixH(200), p.MMToPixV(400), QStringLiteral("after the cells"));
        });
        QTest::newRow("pictures") << Draw([=](TqvPrinter &p, QPainter *c) {
            canvas::stretchDraw(c, QRect(p.MMToPixH(200), p.MMToPixV(300), p.MMToPixH(400), p.MMToPixV(300)),
                                picture(false));
            canvas::stretchDraw(c, QRect(p.MMToPixH(700), p.MMToPixV(300), p.MMToPixH(400), p.MMToPixV(300)),
                                picture(true));
            text(p, c, font(sans, 10), 20, 70, QStringLiteral("Picture caption"));
        });
        QTest::newRow("lines and shapes") << Draw([=](TqvPrinter &p, QPainter *c) {
            c->setPen(QPen(Qt::black, 0));
            c->drawLine(p.MMToPixH(200), p.MMToPixV(300), p.MMToPixH(1500), p.MMToPixV(300));
            c->setPen(QPen(QColor(200, 0, 0), p.MMToPixH(10)));
            c->drawLine(p.MMToPixH(200), p.MMToPixV(400), p.MMToPixH(1500), p.MMToPixV(600));
            c->setBrush(QColor(0, 120, 0));
            canvas::rectangle(c, p.MMToPixH(200), p.MMToPixV(700), p.MMToPixH(600), p.MMToPixV(900));
            canvas::ellipse(c, p.MMToPixH(700), p.MMToPixV(700), p.MMToPixH(1100), p.MMToPixV(900));
            const QPolygon triangle({QPoint(p.MMToPixH(1200), p.MMToPixV(900)), QPoint(p.MMToPixH(1400), p.MMToPixV(700)),
                                     QPoint(p.MMToPixH(1600), p.MMToPixV(900))});
            c->drawPolygon(triangle);
            c->setPen(QPen(Qt::blue, p.MMToPixH(5)));
            c->setBrush(Qt::NoBrush);
            c->drawPolyline(triangle.translated(0, p.MMToPixV(300)));
        });
        QTest::newRow("rotated text") << Draw([=](TqvPrinter &p, QPainter *c) {
            c->setFont(font(sans, 12));
            p.SetFontEscapement(900);
            canvas::textOut(p.Canvas(), p.MMToPixH(500), p.MMToPixV(1000), QStringLiteral("Turned upwards"));
            p.SetFontEscapement(0);
            canvas::textOut(p.Canvas(), p.MMToPixH(600), p.MMToPixV(1000), QStringLiteral("Level"));
        });
        QTest::newRow("fixed pitch") << Draw([=](TqvPrinter &p, QPainter *c) {
            text(p, c, font(QStringLiteral("Liberation Mono"), 10), 20, 30, QStringLiteral("SELECT id, name FROM t;"));
            text(p, c, font(sans, 10), 20, 40, QStringLiteral("1111"));
            text(p, c, font(sans, 10), 20, 50, QStringLiteral("7"));
        });
    }

    void sameAsPainted()
    {
        QFETCH(Draw, draw);
        QTemporaryDir dir;
        auto f = newPrinter();
        recordTwoPages(*f.printer, draw);
        const QString direct = dir.filePath(QStringLiteral("direct.pdf"));
        const QString painted = dir.filePath(QStringLiteral("painted.pdf"));
        exportPdf(*f.printer, direct, QString(), prAllPages, 1, PdfExportWay::Direct);
        exportPdf(*f.printer, painted, QString(), prAllPages, 1, PdfExportWay::Painted);

        // Every word where QPdfWriter puts it. Words compare in compatibility
        // form: a glyph may read back as the characters it was shaped from
        // (e and a combining accent, Arabic letters) or as one precomposed
        // or presentation form. The direct writer also maps characters
        // outside the basic plane (an emoji), which QPdfWriter leaves out;
        // those are its only extra words. A right-to-left ligature standing
        // alone (lam-alef) holds its letters in the order they are seen,
        // which the word list shows as they stand and plain text puts back
        // in the order typed (shapedTextReadsBackAsTyped).
        const auto sameText = [](const QString &a, const QString &e) {
            const QString x = a.normalized(QString::NormalizationForm_KC), y = e.normalized(QString::NormalizationForm_KC);
            if (x == y) return true;
            const bool rightToLeft = !x.isEmpty() && std::all_of(x.begin(), x.end(), [](QChar c) {
                return c.direction() == QChar::DirAL || c.direction() == QChar::DirR;
            });
            QString seen = x;
            std::reverse(seen.begin(), seen.end());
            return rightToLeft && seen == y;
        };
        const QList<Word> expected = words(painted);
        QList<Word> actual = words(direct);
        QVERIFY2(!expected.isEmpty(), "the painted PDF holds no words");
        for (const Word &e : expected) {
            const auto found = std::find_if(actual.begin(), actual.end(), [&](const Word &a) {
                const QRectF d(a.box.topLeft() - e.box.topLeft(), a.box.bottomRight() - e.box.bottomRight());
                return sameText(a.text, e.text) && std::fabs(d.left()) < 0.5 && std::fabs(d.top()) < 0.5
                    && std::fabs(d.width()) < 0.5 && std::fabs(d.height()) < 0.5;
            });
            QVERIFY2(found != actual.end(), qPrintable(QStringLiteral("%1 is missing or misplaced").arg(e.text)));
            actual.erase(found);
        }
        for (const Word &extra : actual)
            QVERIFY2(std::all_of(extra.text.begin(), extra.text.end(), [](QChar c) { return c.isSurrogate(); }),
                     qPrintable(QStringLiteral("%1 is extra").arg(extra.text)));

        const QList<QImage> want = render(painted, dir.filePath(QStringLiteral("p"))),
                            got = render(direct, dir.filePath(QStringLiteral("d")));
        QCOMPARE(got.size(), 2);
        QCOMPARE(want.size(), 2);
        // Page 2: QPdfWriter outlines a page's first shapes differently on
        // its first page (a fill of the outline instead of a stroke).
        const int differing = differentPixels(got.at(1), want.at(1));
        QVERIFY2(differing <= want.at(1).width() * want.at(1).height() / 1000,
                 qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    }

    // Pages the writer cannot draw exactly: the direct way refuses them and
    // leaves no file, the usual way writes them through QPdfWriter.
    void unsupportedPagesFallBack_data()
    {
        QTest::addColumn<Draw>("draw");
        QTest::newRow("dashed line") << Draw([](TqvPrinter &p, QPainter *c) {
            c->setPen(QPen(Qt::black, 3, Qt::DashLine));
            c->drawLine(p.MMToPixH(200), p.MMToPixV(300), p.MMToPixH(1500), p.MMToPixV(300));
        });
        QTest::newRow("translucent fill") << Draw([](TqvPrinter &p, QPainter *c) {
            c->fillRect(QRect(p.MMToPixH(200), p.MMToPixV(300), p.MMToPixH(500), p.MMToPixV(200)),
                        QColor(255, 0, 0, 100));
        });
        QTest::newRow("hatched brush") << Draw([](TqvPrinter &p, QPainter *c) {
            c->fillRect(QRect(p.MMToPixH(200), p.MMToPixV(300), p.MMToPixH(500), p.MMToPixV(200)),
                        QBrush(Qt::blue, Qt::DiagCrossPattern));
        });
        QTest::newRow("points") << Draw([](TqvPrinter &p, QPainter *c) {
            c->drawPoint(p.MMToPixH(200), p.MMToPixV(300));
        });
    }

    void unsupportedPagesFallBack()
    {
        QFETCH(Draw, draw);
        QTemporaryDir dir;
        auto f = newPrinter();
        recordTwoPages(*f.printer, [&](TqvPrinter &p, QPainter *c) {
            canvas::textOut(c, p.MMToPixH(200), p.MMToPixV(200), QStringLiteral("Before"));
            draw(p, c);
        });
        const QString direct = dir.filePath(QStringLiteral("direct.pdf"));
        bool refused = false;
        try {
            exportPdf(*f.printer, direct, QString(), prAllPages, 1, PdfExportWay::Direct);
        } catch (const EPdfUnsupported &) {
            refused = true;
        }
        QVERIFY(refused);
        QVERIFY(!QFile::exists(direct));

        const QString automatic = dir.filePath(QStringLiteral("auto.pdf"));
        const QString painted = dir.filePath(QStringLiteral("painted.pdf"));
        exportPdf(*f.printer, automatic, QString(), prAllPages, 1);
        exportPdf(*f.printer, painted, QString(), prAllPages, 1, PdfExportWay::Painted);
        const QList<QImage> want = render(painted, dir.filePath(QStringLiteral("p"))),
                            got = render(automatic, dir.filePath(QStringLiteral("a")));
        QCOMPARE(got.size(), 2);
        QCOMPARE(differentPixels(got.at(0), want.at(0)), 0);
        QCOMPARE(runTool(QStringLiteral("pdftotext"), {automatic, QStringLiteral("-")}).simplified(),
                 QStringLiteral("Header Before Page 1 of 2 Header Before Page 2 of 2"));
    }

    // Scripts that no installed font covers, code points no script has and
    // lone surrogates: the PDF is written all the same, with the text around
    // them in place; the characters no font draws show as the preview shows
    // them, hollow boxes, not solid squares, and the typed text reads back
    // where it is text at all.
    void uncoveredTextIsWritten_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("readsBack");
        QTest::newRow("devanagari") << QStringLiteral("नमस्ते दुनिया") << true;
        QTest::newRow("bengali") << QStringLiteral("নমস্কার বিশ্ব") << true;
        QTest::newRow("tamil") << QStringLiteral("வணக்கம் உலகம்") << true;
        QTest::newRow("gujarati") << QStringLiteral("નમસ્તે દુનિયા") << true;
        QTest::newRow("khmer") << QStringLiteral("សួស្តីពិភពលោក") << true;
        QTest::newRow("scripts side by side") << QStringLiteral("नमस्ते নমস্কার வணக்கம் નમસ્તે សួស្តី") << true;
        QTest::newRow("ethiopic") << QStringLiteral("ሰላም ዓለም") << true;
        QTest::newRow("tibetan") << QStringLiteral("བཀྲ་ཤིས་བདེ་ལེགས།") << true;
        QTest::newRow("ethiopic and tibetan between latin")
            << QStringLiteral("ሰላም abc བཀྲ་ཤིས་ xyz ዓለም") << true;
        QTest::newRow("unassigned code points")
            << QString(QChar(0x0378)) + QChar(0x2FFF) + QString::fromUcs4(U"󠇰𯿽") << false;
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + QStringLiteral("x") << false;
        QTest::newRow("lone low surrogate") << QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y") << false;
        QTest::newRow("high surrogate at the end") << QStringLiteral("x") + QChar(0xDBFF) << false;
    }

    void uncoveredTextIsWritten()
    {
        QFETCH(QString, sample);
        QFETCH(bool, readsBack);
        QTemporaryDir dir;
        auto f = newPrinter();
        const QString line = QStringLiteral("before ") + sample + QStringLiteral(" after");
        recordTwoPages(*f.printer, [&](TqvPrinter &p, QPainter *c) {
            text(p, c, font(QStringLiteral("Liberation Sans"), 11), 10, 30, line);
            text(p, c, font(QStringLiteral("Liberation Sans"), 11), 10, 60, sample);
        });
        const QString pdf = dir.filePath(QStringLiteral("uncovered.pdf"));
        exportPdf(*f.printer, pdf, QString(), prAllPages, 1);

        // The sample's line as the preview draws it at 96 dots per inch,
        // where the box of an 11-point character is drawn with lines one
        // dot thick: as much ink, give or take the edges of thin lines. A
        // solid square holds several times the ink of a hollow box.
        const QList<QImage> pages = render(pdf, dir.filePath(QStringLiteral("u")), 96);
        QCOMPARE(pages.size(), 2);
        QImage preview(pages.first().size(), QImage::Format_RGB32);
        preview.fill(Qt::white);
        {
            QPainter painter(&preview);
            stretchMetafile(&painter, f.printer->PreparePage(nullptr, 1), preview.rect());
        }
        const QRect band(0, 58 * 96 * 10 / 254, preview.width(), 12 * 96 * 10 / 254);
        const int want = inkedPixels(preview.copy(band)), got = inkedPixels(pages.first().copy(band));
        QVERIFY2(want > 0, "the preview draws nothing");
        QVERIFY2(got < want * 3 / 2 && got > want * 2 / 3,
                 qPrintable(QStringLiteral("%1 inked pixels in the PDF, %2 in the preview").arg(got).arg(want)));

        QStringList found;
        for (const Word &w : words(pdf)) found << w.text;
        QCOMPARE(found.count(QStringLiteral("before")), 2);
        QCOMPARE(found.count(QStringLiteral("after")), 2);
        if (readsBack)
            QCOMPARE(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")}).simplified(),
                     QStringLiteral("Header ") + line + QLatin1Char(' ') + sample + QStringLiteral(" Page 1 of 2"));
    }

    // Shaped scripts read back as the characters typed, not as the shaped
    // forms drawn (Arabic letters joined into presentation forms), so a
    // search for the typed word finds it.
    void shapedTextReadsBackAsTyped_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::newRow("arabic") << QStringLiteral("مرحبا بالعالم");
        QTest::newRow("arabic lam-alef ligature") << QStringLiteral("السلام عليكم");
        QTest::newRow("hebrew") << QStringLiteral("שלום עולם");
        QTest::newRow("arabic beside uncovered text") << QStringLiteral("مرحبا नमस्ते");
    }

    void shapedTextReadsBackAsTyped()
    {
        QFETCH(QString, sample);
        QTemporaryDir dir;
        auto f = newPrinter();
        recordTwoPages(*f.printer, [&](TqvPrinter &p, QPainter *c) { text(p, c, font(QStringLiteral("DejaVu Sans"), 14), 20, 30, sample); });
        const QString pdf = dir.filePath(QStringLiteral("shaped.pdf"));
        exportPdf(*f.printer, pdf, QString(), prAllPages, 1);
        const QString read = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
        for (const QString &word : sample.split(QLatin1Char(' ')))
            QVERIFY2(read.contains(word), qPrintable(QStringLiteral("%1 not found in: %2").arg(word, read)));
    }

    // Fonts are outside input: damaged tables make the face one the writer
    // will not embed, never a crash, a hang or a read past a table.
    void damagedFontsAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cutTo");
        QTest::newRow("no glyph table") << "glyf" << 0 << QByteArray() << 0;
        QTest::newRow("head cut short") << "head" << 0 << QByteArray() << 40;
        QTest::newRow("no units per em") << "head" << 18 << QByteArray("\0\0", 2) << -1;
        QTest::newRow("unknown offset format") << "head" << 50 << QByteArray("\0\7", 2) << -1;
        QTest::newRow("metrics cut short") << "hmtx" << 0 << QByteArray() << 8;
        QTest::newRow("offsets cut short") << "loca" << 0 << QByteArray() << 10;
        QTest::newRow("offset past the glyphs") << "loca" << 8 << QByteArray("\x7f\xff\xff\xff", 4) << -1;
        QTest::newRow("offsets going back") << "loca" << 12 << QByteArray("\0\0\0\0", 4) << -1;
    }

    void damagedFontsAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(int, cutTo);
        const FontTableReader sound = syntheticFont();
        QVERIFY(readTrueTypeFacts(sound).valid);
        QVERIFY(!subsetTrueType(sound, {}).isEmpty());
        const FontTableReader damaged = [&](const char *tag) {
            QByteArray t = sound(tag);
            if (QLatin1String(tag, 4) != table) return t;
            if (cutTo >= 0) t.truncate(cutTo);
            if (!bytes.isEmpty()) t.replace(offset, bytes.size(), bytes);
            return t;
        };
        // Refused: what PdfFont takes for a face it cannot embed.
        const bool embeddable = readTrueTypeFacts(damaged).valid && !subsetTrueType(damaged, {}).isEmpty();
        QVERIFY(!embeddable);
        subsetTrueType(damaged, std::vector<bool>(4, true));
    }

    // A subset keeps every glyph number; glyphs not used (nor part of a used
    // composite) keep no outline. Composites that refer to each other, to
    // themselves or past the last glyph end the walk.
    void subsetKeepsGlyphNumbers()
    {
        const FontTableReader font = syntheticFont();
        // Glyph 3 is a composite of glyph 2; glyph 2 refers back to 3.
        const QByteArray subset = subsetTrueType(font, {false, false, false, true});
        QVERIFY(!subset.isEmpty());
        const QByteArray loca = tableOf(subset, "loca"), glyf = tableOf(subset, "glyf");
        QCOMPARE(loca.size(), 5 * 4);
        QList<quint32> offsets;
        for (int i = 0; i < 5; ++i) offsets << qFromBigEndian<quint32>(loca.constData() + 4 * i);
        // Glyph 0 is always kept; glyph 1 is dropped; 2 and 3 stay.
        QVERIFY(offsets[1] > offsets[0]);
        QCOMPARE(offsets[2], offsets[1]);
        QVERIFY(offsets[3] > offsets[2]);
        QVERIFY(offsets[4] > offsets[3]);
        QCOMPARE(qsizetype(offsets[4]), glyf.size());
        QCOMPARE(glyf.mid(offsets[0], 12), font("glyf").left(12));
        QCOMPARE(glyf.mid(offsets[2], 24), font("glyf").mid(24, 24));
    }
};

QTEST_MAIN(TestRecordedPdf)
#include "tst_recordedpdf.moc"
