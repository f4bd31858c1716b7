// The XML editor's layout and join: one tag per line, and back to the value
// without the layout's own breaks and indentation, never losing text.
#include <QtTest>

#include "editors/XmlLayout.h"

class tst_XmlLayout : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void joinKeepsText_data();
    void joinKeepsText();
    void editedLines();
    void malformed_data();
    void malformed();
};

void tst_XmlLayout::layout_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("joined");

    QTest::newRow("one self-closing element") << "<a/>" << QStringList{"  <a/>"} << "<a/>";
    QTest::newRow("children, indented source")
        << "<?xml version=\"1.0\"?>\n<root>\n  <item id=\"1\">one</item>\n  <item id=\"2\"/>\n  <group>\n    <x>y</x>\n  </group>\n</root>\n"
        << QStringList{"  <?xml version=\"1.0\"?>", "  <root>", "    <item id=\"1\">one</item>", "    <item id=\"2\"/>",
                       "    <group>", "      <x>y</x>", "    </group>", "  </root>"}
        << "<?xml version=\"1.0\"?><root><item id=\"1\">one</item><item id=\"2\"/><group><x>y</x></group></root>";
    QTest::newRow("empty element open and close") << "<a><b></b></a>" << QStringList{"  <a>", "    <b></b>", "  </a>"}
                                                   << "<a><b></b></a>";
    QTest::newRow("comment takes a line") << "<a><!-- c < d --><b/></a>"
                                          << QStringList{"  <a>", "    <!-- c < d -->", "    <b/>", "  </a>"}
                                          << "<a><!-- c < d --><b/></a>";
    QTest::newRow("quoted > in an attribute") << "<a t=\"x>y\"><b/></a>"
                                              << QStringList{"  <a t=\"x>y\">", "    <b/>", "  </a>"}
                                              << "<a t=\"x>y\"><b/></a>";
}

void tst_XmlLayout::layout()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, lines);
    QFETCH(QString, joined);
    QCOMPARE(IndentXml(xml), lines);
    QCOMPARE(JoinXmlLines(lines.join('\n')), joined);
}

void tst_XmlLayout::joinKeepsText_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("blanks around text") << "<a>  padded text  </a>";
    QTest::newRow("line breaks inside text") << "<a>line 1\n   line 2\r\nline 3</a>";
    QTest::newRow("text ending in a break before a child") << "<p>a\n<b>x</b></p>";
    QTest::newRow("mixed content") << "<p>Some <b>bold</b> and <i>italic</i> text.</p>";
    QTest::newRow("tail text before a sibling") << "<p><b>x</b> tail<c/>more</p>";
    QTest::newRow("CDATA with markup and breaks") << "<a><![CDATA[<x>\n  </y>]]></a>";
    QTest::newRow("CDATA between text") << "<a>x<![CDATA[y]]>z</a>";
    QTest::newRow("processing instruction") << "<?pi a > b?><a>t</a>";
    QTest::newRow("doctype with internal subset") << "<!DOCTYPE a [<!ENTITY e \"v\">]><a>&e;</a>";
}

void tst_XmlLayout::joinKeepsText()
{
    // A value whose text lies only inside elements comes back unchanged.
    QFETCH(QString, xml);
    QCOMPARE(JoinXmlLines(IndentXmlText(xml)), xml);
    // Opening it again and pressing OK changes nothing either.
    QCOMPARE(JoinXmlLines(IndentXmlText(JoinXmlLines(IndentXmlText(xml)))), xml);
}

void tst_XmlLayout::editedLines()
{
    // A text changed by the user in its line is kept; a tag the user put on
    // a line of its own is joined without the break.
    QString text = IndentXmlText("<r><a>old</a><b/></r>");
    text.replace("old", "new value");
    text.replace("<b/>", "<b/>\n      <c/>");
    QCOMPARE(JoinXmlLines(text), QStringLiteral("<r><a>new value</a><b/><c/></r>"));
}

void tst_XmlLayout::malformed_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("unclosed tag") << "<a><b attr=\"x";
    QTest::newRow("unclosed comment") << "<a><!-- open";
    QTest::newRow("stray closing tags") << "</a></b><c>";
    QTest::newRow("no markup") << "plain text";
    QTest::newRow("lone <") << "a < b";
    QTest::newRow("empty") << "";
}

void tst_XmlLayout::malformed()
{
    // Laid out as far as it goes, never losing the rest.
    QFETCH(QString, xml);
    QString joined = JoinXmlLines(IndentXmlText(xml));
    QString squeezed = xml;
    QCOMPARE(joined.remove(' ').remove('\n'), squeezed.remove(' ').remove('\n'));
}

QTEST_MAIN(tst_XmlLayout)
#include "tst_xmllayout.moc"
