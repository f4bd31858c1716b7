// Cell editing with a hosted control: placement, showing and hiding, reuse,
// committing and cancelling, and the lifetime of the link.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include "Exceptions.h"
#include "TestSupport.h"
#include "qvVirtualTreeViewEditors.h"

namespace {

// An owning form as the two dialogs that use the editor build it: a view with
// a name column and a value column, a line edit hosted for the values and a
// combo box hosted for the names.
template <class View>
struct Form {
    // Three rows with a name column 0 and a value column 1.
    QStandardItemModel model{3, 2};
    // A weak reference records the last link without keeping it alive, so tests can see when the
    // view lets it go.
    std::weak_ptr<TVirtualEditor> lastLink;
    // Indexes passed to OnEdited, one per committed edit.
    QList<QModelIndex> edited;
    // Declared after model, so the window and the widgets it owns are destroyed before the model
    // they show.
    QWidget window;
    // Created without a parent; the layout in the constructor places it in window.
    View *view = new View;
    QPushButton *other = new QPushButton("Other");
    TVirtualTreeEditing *editing;
    // Child of the view's viewport and hidden until a link hosts it, as is combo on the next line.
    QLineEdit *edit;
    QComboBox *combo;

    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(other);
        for (int r = 0; r < 3; ++r) {
            model.setItem(r, 0, new QStandardItem(QString("name%1").arg(r)));
            model.setItem(r, 1, new QStandardItem(QString("value%1").arg(r)));
        }
        view->setModel(&model);
        // Fixed widths make the expected geometry predictable.
        view->setColumnWidth(0, 121);
        view->setColumnWidth(1, 216);
        edit = new QLineEdit(view->viewport());
        edit->hide();
        combo = new QComboBox(view->viewport());
        combo->addItems({"name0", "name1", "name2"});
        combo->hide();
        editing = new TVirtualTreeEditing(view);
        // Builds a new link for each edit, picks the control by column, loads it with the cell's
        // text and records the link in lastLink.
        editing->OnCreateEditor = [this](const QModelIndex &index) -> IVTEditLink {
            auto link = std::make_shared<TVirtualEditor>();
            if (index.column() == 1) {
                edit->setText(index.data().toString());
                link->FEditor = edit;
            } else {
                combo->setCurrentText(index.data().toString());
                link->FEditor = combo;
            }
            lastLink = link;
            return link;
        };
        // Writes the control's text back to the cell; the endingAnEdit test shows it runs only
        // when an edit is kept.
        editing->OnEdited = [this](const QModelIndex &index) {
            edited << index;
            const QString text = index.column() == 1 ? edit->text() : combo->currentText();
            model.setData(index, text);
        };
        window.resize(500, 300);
        window.show();
        // The window must be active for the focus checks and for focus leaving the view.
        QApplication::setActiveWindow(&window);
    }

    // An owner going away drops an open edit first, so that no edit event
    // reaches it while it is being destroyed.
    ~Form() { editing->CancelEditNode(); }

    // Makes the cell current before asking the view to edit it.
    void startEdit(int row, int column)
    {
        const QModelIndex index = model.index(row, column);
        view->setCurrentIndex(index);
        view->edit(index);
    }
};

// Computes the bounds the editor must take: from the cell's left edge to the column's right edge
// less the row height and 8, clamped at zero width.
QRect expectedBounds(QAbstractItemView *view, QHeaderView *header, const QModelIndex &index)
{
    const QRect cell = view->visualRect(index);
    // With the table widths, column 1 spans 121 to 337; a row height of 30 would put the right
    // edge at 337 - 30 - 8 = 299 and give width 178.
    const int right = header->sectionViewportPosition(index.column()) + header->sectionSize(index.column())
        - cell.height() - 8;
    return QRect(cell.x(), cell.y(), qMax(0, right - cell.x()), cell.height());
}

} // namespace

