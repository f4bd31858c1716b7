// Version information, freeing list objects and moving the focus on.
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QtTest>

#include "Persistent.h"
#include "qvUtils.h"

// The widget tests show a real window and wait until it is exposed, so that focus changes take
// effect before they are checked.
class TestUtils : public QObject {
    Q_OBJECT
private slots:
    // The VDX_VERSION_* macros come from the build, so the running test binary's own version data
    // must carry the same four numbers.
    void programVersionComesFromTheBuild()
    {
        TFileVersionInfo info;
        info.GetInfoFor(QCoreApplication::applicationFilePath());
        QCOMPARE(info.Major(), quint16(VDX_VERSION_MAJOR));
        QCOMPARE(info.Minor(), quint16(VDX_VERSION_MINOR));
        QCOMPARE(info.Release(), quint16(VDX_VERSION_RELEASE));
        QCOMPARE(info.Build(), quint16(VDX_VERSION_BUILD));
        QCOMPARE(info.FileVersion(), QStringLiteral("%1.%2.%3.%4")
                                         .arg(VDX_VERSION_MAJOR)
                                         .arg(VDX_VERSION_MINOR)
                                         .arg(VDX_VERSION_RELEASE)
                                         .arg(VDX_VERSION_BUILD));
        QVERIFY(info.DateCreated().isValid());

        // Another file has no version; the object forgets the earlier one.
        QTemporaryFile other;
        QVERIFY(other.open());
        // The same object is reused for a plain temporary file that has no version data, and every
        // field must fall back rather than keep the executable's values.
        info.GetInfoFor(other.fileName());
        QCOMPARE(info.FileVersion(), QStringLiteral("0.0.0.0"));
        QVERIFY(info.ProductName().isEmpty());
        QVERIFY(!info.DateCreated().isValid());
    }

