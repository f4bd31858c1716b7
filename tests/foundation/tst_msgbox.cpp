// The message box driven as a user would: its size for short, long and very
// long messages, the buttons and what Enter, Escape and the window frame
// answer, selecting the text; and the translation hooks. The offscreen screen
// is 1920 x 1080, so the text area is at most 720 pixels high.
#include <QAbstractButton>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "Exceptions.h"
#include "TestSupport.h"
#include "qvMsgBox.h"

// Runs before QTEST_MAIN creates the application.
static const bool screensConfigured = [] {
    // Same early platform setup as in the INI tests; it must happen before the application exists.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" + QFile::encodeName(testsupport::fixturePath("two-screens.json")));
    return true;
}();

namespace {

// Each box gets the same caption and the info image. Waiting for exposure lets geometry and focus
// settle before the checks. The unique_ptr owns the box, so assigning a new one destroys the
// previous box.
std::unique_ptr<TqvMessageBox> showBox(const QString &text, TMsgBoxButtons buttons = mbbOK)
{
    std::unique_ptr<TqvMessageBox> box(CreateMessageBox(text, QStringLiteral("Caption"), buttons, mbiInfo));
    box->show();
    // Only a warning, since QVERIFY returns from the function and can only be used in functions
    // returning void.
    if (!QTest::qWaitForWindowExposed(box.get())) qWarning("message box not exposed");
    return box;
}

QString lines(int count)
{
    QStringList l;
    // Lines are numbered from 1 and joined by line feeds, with no trailing newline.
    for (int i = 1; i <= count; ++i) l << QStringLiteral("Line %1 of the message").arg(i);
    return l.join(QLatin1Char('\n'));
}

// Acts on the modal box as soon as the box's own event loop runs.
void whenShown(std::function<void(TqvMessageBox *)> action)
{
    // A zero-delay timer fires only once an event loop runs, and the modal box's own loop is the
    // first. If no message box is the active modal widget, the action is skipped and the caller's
    // variables keep their initial values.
    QTimer::singleShot(0, [action] {
        if (auto *box = qobject_cast<TqvMessageBox *>(QApplication::activeModalWidget())) action(box);
    });
}

class RecordingTranslator : public Translator {
public:
    // Maps a source text to its translation; unmapped texts come back unchanged.
    QMap<QString, QString> translations;
    // Records every key passed in, in call order, so a test can tell whether a text reached the
    // translator at all.
    QList<quint32> keys;
    QString translate(quint32 key, const QString &text) override
    {
        keys << key;
        return translations.value(text, text);
    }
};

} // namespace

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(screensConfigured);
        // The 720-pixel cap on the text area checked below is two thirds of this height.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().height(), 1080);
    }

    void growsWithTheTextUpToTwoThirdsOfTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<bool>("scrolls");
        // A single line keeps the base height of 118.
        QTest::newRow("one line") << "Test connection succeeded." << false << false;
        QTest::newRow("thirty lines") << lines(30) << true << false;
        // The width stays 553 even for a 2000-character word with no break points, so the word
        // must wrap inside the area and the box grows downward instead.
        QTest::newRow("one long word") << QString(2000, QLatin1Char('x')) << true << false;
        // Five hundred lines exceed the cap, so the area stops growing and scrolls.
        QTest::newRow("five hundred lines") << lines(500) << true << true;
    }
    void growsWithTheTextUpToTwoThirdsOfTheScreen()
    {
        QFETCH(QString, text);
        QFETCH(bool, grows);
        QFETCH(bool, scrolls);
        auto box = showBox(text);
        QTextEdit *area = box->TextArea();
        QCOMPARE(box->Text(), text);
        // The width is fixed whatever the text.
        QCOMPARE(box->width(), 553);
        if (!grows) QCOMPARE(box->height(), 118);
        else QVERIFY(box->height() > 118);
        QCOMPARE(area->verticalScrollBar()->isVisible(), scrolls);
        if (scrolls) {
            // 1080 / 3 * 2 = 360 * 2 = 720; the integer division is exact here.
            QCOMPARE(area->height(), 1080 / 3 * 2);
            // 45 + 720 + 50 = 815: the capped area plus 95 pixels of fixed space.
            QCOMPARE(box->height(), 45 + 720 + 50);
            // A positive scroll maximum shows that some lines really lie outside the view.
            QVERIFY(area->verticalScrollBar()->maximum() > 0);
        } else {
            QCOMPARE(area->verticalScrollBar()->maximum(), 0); // every line in view
        }
        // Centred on the screen.
        QCOMPARE(box->frameGeometry().topLeft(), QPoint(960 - 553 / 2, 540 - box->height() / 2));
    }

    void buttonsAndKeys_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<int>("escape");
        QTest::addColumn<int>("enter");
        // The escape column is Cancel's 2 when there is a Cancel button, otherwise No's 7, or 1
        // for OK alone. The enter column is always the first button's result.
        QTest::newRow("OK") << int(mbbOK) << QStringList{"&OK"} << QList<int>{1} << 1 << 1;
        QTest::newRow("OK Cancel") << int(mbbOKCancel) << QStringList{"&OK", "&Cancel"} << QList<int>{1, 2} << 2 << 1;
        QTest::newRow("Yes No") << int(mbbYesNo) << QStringList{"&Yes", "&No"} << QList<int>{6, 7} << 7 << 6;
        QTest::newRow("Yes No Cancel") << int(mbbYesNoCancel) << QStringList{"&Yes", "&No", "&Cancel"}
                                       << QList<int>{6, 7, 2} << 2 << 6;
        QTest::newRow("Yes No Cancel All") << int(mbbYesNoCancelAll)
                                           << QStringList{"&Yes", "&No", "&Cancel", "&All"}
                                           << QList<int>{6, 7, 2, 12} << 2 << 6;
    }
    void buttonsAndKeys()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, results);
        QFETCH(int, escape);
        QFETCH(int, enter);
        // The data column holds an int, so it is cast back to the button-set type.
        const auto kind = TMsgBoxButtons(buttons);

        auto box = showBox("Message", kind);
        const QList<QPushButton *> list = box->ButtonList();
        QStringList shown;
        for (QPushButton *b : list) shown << b->text();
        QCOMPARE(shown, captions);
        // Right-aligned slots 103 pixels apart, the last at 440; tab order left
        // to right; the text area is no tab stop.
        for (int i = 0; i < list.size(); ++i) {
            // With two buttons, i = 0 gives x 440 - 103 = 337 and i = 1 gives 440. Each button is
            // 97 wide, which leaves 6 pixels between neighbours.
            QCOMPARE(list.at(i)->geometry(), QRect(440 - 103 * (list.size() - 1 - i), 8, 97, 28));
            if (i > 0) QCOMPARE(list.at(i - 1)->nextInFocusChain(), list.at(i));
        }
        // The text area takes no Tab focus, so Tab cycles through the buttons only.
        QVERIFY(!(box->TextArea()->focusPolicy() & Qt::TabFocus));
        QCOMPARE(box->focusWidget(), list.first());

        QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
        QCOMPARE(box->result(), escape);
        // Escape both sets the result and hides the box.
        QVERIFY(!box->isVisible());

        box = showBox("Message", kind);
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
        QCOMPARE(box->result(), enter);

        // Enter in the text area presses the default button.
        box = showBox("Message", kind);
        // A click moves focus into the text area, which accepts click focus though not Tab focus.
        QTest::mouseClick(box->TextArea()->viewport(), Qt::LeftButton);
        QCOMPARE(box->focusWidget(), box->TextArea());
        QTest::keyClick(box->TextArea(), Qt::Key_Return);
        QCOMPARE(box->result(), enter);

        box = showBox("Message", kind);
        // The box accepts the close request; the frame's close gives 2 for every button set, OK
        // alone included.
        QVERIFY(box->close());
        QCOMPARE(box->result(), 2);

        for (int i = 0; i < results.size(); ++i) {
            box = showBox("Message", kind);
            // Clicking each button in left-to-right order must give that button's result.
            QTest::mouseClick(box->ButtonList().at(i), Qt::LeftButton);
            QCOMPARE(box->result(), results.at(i));
        }
    }

    void textIsSelectableButReadOnly()
    {
        const QString text = QStringLiteral("First line\nSecond line with more words");
        auto box = showBox(text);
        QTextEdit *area = box->TextArea();
        QTest::mouseClick(area->viewport(), Qt::LeftButton);
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        // QTextEdit reports paragraph breaks as U+2029, so they are turned back into line feeds
        // before comparing.
        QCOMPARE(area->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
        // Typing, Delete and Backspace leave the text unchanged, and none of these keys closes the
        // box.
        QTest::keyClicks(area, "typed");
        QTest::keyClick(area, Qt::Key_Delete);
        QTest::keyClick(area, Qt::Key_Backspace);
        QCOMPARE(box->Text(), text);
        QVERIFY(box->isVisible());
    }

    void boxesThroughTheInstalledService_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("window frame") << "close" << false;
        QTest::newRow("No button") << "no" << false;
    }
    void boxesThroughTheInstalledService()
    {
        QFETCH(QString, action);
        QFETCH(bool, yes);
        // Registers the message boxes as the service that AskYesNo uses; it is unregistered before
        // the comparisons so a failing QCOMPARE cannot leave it installed.
        InstallMessageBoxes();
        QString caption;
        // The lambda runs inside AskYesNo's modal loop, before the call returns, so the captured
        // caption is filled when it is checked. The final branch clicks button index 1, which is
        // No.
        whenShown([action, &caption](TqvMessageBox *box) {
            caption = box->windowTitle();
            if (action == "enter") QTest::keyClick(box->focusWidget(), Qt::Key_Return);
            else if (action == "escape") QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
            else if (action == "close") box->close();
            else QTest::mouseClick(box->ButtonList().at(1), Qt::LeftButton);
        });
        // Only Enter, which presses Yes, gives true; Escape, the frame and No all give false.
        const bool answer = AskYesNo("Delete connection?");
        UiServices::setMessages(nullptr);
        QCOMPARE(caption, QStringLiteral("Question"));
        QCOMPARE(answer, yes);
    }

    void errorBoxesAndTheSilentAbort()
    {
        InstallMessageBoxes();
        QString caption;
        TMsgBoxImages image = mbiInfo;
        whenShown([&](TqvMessageBox *box) {
            caption = box->windowTitle();
            image = box->Images();
            box->close();
        });
        // ShowMessageBox returns the box's result, here 2 because the box was closed.
        QCOMPARE(ShowMessageBox("Gone", "Error", mbbOK, mbiError), 2); // closed through its frame
        UiServices::setMessages(nullptr);
        QCOMPARE(caption, QStringLiteral("Error"));
        QCOMPARE(image, mbiError);

        // With the recorders in place, the box ErrorAbort asks for is captured in ui.messages.
        testsupport::ScopedUiRecorders ui;
        // ErrorAbort shows its error text and then throws EAbort.
        QVERIFY_THROWS_EXCEPTION(EAbort, ErrorAbort("Enter name"));
        QCOMPARE(ui.messages.texts(), QStringList{"Enter name"});
        QCOMPARE(ui.messages.boxes.first().caption, QStringLiteral("Error"));
    }

    void textKeyIsTheCrc32OfTheText()
    {
        // 0xCBF43926 is the standard CRC-32 check value for "123456789".
        QCOMPARE(TextKey("123456789"), quint32(0xCBF43926));
        QCOMPARE(TextKey(""), quint32(0));
        QCOMPARE(TextKey(QString::fromUtf8("\xc3\xa4")), quint32(0x70B5F183)); // the UTF-8 bytes C3 A4
    }

    void translationHooks()
    {
        // No translator: everything stays as it is, the ">" included.
        QCOMPARE(Translate(">Page %d of %d"), QStringLiteral(">Page %d of %d"));
        QCOMPARE(Translate("Preview"), QStringLiteral("Preview"));

        QStringList visited;
        // Handlers are keyed by meta-object: the QObject handler sees every object that is
        // visited, while the QAbstractButton handler sees only buttons.
        addTranslateHandler(&QObject::staticMetaObject, [&visited](QObject *o) {
            if (!o->objectName().isEmpty()) visited << o->objectName();
        });
        addTranslateHandler(&QAbstractButton::staticMetaObject, [](QObject *o) {
            auto *b = static_cast<QAbstractButton *>(o);
            // This handler is what turns the box's Yes and No captions into the translated texts
            // checked at the end.
            b->setText(Translate(b->text()));
        });
        QWidget form;
        form.setObjectName("form");
        auto *panel = new QWidget(&form);
        panel->setObjectName("panel");
        auto *button = new QPushButton("&Yes", panel);
        button->setObjectName("button");
        auto *helper = new QObject(&form);
        helper->setObjectName("helper");
        // Without a translator both calls do nothing.
        TranslateForm(&form);
        TranslateControls(panel);
        QVERIFY(visited.isEmpty()); // handlers run only under a translator

        RecordingTranslator translator;
        translator.translations.insert("&Yes", "&Ja");
        translator.translations.insert("&No", "&Nein");
        setTranslator(&translator);
        // A leading ">" is stripped and marks the text as not to be translated; the translator is
        // not called, as its empty key list shows.
        QCOMPARE(Translate(">&Yes"), QStringLiteral("&Yes"));
        QVERIFY(translator.keys.isEmpty());
        QCOMPARE(Translate("&Yes"), QStringLiteral("&Ja"));
        // The translator receives the CRC-32 key of the source text along with the text.
        QCOMPARE(translator.keys, QList<quint32>{TextKey("&Yes")});

        TranslateForm(&form); // the form and everything it owns
        // The form comes first, then what it owns in tree order, including the helper, which is
        // not a widget.
        QCOMPARE(visited, (QStringList{"form", "panel", "button", "helper"}));
        visited.clear();
        TranslateControls(panel); // the control and its child widgets only
        // The helper is skipped because it is neither a widget nor under the panel.
        QCOMPARE(visited, (QStringList{"panel", "button"}));

        // The box translates itself when shown.
        auto box = showBox("Message", mbbYesNo);
        // Both captions passed through the button handler and the recording translator.
        QCOMPARE(box->ButtonList().at(0)->text(), QStringLiteral("&Ja"));
        QCOMPARE(box->ButtonList().at(1)->text(), QStringLiteral("&Nein"));
        // Clears the translator so later tests see untranslated texts.
        setTranslator(nullptr);
    }
};

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