class TestTreeEditor : public QObject {
    Q_OBJECT
private slots:
    // Editing must show the line edit inside the viewport, filled with the cell's text, fully
    // selected, focused and placed at the computed bounds.
    void hostsTheControlOverTheCell()
    {
        Form<QTableView> f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.startEdit(1, 1);
        QVERIFY(f.editing->IsEditing());
        QVERIFY(f.edit->isVisible());
        QCOMPARE(f.edit->parentWidget(), f.view->viewport());
        QCOMPARE(f.edit->text(), "value1");
        QCOMPARE(f.edit->selectedText(), "value1");
        QVERIFY(f.edit->hasFocus());
        const QModelIndex index = f.model.index(1, 1);
        QCOMPARE(f.edit->geometry(), expectedBounds(f.view, f.view->horizontalHeader(), index));
        // The right edge ends short of the column's by the row height plus 8.
        const QRect cell = f.view->visualRect(index);
        QHeaderView *header = f.view->horizontalHeader();
        QCOMPARE(header->sectionViewportPosition(1) + header->sectionSize(1) - (f.edit->x() + f.edit->width()),
                 cell.height() + 8);
        const auto link = f.lastLink.lock();
        QVERIFY(link);
        // The link records the view and column it edits, and its bounds are the control's
        // geometry.
        QCOMPARE(link->FTree.data(), f.view);
        QCOMPARE(link->FColumn, 1);
        QCOMPARE(link->GetBounds(), f.edit->geometry());
    }

    void geometryFollowsTheHeaderInTreesToo()
    {
        Form<QTreeView> f;
        // Without stretching and with a minimum section size of 1, setColumnWidth below takes
        // effect exactly.
        f.view->header()->setStretchLastSection(false);
        f.view->header()->setMinimumSectionSize(1);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.startEdit(2, 1);
        QVERIFY(f.edit->isVisible());
        QCOMPARE(f.edit->geometry(), expectedBounds(f.view, f.view->header(), f.model.index(2, 1)));

        // A column narrower than the gap gives no width rather than a negative one.
        f.view->setColumnWidth(1, 20);
        // QTRY waits for the resize to reach the control; 20 less the row height and 8 is
        // negative, so the width clamps to 0.
        QTRY_COMPARE(f.edit->width(), 0);
        QCOMPARE(f.edit->x(), f.view->visualRect(f.model.index(2, 1)).x());
    }

