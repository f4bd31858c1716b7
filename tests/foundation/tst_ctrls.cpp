// Own controls: the drag marker, the painted panel, the label, the splitter
// with its grip, and the check box and radio group kept in a settings file.
#include <QClipboard>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "IniFile.h"
#include "qvCtrls.h"
#include "qvMarker.h"

namespace {

// Grabs the widget as it would be painted and turns it into an image, so the tests can read single
// pixels and check both colour and alpha.
QImage render(QWidget &w) { return w.grab().toImage(); }

} // namespace

// m_dir is a temporary folder that lives as long as the test object, so the settings file written
// in the settings test needs no cleanup.
class TestCtrls : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Each row gives points that must be inside the mask of a 10 by 10 marker and points that must
    // be outside it. For "down", (2, 1) and (8, 1) near the top are inside while (1, 6) and (8, 6)
    // lower down are outside, and (5, 8) is inside, so the shape is wide at the top and narrows to
    // a point at the bottom.
    void markerShape_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QList<QPoint>>("inside");
        QTest::addColumn<QList<QPoint>>("outside");
        QTest::newRow("down") << int(tdDown) << QList<QPoint>{{5, 2}, {2, 1}, {8, 1}, {5, 8}}
                              << QList<QPoint>{{0, 9}, {9, 9}, {1, 6}, {8, 6}};
        QTest::newRow("up") << int(tdUp) << QList<QPoint>{{5, 7}, {2, 8}, {8, 8}, {5, 1}}
                            << QList<QPoint>{{0, 0}, {9, 0}, {1, 3}, {8, 3}};
        QTest::newRow("left") << int(tdLeft) << QList<QPoint>{{8, 2}, {8, 8}, {1, 5}, {5, 5}}
                              << QList<QPoint>{{1, 1}, {1, 9}, {4, 1}, {4, 9}};
        QTest::newRow("right") << int(tdRight) << QList<QPoint>{{1, 2}, {1, 8}, {8, 5}, {5, 5}}
                               << QList<QPoint>{{9, 1}, {9, 9}, {6, 1}, {6, 9}};
    }
    // The mask is read only after Popup, so the test checks the shape that is in place once the
    // marker is shown for that direction.
    void markerShape()
    {
        QFETCH(int, direction);
        QFETCH(QList<QPoint>, inside);
        QFETCH(QList<QPoint>, outside);
        TqvMarker marker;
        marker.resize(10, 10);
        marker.SetDirection(TDirection(direction));
        marker.Popup();
        // Turns a point into text so a failing QVERIFY2 names the point that failed.
        auto where = [](const QPoint &p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); };
        for (const QPoint &p : inside) QVERIFY2(marker.mask().contains(p), qPrintable(where(p)));
        for (const QPoint &p : outside) QVERIFY2(!marker.mask().contains(p), qPrintable(where(p)));
    }

    // Shows the marker over an active window that has a focused editor, and checks that neither
    // activation nor focus moves to the marker, whether it is shown or hidden.
    void markerNeverTakesTheActivation()
    {
        QWidget main;
        auto *edit = new QLineEdit(&main);
        main.resize(300, 200);
        main.show();
        main.activateWindow();
        // The window must really be active first, or the later checks on activeWindow and
        // focusWidget would say nothing about the marker.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        edit->setFocus();

        TqvMarker marker(&main);
        marker.resize(10, 10);
        marker.SetColor(Qt::blue);
        // The position is given in screen coordinates because the marker is shown as a window of
        // its own; the test waits for that window to be exposed.
        marker.move(main.mapToGlobal(QPoint(50, 0)));
        marker.Popup();
        QVERIFY(QTest::qWaitForWindowExposed(&marker));
        // Lets any pending activation or focus events arrive before the active window is compared.
        QCoreApplication::processEvents();
        QVERIFY(marker.isVisible());
        QCOMPARE(QApplication::activeWindow(), &main);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(marker.size(), QSize(10, 10));
        // The colour is compared as rgba, so alpha must match too.
        QCOMPARE(render(marker).pixel(5, 2), QColor(Qt::blue).rgba());
        marker.hide();
        QCOMPARE(QApplication::activeWindow(), &main);
    }

    // Character i of "diagonal" is the expected colour at pixel (i, i), reading inwards from the
    // top-left corner. For example, "LLCDD" is two light pixels for the raised outer bevel of
    // width 2, one colour pixel for the border of width 1, then two dark pixels for the lowered
    // inner bevel.
    void panelPainting_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<int>("borderWidth");
        QTest::addColumn<QString>("diagonal"); // colour at (i, i): L light, D dark, M line, C colour
        QTest::newRow("styled, no bevel") << "fusion" << int(bvNone) << int(bvNone) << 0 << "CCCCC";
        // Under the fusion style a bevel shows as one Mid line, not as two pixels of Light or
        // Dark.
        QTest::newRow("styled, bevel") << "fusion" << int(bvRaised) << int(bvNone) << 0 << "MCCCC";
        QTest::newRow("classic raised") << "windows" << int(bvRaised) << int(bvNone) << 0 << "LLCCC";
        QTest::newRow("classic lowered") << "windows" << int(bvLowered) << int(bvNone) << 0 << "DDCCC";
        QTest::newRow("classic border and inner bevel")
            << "windows" << int(bvRaised) << int(bvLowered) << 1 << "LLCDD";
    }
    void panelPainting()
    {
        QFETCH(QString, style);
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(int, borderWidth);
        QFETCH(QString, diagonal);
        // The style is declared before the panel, so it is destroyed after it; the panel only gets
        // a pointer to it.
        std::unique_ptr<QStyle> s(QStyleFactory::create(style));
        QVERIFY(s);
        TqvPanel panel;
        panel.setStyle(s.get());
        panel.resize(40, 30);
        panel.SetColor(QColor(10, 200, 30));
        panel.SetBevelOuter(outer);
        panel.SetBevelInner(inner);
        panel.SetBevelWidth(2);
        panel.SetBorderWidth(borderWidth);
        const QImage image = render(panel);
        const QPalette &pal = panel.palette();
        for (int i = 0; i < diagonal.size(); ++i) {
            QColor expected;
            // The expected letter is turned into a char so it can drive the switch.
            switch (diagonal.at(i).toLatin1()) {
            case 'L': expected = pal.color(QPalette::Light); break;
            case 'D': expected = pal.color(QPalette::Dark); break;
            case 'M': expected = pal.color(QPalette::Inactive, QPalette::Mid); break;
            default: expected = QColor(10, 200, 30); break;
            }
            QCOMPARE(image.pixelColor(i, i).rgba(), expected.rgba());
        }
        // Only the row without bevels also checks that every pixel of the panel is the plain
        // colour.
        if (diagonal == "CCCCC") // nothing but the colour
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) QCOMPARE(image.pixel(x, y), QColor(10, 200, 30).rgba());
    }

    void panelCaptionIsAlignedAndCentredVertically()
    {
        TqvPanel panel;
        panel.resize(300, 60);
        panel.SetBevelOuter(bvNone);
        panel.SetColor(Qt::white);
        panel.SetCaption("WWW");
        panel.SetAlignment(Qt::AlignLeft);
        const QImage image = render(panel);
        // These starting values mean that the first pixel found that is not white sets every
        // bound.
        int minX = image.width(), maxX = -1, minY = image.height(), maxY = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != QColor(Qt::white).rgba()) {
                    minX = qMin(minX, x);
                    maxX = qMax(maxX, x);
                    minY = qMin(minY, y);
                    maxY = qMax(maxY, y);
                }
        // At least one pixel of text was drawn.
        QVERIFY(maxX >= 0);
        // All of the text lies within the left third of the 300-pixel width.
        QVERIFY(maxX < 100); // at the left
        // The middle row of the text must be within 4 pixels of row 30, half the height of 60. For
        // example, text on rows 24 to 36 gives (24 + 36) / 2 = 30.
        QVERIFY(qAbs((minY + maxY) / 2 - 30) <= 4); // in the middle
    }

    void labelCopiesSelectionOrCaptionAndFocusesItsBuddy()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *label = new TqvLabel("Hello world");
        auto *edit = new QLineEdit;
        layout->addWidget(label);
        layout->addWidget(edit);
        label->setBuddy(edit);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // The menu for this label has a single "Kopiraj" action; with nothing selected, it copies
        // the whole caption.
        TqvLabelMenu menu(label);
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("Kopiraj"));
        menu.actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello world"));

        label->SetCanSelectText(true);
        // Starting at 6 with length 5 in "Hello world" selects "world", and the same action then
        // copies the selection instead of the caption.
        label->setSelection(6, 5);
        QCOMPARE(label->SelectedText(), QStringLiteral("world"));
        menu.actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("world"));

        // A click on the label passes focus to its buddy.
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void labelKeepsTextClearOfItsBorders()
    {
        TqvLabel plain("Text");
        TqvLabel bordered("Text");
        bordered.SetBorder(lbLeft | lbBottom);
        bordered.SetBorderWidth(1);
        // With a left and a bottom border of width 1, the size hint grows by 6 in each direction.
        // The contents are inset by 3 on the left and the bottom, and by 1 on the top and the
        // right.
        QCOMPARE(bordered.sizeHint(), plain.sizeHint() + QSize(4 + 2, 4 + 2));
        QCOMPARE(bordered.contentsRect(), bordered.rect().adjusted(3, 1, -1, -3));
    }

    void splitterGripCollapsesAndRestores()
    {
        TqvSplitter splitter;
        auto *left = new QWidget;
        auto *right = new QWidget;
        splitter.addWidget(left);
        splitter.addWidget(right);
        splitter.resize(508, 200);
        splitter.setSizes({200, 300});
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        // The sizes are taken after the splitter is shown, so the restore is compared with the
        // sizes that are really laid out.
        const QList<int> before = splitter.sizes();

        QSplitterHandle *handle = splitter.handle(1);
        // A click at the centre of the grip on handle 1 collapses the first pane to 0 and gives
        // its width to the second.
        QTest::mouseClick(handle, Qt::LeftButton, {}, splitter.GripRect(1).center());
        QVERIFY(splitter.Closed());
        QCOMPARE(splitter.sizes().at(0), 0);
        QCOMPARE(splitter.sizes().at(1), before.at(0) + before.at(1));
        // A second click on the grip restores exactly the sizes from before the collapse.
        QTest::mouseClick(handle, Qt::LeftButton, {}, splitter.GripRect(1).center());
        QVERIFY(!splitter.Closed());
        QCOMPARE(splitter.sizes(), before);

        // A click beside the grip does not collapse anything.
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, 2));
        // The click at y = 2 is on the handle but away from the grip, so nothing changes.
        QVERIFY(!splitter.Closed());
        QCOMPARE(splitter.sizes(), before);

        // SetClosed does from code what a click on the grip does.
        splitter.SetClosed(true);
        QCOMPARE(splitter.sizes().at(0), 0);
        splitter.SetClosed(false);
        QCOMPARE(splitter.sizes(), before);

        // A disabled neighbour is left alone.
        left->setEnabled(false);
        // With the first pane disabled, a collapse is refused and the sizes stay as they were.
        splitter.SetClosed(true);
        QVERIFY(!splitter.Closed());
        QCOMPARE(splitter.sizes(), before);
    }

    void settingsControlsLoadAndSaveTheirValues()
    {
        // Each control uses its object name as its key in the "MainSettings" section.
        IniFile ini(m_dir.filePath("settings.ini"));
        TqvCheckBox check;
        check.setObjectName("cbConfirm");
        TqvRadioGroup radio;
        radio.setObjectName("rgMode");
        radio.SetItems({"One", "Two", "Three"});

        check.setChecked(true);
        radio.SetItemIndex(2);
        // A checked box is stored as "1", and the radio group stores its item index.
        check.SaveValue(ini);
        radio.SaveValue(ini);
        QCOMPARE(ini.readString("MainSettings", "cbConfirm", QString()), QStringLiteral("1"));
        QCOMPARE(ini.readString("MainSettings", "rgMode", QString()), QStringLiteral("2"));

        check.setChecked(false);
        radio.SetItemIndex(0);
        // The values are changed first, so that the loads have something to restore.
        check.LoadValue(ini);
        radio.LoadValue(ini);
        QVERIFY(check.isChecked());
        QCOMPARE(radio.ItemIndex(), 2);

        // Bad values leave the current ones.
        ini.writeString("MainSettings", "cbConfirm", "yes");
        // "yes" is not accepted for the check box, and 99 is out of range for three items, so both
        // loads leave the current values.
        ini.writeString("MainSettings", "rgMode", "99");
        check.setChecked(false);
        check.LoadValue(ini);
        radio.LoadValue(ini);
        QVERIFY(!check.isChecked());
        QCOMPARE(radio.ItemIndex(), 2);
        // -1 is accepted and loads as no item selected.
        ini.writeString("MainSettings", "rgMode", "-1");
        radio.LoadValue(ini);
        QCOMPARE(radio.ItemIndex(), -1);
    }

    void settingsControlsTakeTheirTabPosition()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *a = new QLineEdit;
        auto *b = new QLineEdit;
        auto *check = new TqvCheckBox("Check");
        auto *radio = new TqvRadioGroup;
        radio->SetItems({"One", "Two"});
        for (QWidget *w : {static_cast<QWidget *>(a), static_cast<QWidget *>(b), static_cast<QWidget *>(check),
                           static_cast<QWidget *>(radio)})
            layout->addWidget(w);

        // Tab order is a ring: what Tab reaches from each widget.
        auto next = [](QWidget *w) {
            // Steps along the focus chain until it reaches a widget that can take focus, which
            // skips widgets with NoFocus.
            do w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus);
            return w;
        };
        // Position 1 puts the check box second, between a and b.
        check->SetTabPosition(1);
        QCOMPARE(next(a), check);
        QCOMPARE(next(check), b);

        QCOMPARE(next(&form), a);
        // Position 0 moves both radio buttons to the front, in their own order.
        radio->SetTabPosition(0); // the group moves with its buttons
        QCOMPARE(next(&form), radio->Buttons().first());
        QCOMPARE(next(radio->Buttons().first()), radio->Buttons().last());
        QCOMPARE(next(radio->Buttons().last()), a);
        // The chain is a ring, so from b it comes back to the first radio button.
        QCOMPARE(next(b), radio->Buttons().first());
        QVERIFY(radio->Buttons().first()->focusPolicy() & Qt::TabFocus);

        // A position of -1 takes the control out of Tab focus.
        check->SetTabPosition(-1);
        QVERIFY(!(check->focusPolicy() & Qt::TabFocus));
        radio->SetTabPosition(-1);
        QVERIFY(!(radio->Buttons().first()->focusPolicy() & Qt::TabFocus));
    }

    void checkBoxEnterMovesTheFocusOn()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *check = new TqvCheckBox("Check");
        auto *skipped = new QLineEdit;
        auto *next = new QLineEdit;
        layout->addWidget(check);
        layout->addWidget(skipped);
        layout->addWidget(next);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        check->setFocus();
        // While focused, the check box background uses the ToolTipBase colour; once focus leaves,
        // it goes back to Base.
        QCOMPARE(check->palette().color(QPalette::Window), check->palette().color(QPalette::ToolTipBase));
        // Return moves focus to the next widget in tab order and does not toggle the check box.
        QTest::keyClick(check, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), skipped); // on in tab order
        QCOMPARE(check->palette().color(QPalette::Window), check->palette().color(QPalette::Base));
        QVERIFY(!check->isChecked());

        // SetNextControl sends Enter straight to the given widget, past the one that Tab order
        // would reach.
        check->SetNextControl(next);
        check->setFocus();
        QTest::keyClick(check, Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), next);
    }
};

// Creates the application object that the widget tests need and runs each private slot.
QTEST_MAIN(TestCtrls)
#include "tst_ctrls.moc"
