// Our RTF reader and writer: a document written and read back keeps its
// text, formats and tables; RTF from elsewhere (code pages, Unicode
// escapes, skipped destinations) reads as its text; hostile input gives a
// clear error or its text, never a crash.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include "editors/RtfReader.h"
#include "editors/RtfText.h"
#include "editors/RtfWriter.h"

namespace {
// The document's text with its line breaks and special blanks as they are;
// paragraphs end in "\n".
QString rawText(const QTextDocument &doc) { return doc.toRawText().replace(QChar(QChar::ParagraphSeparator), '\n'); }

// Reads the RTF into a fresh document and returns its raw text. An ERtfError is not caught here,
// so a throw fails the calling test.
QString plain(const QByteArray &rtf)
{
    QTextDocument doc;
    ReadRtf(rtf, doc);
    return rawText(doc);
}
} // namespace

class tst_Rtf : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void readsForeignRtf_data();
    void readsForeignRtf();
    void escapesEverySpecialCharacter();
    void hostile_data();
    void hostile();
};

void tst_Rtf::roundTrip()
{
    // The document has three runs with different formats in the first paragraph, a centred second
    // paragraph with non-Latin and non-BMP characters and a tab, a 2 by 2 table, and text after
    // it.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red;
    red.setForeground(QColor(200, 0, 0));
    red.setFontItalic(true);
    red.setFontUnderline(true);
    red.setFontPointSize(16);
    c.insertText("Plain ");
    c.insertText("bold", bold);
    c.insertText(" and red {braces} \\ back", red);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred);
    c.insertText(QStringLiteral("\u00C6\u00F8\u00E5 \u2713 \U0001F600\ttab"), QTextCharFormat());
    QTextTable *t = c.insertTable(2, 2);
    t->cellAt(0, 0).firstCursorPosition().insertText("a1");
    t->cellAt(0, 1).firstCursorPosition().insertText("b1");
    t->cellAt(1, 0).firstCursorPosition().insertText("a2");
    t->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("b2 \u00FC"));
    // One past the table's last position is the block after the table frame, so "after" lands
    // outside the table.
    c.setPosition(t->lastPosition() + 1);
    c.insertText("after");

    QTextDocument back;
    ReadRtf(WriteRtf(doc), back);
    QCOMPARE(rawText(back), rawText(doc));
    // The first block is walked fragment by fragment. The reader must keep the three runs apart,
    // in order, with their formats.
    QTextBlock first = back.begin();
    QTextBlock::iterator it = first.begin();
    QCOMPARE(it.fragment().text(), QStringLiteral("Plain "));
    ++it;
    QCOMPARE(it.fragment().text(), QStringLiteral("bold"));
    // ">=" accepts a heavier weight than Bold.
    QVERIFY(it.fragment().charFormat().fontWeight() >= QFont::Bold);
    ++it;
    const QTextCharFormat f = it.fragment().charFormat();
    QVERIFY(f.fontItalic() && f.fontUnderline());
    QCOMPARE(f.foreground().color(), QColor(200, 0, 0));
    QCOMPARE(f.fontPointSize(), 16.0);
    // The vertical alignment flags are masked off so that only horizontal centring is compared.
    QCOMPARE(first.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QTextTable *table = nullptr;
    // The loop keeps the cast of the last child frame. This gives the table only while the table
    // is the root frame's last child.
    for (QTextFrame *frame : back.rootFrame()->childFrames()) table = qobject_cast<QTextTable *>(frame);
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    QTextCursor cell = table->cellAt(1, 1).firstCursorPosition();
    // The selection runs from the cell's first to its last cursor position, which yields exactly
    // the cell's text.
    cell.setPosition(table->cellAt(1, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    QCOMPARE(cell.selectedText(), QStringLiteral("b2 \u00FC"));
}

void tst_Rtf::readsForeignRtf_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("code page 1252 bytes") << QByteArray("{\\rtf1\\ansi\\ansicpg1252 Caf\\'e9 \\'80 \\'93q\\'94}")
                                          << QStringLiteral("Caf\u00E9 \u20AC \u201Cq\u201D");
    QTest::newRow("unicode with fallback skipped") << QByteArray("{\\rtf1\\uc1 a\\u8364?b\\uc2\\u-3913\\'3f\\'3fc}")
                                                   << QStringLiteral("a\u20ACb\uF0B7c");
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\*\\generator Writer;}"
                      "{\\info{\\author x}}{\\stylesheet{\\s1 Heading;}}\\f0 Hello{\\*\\unknown hidden} world}")
        << QStringLiteral("Hello world");
    // \par ends a paragraph and reads as "\n". \line reads as U+2028. The CR LF after \par is
    // ignored.
    QTest::newRow("paragraphs and line breaks") << QByteArray("{\\rtf1 one\\par two\\line three\\par\r\nfour}")
                                                << QStringLiteral("one\ntwo\u2028three\nfour");
    QTest::newRow("field result shown, instruction not")
        << QByteArray("{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} here}")
        << QStringLiteral("see link here");
    // \bin4 takes the next four bytes "}}{}" as data, after the space that ends the control word.
    // So "b" is still inside the picture group and skipped, the next "}" closes that group, and
    // only "a" and "c" remain.
    QTest::newRow("binary data skipped") << QByteArray("{\\rtf1 a{\\pict\\bin4 }}{}b}c}") << QStringLiteral("ac");
    QTest::newRow("escaped symbols") << QByteArray("{\\rtf1 \\{x\\} \\\\ a\\~b\\emdash}")
                                     << QStringLiteral("{x} \\ a\u00A0b\u2014");
}