    void endingAnEdit_data()
    {
        // "kept" tells whether the ending commits the typed text to the model.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("focus leaves the view") << "focus" << true;
        QTest::newRow("EndEditNode") << "end" << true;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("CancelEditNode") << "cancel" << false;
    }
    void endingAnEdit()
    {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        Form<QTableView> f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.startEdit(0, 1);
        QTest::keyClicks(f.edit, "typed");
        // QPointer becomes null if the control is deleted, which the checks below rule out.
        QPointer<QLineEdit> control = f.edit;
        if (how == "enter")
            QTest::keyClick(f.edit, Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(f.edit, Qt::Key_Escape);
        else if (how == "focus")
            f.other->setFocus();
        else if (how == "end")
            f.editing->EndEditNode();
        else
            f.editing->CancelEditNode();
        // QTRY lets the ending finish through the event loop.
        QTRY_VERIFY(!f.editing->IsEditing());
        // Hidden, not freed, and still holding what was typed.
        QVERIFY(control);
        QVERIFY(!f.edit->isVisible());
        QCOMPARE(f.edit->text(), "typed");
        // OnEdited runs once for a commit and never for a cancel.
        QCOMPARE(f.edited.size(), kept ? 1 : 0);
        QCOMPARE(f.model.index(0, 1).data().toString(), kept ? QString("typed") : QString("value0"));
        // The view let the link go; its last reference freed nothing else.
        QVERIFY(f.lastLink.expired());
        // Releasing the link left the control alive, so the link does not own its control.
        QVERIFY(control);
    }

    void theControlIsReusedAndRefilled()
    {
        Form<QTableView> f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.startEdit(0, 1);
        QTest::keyClicks(f.edit, "x");
        f.editing->EndEditNode();
        QTRY_VERIFY(!f.editing->IsEditing());
        // The same control is reused for another row and refilled from that row's cell.
        f.startEdit(2, 1);
        QVERIFY(f.edit->isVisible());
        QCOMPARE(f.edit->text(), "value2");
        QCOMPARE(f.edit->y(), f.view->visualRect(f.model.index(2, 1)).y());

        // A data change under the edit does not overwrite the control.
        QTest::keyClicks(f.edit, "y");
        f.model.setData(f.model.index(2, 1), "changed elsewhere");
        // A model change during an open edit does not reach the control, and the typed "y" stays.
        QCOMPARE(f.edit->text(), "y");
    }

    void eachColumnHostsItsOwnControl()
    {
        Form<QTableView> f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Column 0 hosts the combo box, and the line edit stays hidden.
        f.startEdit(1, 0);
        QVERIFY(f.combo->isVisible());
        QVERIFY(!f.edit->isVisible());
        QCOMPARE(f.combo->currentText(), "name1");
        f.combo->setCurrentIndex(2);
        f.editing->EndEditNode();
        QTRY_VERIFY(!f.editing->IsEditing());
        QVERIFY(!f.combo->isVisible());
        // Ending the edit stores the combo's chosen text through OnEdited.
        QCOMPARE(f.model.index(1, 0).data().toString(), "name2");
    }

    void noLinkMeansNoEditor()
    {
        Form<QTableView> f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // A null link from OnCreateEditor means the cell is not edited.
        f.editing->OnCreateEditor = [](const QModelIndex &) { return IVTEditLink(); };
        f.startEdit(1, 1);
        QVERIFY(!f.editing->IsEditing());
        QVERIFY(!f.edit->isVisible());

        // A link without a control is no editor either.
        f.editing->OnCreateEditor = [](const QModelIndex &) { return std::make_shared<TVirtualEditor>(); };
        f.startEdit(1, 1);
        QVERIFY(!f.editing->IsEditing());
    }

    void failingOwnerEventsAreReported()
    {
        // Records the application errors reported while this test runs.
        testsupport::ScopedUiRecorders ui;
        Form<QTableView> f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // A throwing handler must not escape the view; its message is reported instead.
        f.editing->OnEdited = [](const QModelIndex &) { throw Exception("cannot store"); };
        f.startEdit(1, 1);
        f.editing->EndEditNode();
        QTRY_VERIFY(!f.editing->IsEditing());
        f.editing->OnCreateEditor = [](const QModelIndex &) -> IVTEditLink { throw Exception("cannot fill"); };
        f.startEdit(2, 1);
        // A failing OnCreateEditor leaves no edit open.
        QVERIFY(!f.editing->IsEditing());
        // Both messages are reported, in the order of the failures.
        QCOMPARE(ui.messages.applicationErrors, QStringList({"cannot store", "cannot fill"}));
    }

    void linkOperationsWithoutControl()
    {
        // A link whose control is gone does nothing harmful.
        TVirtualEditor link;
        {
            // The control is destroyed at the end of this block while the link still refers to it.
            QLineEdit edit;
            link.FEditor = &edit;
        }
        // Each link operation returns true once its control is gone.
        QVERIFY(link.BeginEdit());
        QVERIFY(link.EndEdit());
        QVERIFY(link.CancelEdit());
        link.SetBounds(QRect(0, 0, 10, 10));
        // Bounds read back as an empty rectangle, so the earlier SetBounds had nothing to place.
        QCOMPARE(link.GetBounds(), QRect());
    }
};

// Builds the test executable's main function around this test object.
QTEST_MAIN(TestTreeEditor)
#include "tst_treeeditor.moc"
