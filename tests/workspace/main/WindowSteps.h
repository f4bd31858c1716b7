#pragma once
// Steps of the walkthroughs in the real main window: tree nodes, modal
// windows answered once they show, a connection defined in the
// define-connection dialog, and the text and XML import wizards on the
// files people.csv and orders.xml that writePeopleCsv and writeOrdersXml
// make.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

#include "FDefineConnection.h"
#include "TestSupport.h"
#include "XmlTables.h"
#include "main/FMain.h"
#include "qvVirtualTreeViewEditors.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "wizards/FTxtWizard.h"
#include "wizards/FXmlWizard.h"

namespace windowsteps {

inline QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Shows the main window and makes it the active one.
inline bool showActive(TMainForm &w)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return false;
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Return on the connection's row of the list: true when the connection
// opened into the window.
inline bool openFromList(TMainForm &w, const QString &name)
{
    const QList<QTreeWidgetItem *> entries = w.eFiles->findItems(name, Qt::MatchExactly);
    if (entries.size() != 1) return false;
    w.eFiles->setCurrentItem(entries.first());
    w.eFiles->setFocus();
    QTest::keyClick(w.eFiles, Qt::Key_Return);
    return w.pMain->isVisible();
}

// A new query tab with sql typed into its editor, not yet run; answers the
// tab.
inline TQueryTab *typeIntoNewQueryTab(TMainForm &w, const QString &sql)
{
    w.ExecuteAction(acNewQuery);
    auto *tab = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    if (!tab) return nullptr;
    TSqlEditor *editor = tab->QueryFrame()->eSQL;
    editor->setFocus();
    QTest::keyClicks(editor, sql);
    return tab;
}

// The same, run with F9.
inline TQueryTab *runInNewQueryTab(TMainForm &w, const QString &sql)
{
    TQueryTab *tab = typeIntoNewQueryTab(w, sql);
    if (tab) QTest::keyClick(tab->QueryFrame()->eSQL, Qt::Key_F9);
    return tab;
}

// The Messages text of a data tab.
inline QString messagesOf(TDatasetTab *tab) { return tab->DatasetFrame()->Memo1->toPlainText(); }

// Runs drive on the modal window of type Form once it shows; the driver
// answers whether it got to the end, and the window is rejected when not.
template <class Form>
void whenModal(bool &done, std::function<bool(Form *)> drive)
{
    QTimer::singleShot(0, [&done, drive] {
        auto *form = qobject_cast<Form *>(QApplication::activeModalWidget());
        if (!form) return;
        done = drive(form);
        if (!done) form->reject();
    });
}

// Ctrl+N with the dialog filled in once it shows: the name, the kind, then
// whatever fill does in the kind's settings frame; OK when fill succeeds.
// True when the dialog was filled and the main window is active again.
inline bool defineConnection(TMainForm &w, const QString &name, const QString &kind,
                             const std::function<bool(QWidget *dialog)> &fill)
{
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TDefineConnectionForm *>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTest::keyClicks(dialog->eName, name);
        const int index = dialog->cbConnectionType->findText(kind);
        if (index < 0) {
            dialog->reject();
            return;
        }
        dialog->cbConnectionType->setCurrentIndex(index);
        answered = fill(dialog);
        if (answered)
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        else
            dialog->reject();
    });
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    w.activateWindow();
    return answered && QTest::qWaitForWindowActive(&w);
}

// people.csv: Id;Name;Price with three rows, Bob's id 2.
inline QString writePeopleCsv(const QString &folder)
{
    return testsupport::writeTestFile(folder + QStringLiteral("/people.csv"),
                                      "Id;Name;Price\n1;Ann;1.50\n2;Bob;2.00\n3;Cid;3.00\n");
}

// orders.xml: two Order elements with an id attribute and a Code element;
// order 2 has the code 010.
inline QString writeOrdersXml(const QString &folder)
{
    return testsupport::writeTestFile(
        folder + QStringLiteral("/orders.xml"),
        "<Orders><Order id=\"1\"><Code>007</Code></Order><Order id=\"2\"><Code>010</Code></Order></Orders>");
}

// The text import wizard on people.csv as a user goes through it: the
// layout it guesses, the header, the delimiter it found, the column types.
inline bool describePeople(TTxtImportWizardForm *f)
{
    testsupport::screenshot(f, QStringLiteral("wizard-text-1-layout"));
    if (!f->rbDelimited->isChecked()) return false;
    QTest::mouseClick(f->cbHeader, Qt::LeftButton);
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    testsupport::screenshot(f, QStringLiteral("wizard-text-2-delimiter"));
    if (!f->rbSemicolon->isChecked()) return false;
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    const int cw = f->FWizard->CharWidth();
    const auto chooseType = [&](int character, int type) {
        QTest::mouseClick(f->FWizard, Qt::LeftButton, {}, QPoint(character * cw + 2, 50));
        f->eDataType->setCurrentIndex(type);
        emit f->eDataType->activated(type);
    };
    chooseType(0, int(TxtWizard::tdtInteger));
    chooseType(8, int(TxtWizard::tdtFloat));
    testsupport::screenshot(f, QStringLiteral("wizard-text-3-columns"));
    const TxtWizardChoice c = f->Choice();
    if (c.Columns.size() != 3 || c.Columns[2].Name != QLatin1String("Price")) return false;
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    return f->result() == QDialog::Accepted;
}

// The XML import wizard on orders.xml: the record element, attributes as
// fields, id an integer.
inline bool describeOrders(TXmlImportWizardForm *f)
{
    const auto found = f->TreeView1->findItems(QStringLiteral("Order"), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return false;
    f->TreeView1->expandAll();
    f->TreeView1->setCurrentItem(found.first());
    f->cbAttributesAsFields->click();
    testsupport::screenshot(f, QStringLiteral("wizard-xml-1-record"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    if (f->eList2->topLevelItemCount() != 2) return false;
    f->eList2->setCurrentItem(f->eList2->topLevelItem(1));
    f->eList2ColumnClick(1);
    f->eDataType->setCurrentIndex(int(xdtInteger));
    f->FEditing->EndEditNode();
    testsupport::screenshot(f, QStringLiteral("wizard-xml-2-fields"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    return f->result() == QDialog::Accepted;
}

} // namespace windowsteps
