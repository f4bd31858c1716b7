// The step wizard: step numbers over enabled sheets, the order and
// arguments of the hooks, the caption and buttons, a step that refuses to
// be left, and Cancel and Escape.
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include "wizards/FWizard.h"
#include "wizards/WizardSteps.h"

namespace {
// A wizard of n sheets that writes down every hook call.
class RecordingWizard : public TWizardForm {
public:
    // The hook calls in the order they happened; allowLeave is what CanLeaveStep answers.
    QStringList calls;
    bool allowLeave = true;
    explicit RecordingWizard(const QList<bool> &enabled)
    {
        setWindowTitle(QStringLiteral("Import wizard"));
        // The base form already has a first page, so only enabled.size() - 1 sheets are added.
        // Then each page, the first one included, is enabled or disabled by its flag.
        for (int i = 1; i < enabled.size(); ++i) AddSheet(QStringLiteral("sheet%1").arg(i));
        for (int i = 0; i < enabled.size(); ++i) Pages1->widget(i)->setEnabled(enabled[i]);
    }

protected:
    // The hooks get sheet numbers counted from 1, so leaving index 0 for index 2 is logged as "1
    // 3"; 0 means no sheet, as on the first show. forward is logged as 1 or 0.
    void PageChanging(int from, int to, bool forward) override
    {
        calls << QStringLiteral("changing %1 %2 %3").arg(from).arg(to).arg(forward);
    }
    void PageChanged(int from, int to, bool forward) override
    {
        calls << QStringLiteral("changed %1 %2 %3").arg(from).arg(to).arg(forward);
    }
    void InitWizard() override { calls << QStringLiteral("init"); }
    void Finish() override
    {
        calls << QStringLiteral("finish");
        TWizardForm::Finish();
    }
    void CancelWizard() override
    {
        calls << QStringLiteral("cancel");
        TWizardForm::CancelWizard();
    }
    bool CanLeaveStep() override
    {
        calls << QStringLiteral("canleave");
        return allowLeave;
    }
};
} // namespace

class TestWizardBase : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void navigationSkipsDisabledSheets();
    void singleStep();
    void refusedStepChangesNothing();
    void escapeCancels();
};

// Step counts the enabled sheets up to and including the active one; NextSheet and PreviousSheet
// skip disabled sheets and give -1 at either end. A disabled active sheet is counted as the last
// step, so in the last row it is step 2 of 2.
void TestWizardBase::steps_data()
{
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    QTest::newRow("first of three") << QList<bool>{true, true, true} << 0 << 1 << 1 << -1;
    QTest::newRow("disabled middle skipped") << QList<bool>{true, false, true} << 0 << 1 << 2 << -1;
    QTest::newRow("last after a gap") << QList<bool>{true, false, true} << 2 << 2 << -1 << 0;
    // A disabled active sheet counts as the last step.
    QTest::newRow("disabled first sheet") << QList<bool>{false, true, true} << 0 << 2 << 1 << -1;
}

void TestWizardBase::steps()
{
    QFETCH(QList<bool>, enabled);
    QFETCH(int, active);
    QFETCH(int, step);
    QFETCH(int, next);
    QFETCH(int, previous);
    const std::vector<bool> e(enabled.begin(), enabled.end());
    QCOMPARE(WizardSteps::Step(e, active), step);
    QCOMPARE(WizardSteps::NextSheet(e, active), next);
    QCOMPARE(WizardSteps::PreviousSheet(e, active), previous);
}

void TestWizardBase::navigationSkipsDisabledSheets()
{
    // The middle sheet is disabled, so the wizard has two steps, and Next jumps from index 0 to
    // index 2.
    RecordingWizard w({true, false, true});
    w.show();
    // show() runs InitWizard, then PageChanged from no sheet to sheet 1, without any PageChanging.
    QCOMPARE(w.calls, (QStringList{"init", "changed 0 1 1"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Import wizard (step 1 of 2)"));
    QVERIFY(!w.btnPrevious->isEnabled());
    QCOMPARE(w.btnNext->text(), QStringLiteral("&Next >"));
    QCOMPARE(w.btnPrevious->text(), QStringLiteral("< &Previous"));
    w.calls.clear();

    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    QCOMPARE(w.calls, (QStringList{"canleave", "changing 1 3 1", "changed 1 3 1"}));
    QCOMPARE(w.Pages1->currentIndex(), 2);
    QCOMPARE(w.windowTitle(), QStringLiteral("Import wizard (step 2 of 2)"));
    QCOMPARE(w.btnNext->text(), QStringLiteral("&Finish"));
    QVERIFY(w.btnPrevious->isEnabled());
    w.calls.clear();

    // Going back never asks whether the step may be left.
    QTest::mouseClick(w.btnPrevious, Qt::LeftButton);
    QCOMPARE(w.calls, (QStringList{"changing 3 1 0", "changed 3 1 0"}));
    w.calls.clear();
    w.btnPreviousClick(); // on the first step: nothing
    QVERIFY(w.calls.isEmpty());

    w.btnNextClick();
    w.calls.clear();
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    // On the last step, Next asks CanLeaveStep and then finishes, which accepts and hides the
    // dialog.
    QCOMPARE(w.calls, (QStringList{"canleave", "finish"}));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(!w.isVisible());
}

void TestWizardBase::singleStep()
{
    RecordingWizard w({true});
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Import wizard (step 1 of 1)"));
    QCOMPARE(w.btnNext->text(), QStringLiteral("&Finish"));
    QVERIFY(!w.btnPrevious->isEnabled());
    w.calls.clear();
    w.btnNextClick();
    QCOMPARE(w.calls, (QStringList{"canleave", "finish"}));
}

void TestWizardBase::refusedStepChangesNothing()
{
    RecordingWizard w({true, true});
    w.show();
    w.allowLeave = false;
    w.calls.clear();
    w.btnNextClick();
    // A refusal stops right after CanLeaveStep: no hook runs, and the page, caption and button
    // text stay as they were.
    QCOMPARE(w.calls, QStringList{"canleave"});
    QCOMPARE(w.Pages1->currentIndex(), 0);
    QCOMPARE(w.windowTitle(), QStringLiteral("Import wizard (step 1 of 2)"));
    QCOMPARE(w.btnNext->text(), QStringLiteral("&Next >"));
    QVERIFY(w.isVisible());
}

void TestWizardBase::escapeCancels()
{
    RecordingWizard w({true, true});
    w.show();
    // The key is sent only once the window is shown, so that Escape reaches it.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.calls.clear();
    QTest::keyClick(&w, Qt::Key_Escape);
    // Escape calls CancelWizard alone; CanLeaveStep is not asked.
    QCOMPARE(w.calls, QStringList{"cancel"});
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestWizardBase)
#include "tst_wizardbase.moc"