void tst_Rtf::readsForeignRtf()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(plain(rtf), text);
}

void tst_Rtf::escapesEverySpecialCharacter()
{
    // The text holds braces, backslashes, a literal "\par", a control character, CR LF, a CJK
    // character and a non-BMP character. RtfText must escape all of it to ASCII.
    const QString text = QStringLiteral("{}\\\\par x\x01 \u00E9\r\n\u4E2D\U0001F600");
    const QByteArray rtf = "{\\rtf1\\uc1 " + RtfText(text) + "}";
    for (char c : rtf) QVERIFY(uchar(c) < 0x80);
    QString expected = text;
    // Reading back turns the CR LF pair into one line separator, so the expected text is adjusted
    // to match.
    expected.replace("\r\n", QChar(QChar::LineSeparator));
    QCOMPARE(plain(rtf), expected);
}

void tst_Rtf::hostile_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("error");
    QTest::newRow("not RTF") << QByteArray("plain") << true;
    // The header is followed by 100000 nested opening braces. The reader must refuse this with
    // ERtfError rather than crash.
    QTest::newRow("too deep") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') << true;
    QTest::newRow("unclosed") << QByteArray("{\\rtf1 text") << false;
    QTest::newRow("stray closing braces") << QByteArray("{\\rtf1 a}}}}b") << false;
    // The parameters overflow any integer type. The reader must still produce text without
    // throwing.
    QTest::newRow("huge parameter") << QByteArray("{\\rtf1\\fs99999999999999999999 a\\u99999999999 b}") << false;
    QTest::newRow("bin past the end") << QByteArray("{\\rtf1 a\\bin999999") << false;
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << false;
    QTest::newRow("bad hex") << QByteArray("{\\rtf1 \\'zz\\'") << false;
    QTest::newRow("cells without rows") << QByteArray("{\\rtf1\\intbl a\\cell b\\cell}") << false;
}

void tst_Rtf::hostile()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, error);
    QTextDocument doc;
    bool raised = false;
    // Only ERtfError is caught, so any other exception fails the test. The comparison then
    // requires a throw exactly where `error` is true.
    try {
        ReadRtf(rtf, doc);
    } catch (const ERtfError &) {
        raised = true;
    }
    QCOMPARE(raised, error);
}

QTEST_MAIN(tst_Rtf)
#include "tst_rtf.moc"
