#pragma once
// The modal dialog the wizards derive from. The sheets of Pages1 are its
// steps (the enabled ones, in page order); one shows at a time, under an
// info line (lblInfo) and above Previous, Next (Finish on the last step) and
// Cancel. The window caption gets " (step n of m)".
//
// Subclasses fill pages, check input and produce their result through the
// hooks below. Page numbers handed to the hooks are 1-based positions among
// all sheets, enabled or not; 0 stands for no page. Order of calls:
//  - at show: UpdateButtons, UpdateCaption, InitWizard, PageChanged(0, 1, true);
//  - Next: CanLeaveStep (false stops everything), then either PageChanging,
//    the page change, PageChanged, UpdateButtons, UpdateCaption; or, on the
//    last step, Finish;
//  - Previous (from step 2 on; CanLeaveStep is not asked): the same with
//    Forward false;
//  - Cancel, Escape and the window frame: CancelWizard.
// The dialog's result is Accepted after Finish and Rejected after Cancel.

#include <QDialog>
#include <QString>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

class TWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TWizardForm(QWidget *parent = nullptr);
    ~TWizardForm() override;

    QLabel *lblInfo;
    QStackedWidget *Pages1;
    QWidget *tabStartPage;
    QFrame *Bevel1;
    QPushButton *btnPrevious;
    QPushButton *btnNext;
    QPushButton *btnCancel;

    // The 1-based step of the active sheet among the enabled sheets.
    int Step() const;
    int StepCount() const;

    void btnNextClick();
    void btnPreviousClick();
    void btnCancelClick() { CancelWizard(); }
    void reject() override { CancelWizard(); }

protected:
    // Adds a sheet after the others; the subclass fills it.
    QWidget *AddSheet(const QString &objectName);

    virtual void UpdateCaption();
    virtual void UpdateButtons();
    virtual void PageChanging(int FromPage, int ToPage, bool Forward) {}
    virtual void PageChanged(int FromPage, int ToPage, bool Forward) {}
    virtual void InitWizard() {}
    virtual void Finish();
    virtual void CancelWizard();
    virtual bool CanLeaveStep() { return true; }

    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    std::vector<bool> enabledSheets() const;
    void changePage(int to, bool forward);
    void focusFirstControl();

    QString FCaption;
    bool FShown = false;
};

// The texts the wizard's buttons and caption are made of.
namespace WizardTexts {
inline const QString Previous = QStringLiteral("&Previous");
inline const QString Next = QStringLiteral("&Next");
inline const QString Cancel = QStringLiteral("&Cancel");
inline const QString Finish = QStringLiteral("&Finish");
inline const QString StepWord = QStringLiteral("step");
inline const QString OfWord = QStringLiteral("of");
} // namespace WizardTexts
