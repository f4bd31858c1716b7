#pragma once
// The import-script wizard: writes an IMPORT script that copies rows from a
// stored source connection into a table of the open connection, in five
// steps: the source connection; the source SELECT, tried with "Open"; the
// destination table or a new one; which destination fields are filled; the
// import mode with its key fields. Finish composes Script (ImportScript.h);
// the main window puts it into a new query tab without running it.
//
// The form owns the source connection file it reads at every arrival at
// step 2, the source query and the destination table it opens; the source
// query goes with the source connection it came from.

#include <QList>
#include <QPair>
#include <memory>

#include "wizards/FWizard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QToolButton;
class TDataSet;
class TDBGridEh;
class TSqlEditor;
class TVandrelExplorerFile;

class TImportWizardForm : public TWizardForm {
    Q_OBJECT
public:
    explicit TImportWizardForm(QWidget *parent = nullptr);
    ~TImportWizardForm() override;

    TVandrelExplorerFile *DestFile() const { return FDestFile; }
    void SetDestFile(TVandrelExplorerFile *value) { FDestFile = value; }
    QString Script() const { return FScript; }

    // Step 1
    QComboBox *eSrcConn;
    // Step 2
    QWidget *TabSheet1;
    TSqlEditor *eSQL;
    QPushButton *btnOpen;
    TDBGridEh *DBGridEh1;
    // Step 3
    QWidget *TabSheet2;
    QLabel *Label2;
    QComboBox *eDestTable;
    QCheckBox *cbCreateNewTable;
    // Step 4
    QWidget *TabSheet3;
    QLabel *Label4;
    QLineEdit *eNewTableName;
    QTableWidget *eFields;
    // Step 5
    QWidget *TabSheet4;
    QLabel *Label3;
    QComboBox *eMode;
    QLabel *lblKeyFields;
    QLineEdit *eKeyFields;
    QToolButton *btnAdd;
    QMenu *mnuFields;

    // "Open": runs the source SELECT on the source connection.
    void btnOpenClick();
    // The source query, while one is open.
    TDataSet *SourceQuery() const { return FTblSrc.get(); }
    // The rows of eFields: destination field and its value.
    QList<QPair<QString, QString>> FieldRows() const;
    void SetFieldValue(int row, const QString &value);

protected:
    void InitWizard() override;
    void PageChanged(int FromPage, int ToPage, bool Forward) override;
    void Finish() override;
    bool CanLeaveStep() override;

private:
    void openSourceConnection();
    void freeSourceQuery();
    void buildFieldRows();
    void eModeChange();

    TVandrelExplorerFile *FDestFile = nullptr;
    std::unique_ptr<TVandrelExplorerFile> FSrcFile;
    std::unique_ptr<TDataSet> FTblSrc;
    std::unique_ptr<TDataSet> FTblDest;
    QString FScript;
    bool FDestTableChanged = false;
};