    void versionString_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("parts");
        // GetVersionString takes count parts from the left: 0 or less gives an empty string, and
        // more than 4 is held to 4.
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("negative") << -1 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("4") << 4 << 4;
        QTest::newRow("more than 4") << 9 << 4;
    }
    void versionString()
    {
        QFETCH(int, count);
        QFETCH(int, parts);
        const QStringList all{QString::number(VDX_VERSION_MAJOR), QString::number(VDX_VERSION_MINOR),
                              QString::number(VDX_VERSION_RELEASE), QString::number(VDX_VERSION_BUILD)};
        QCOMPARE(GetVersionString(QCoreApplication::applicationFilePath(), count),
                 QStringList(all.mid(0, parts)).join('.'));
        // For a file that cannot be read every part is 0, so count 2 expects "0.0" and count 0 an
        // empty string.
        QCOMPARE(GetVersionString("/no/such/file", count), parts ? QStringList(QList<QString>(parts, "0")).join('.') : QString());
    }

    void freesObjectsLastFirst()
    {
        QStringList freed;
        auto make = [&freed](const QString &name) {
            auto *o = new QObject;
            // The destroyed signal records each object's name as it is deleted, so the order of
            // deletion can be checked.
            connect(o, &QObject::destroyed, [&freed, name] { freed << name; });
            return o;
        };
        const QList<QObject *> list{make("a"), make("b"), make("c")};
        FreeListObjects(list);
        // FreeListObjects deletes from the last entry to the first and leaves the size of the list
        // unchanged.
        QCOMPARE(freed, (QStringList{"c", "b", "a"}));
        QCOMPARE(list.size(), 3);

        freed.clear();
        TStringList strings;
        strings.AddObject("x", make("x"));
        strings.Add("no object");
        strings.AddObject("y", make("y"));
        // Entries without an object are passed over; all three strings stay, and the first entry's
        // object reads back as null afterwards.
        FreeStringsObjects(&strings);
        QCOMPARE(freed, (QStringList{"y", "x"}));
        QCOMPARE(strings.Count(), 3);
        QCOMPARE(strings.Objects(0), nullptr);
    }

    void focusMovesToTheNextTabStop()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *first = new QLineEdit;
        auto *disabled = new QLineEdit;
        auto *noTabStop = new QLineEdit;
        auto *hidden = new QLineEdit;
        auto *group = new QWidget; // a control with a child of its own
        auto *inner = new QLineEdit(group);
        // Creating the layout with group as its parent installs it on group, so the next line's
        // layout() call returns it.
        new QVBoxLayout(group);
        group->layout()->addWidget(inner);
        // A plain QWidget takes no focus by default; TabFocus makes the group itself a tab stop
        // that comes ahead of its child.
        group->setFocusPolicy(Qt::TabFocus);
        auto *last = new QCheckBox;
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(disabled),
                           static_cast<QWidget *>(noTabStop), static_cast<QWidget *>(hidden), group,
                           static_cast<QWidget *>(last)})
            layout->addWidget(w);
        // The disabled, the click-only and the hidden control are each set up to be passed over by
        // FocusNextControl.
        disabled->setEnabled(false);
        noTabStop->setFocusPolicy(Qt::ClickFocus);
        hidden->hide();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        FocusNextControl(first);
        QCOMPARE(form.focusWidget(), group);
        // From a tab stop that has a child, the focus goes to the next control after it and not
        // into the child.
        FocusNextControl(group); // its own child is passed over
        QCOMPARE(form.focusWidget(), last);
        FocusNextControl(last); // wraps
        QCOMPARE(form.focusWidget(), first);
        FocusNextControl(first, noTabStop); // an explicit next control wins
        QCOMPARE(form.focusWidget(), noTabStop);

        // findChildren is recursive, so the group's inner edit is disabled along with the form's
        // direct children.
        for (QWidget *w : form.findChildren<QWidget *>())
            if (w != first) w->setEnabled(false);
        first->setFocus();
        FocusNextControl(first); // nothing else can take the focus
        QCOMPARE(form.focusWidget(), first);
    }

    void endOfAPageShowsTheNextPage_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("hiddenTab");
        QTest::addColumn<int>("shown");
        // Each row gives the page shown, the hidden tab (-1 for none) and the page expected after
        // leaving the last control of the shown page.
        QTest::newRow("next page") << 0 << -1 << 1;
        QTest::newRow("hidden tab passed over") << 0 << 1 << 2;
        QTest::newRow("last page goes to the first") << 2 << -1 << 0;
        // With the page after page 1 hidden, the row expects page 1 to stay even though page 0 is
        // visible.
        QTest::newRow("no visible page after it") << 1 << 2 << 1;
    }
    void endOfAPageShowsTheNextPage()
    {
        QFETCH(int, current);
        QFETCH(int, hiddenTab);
        QFETCH(int, shown);
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *tabs = new QTabWidget;
        layout->addWidget(tabs);
        QList<QLineEdit *> edits;
        for (int i = 0; i < 3; ++i) {
            auto *page = new QWidget;
            auto *pageLayout = new QVBoxLayout(page);
            pageLayout->addWidget(new QLineEdit);
            // Each page has two line edits, and edits keeps the second one, the page's last
            // control, so leaving it reaches the end of the page.
            edits << new QLineEdit;
            pageLayout->addWidget(edits.last());
            tabs->addTab(page, QString::number(i));
        }
        // setTabVisible hides only the tab; the page stays in the tab widget at the same index.
        if (hiddenTab >= 0) tabs->setTabVisible(hiddenTab, false);
        tabs->setCurrentIndex(current);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        edits.at(current)->setFocus();

        FocusNextControl(edits.at(current));
        QCOMPARE(tabs->currentIndex(), shown);
        // Either way the focus ends on the page shown: on the new page, where
        // the tab widget puts it, or wrapped round within the same page when
        // there is no page to show.
        QVERIFY(tabs->widget(shown)->isAncestorOf(form.focusWidget()));
        // When the page stays, the focus wraps round to the page's first line edit.
        if (shown == current) QCOMPARE(form.focusWidget(), tabs->widget(current)->findChild<QLineEdit *>());
    }
};

QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
