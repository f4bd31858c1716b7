/*
 * Builds the modal export dialog for one grid: six radio buttons pick the format, a one-character
 * box holds the delimiter for the delimited format, and a check box decides whether the file is
 * opened afterwards. OK asks for a file name, then streams the grid's data set through a writer
 * made for the chosen format into that file, with the status bar counting rows. The dialog closes
 * only when the export returned normally. ShowExportDialog sets Grid before the dialog runs, and
 * btnOkClick needs it.
 */
#include "grid/export/FExport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Exceptions.h"
#include "UiServices.h"
#include "dataset/DataSet.h"
#include "grid/DBGridEh.h"
#include "grid/export/ExportDriver.h"
#include "qvFileUtils.h"

TExportForm::TExportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Export"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    // Every format button runs rbCSVClick on a click, so choosing any other format disables the
    // delimiter box, not only choosing Delimited itself.
    auto radio = [&](const char *name, const QString &caption) {
        auto *rb = new QRadioButton(caption, this);
        rb->setObjectName(QLatin1String(name));
        connect(rb, &QRadioButton::clicked, this, [this] { rbCSVClick(); });
        return rb;
    };
    rbCSV = radio("rbCSV", QStringLiteral("Delimited"));
    rbTEXT = radio("rbTEXT", QStringLiteral("Fixed length"));
    rbXLS = radio("rbXLS", QStringLiteral("Excel"));
    rbRTF = radio("rbRTF", QStringLiteral("Word"));
    rbHTML = radio("rbHTML", QStringLiteral("Html"));
    rbXML = radio("rbXML", QStringLiteral("XML"));
    eDelimiter = new QLineEdit(QStringLiteral(";"), this);
    eDelimiter->setObjectName(QStringLiteral("eDelimiter"));
    // The box holds at most one character but can still be emptied; its text, empty or not, goes
    // to CreateExportWriter as it stands.
    eDelimiter->setMaxLength(1);
    eDelimiter->setFixedWidth(30);
    grid->addWidget(rbCSV, 0, 0);
    grid->addWidget(eDelimiter, 0, 1);
    int row = 1;
    // The five other formats fill column 0 of rows 1 to 5, below the delimited row and its
    // delimiter box.
    for (QRadioButton *rb : {rbTEXT, rbXLS, rbRTF, rbHTML, rbXML}) grid->addWidget(rb, row++, 0);
    // setChecked does not emit clicked, so the box's enabled state comes from the call to
    // rbCSVClick at the end of the constructor.
    rbCSV->setChecked(true);
    cbOpen = new QCheckBox(QStringLiteral("Open file after export"), this);
    cbOpen->setObjectName(QStringLiteral("cbOpen"));
    layout->addWidget(cbOpen);
    auto *buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    // btnOkClick runs inside guarded; accept is reached only when it returns normally, so an error
    // raised during the export leaves the dialog open. Cancel only rejects.
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    rbCSVClick();
}

TExportFormat TExportForm::Format() const
{
    // The first checked button wins; XML is what is left when none of the first five is checked.
    if (rbCSV->isChecked()) return efCSV;
    if (rbTEXT->isChecked()) return efText;
    if (rbXLS->isChecked()) return efXLS;
    if (rbRTF->isChecked()) return efRTF;
    if (rbHTML->isChecked()) return efHTML;
    return efXML;
}

void TExportForm::rbCSVClick() { eDelimiter->setEnabled(rbCSV->isChecked()); }

void TExportForm::btnOkClick()
{
    const TExportFormat format = Format();
    const TExportFormatInfo info = ExportFormatInfo(format);
    const QString fileName = AskSaveFileName(this, QStringLiteral("Save As"), info.Filter, info.Extension);
    // An empty name ends here without accept, so the dialog stays open with its choices and no
    // file is touched.
    if (fileName.isEmpty()) return;
    // The grid is checked only after a name was chosen; with no grid or no open data set the
    // exception leaves through guarded and nothing is written.
    if (!Grid || !Grid->HasOpenDataSet()) throw Exception(QStringLiteral("The grid shows no rows to export."));
    {
        // The cursor guard and the writer live only for this block, so both are gone before the
        // file is opened or the dialog is accepted.
        CursorGuard cursor;
        std::unique_ptr<TExportWriter> writer = CreateExportWriter(format, eDelimiter->text());
        StatusSink &status = UiServices::status();
        // The status bar counts the rows while a large grid is written.
        auto progress = [&status](qint64 rows) {
            status.setStatusText(0, QStringLiteral(" Export... (%1 rows)").arg(rows));
            // Events other than user input are processed, so the status text repaints during a
            // long export while clicks and keys wait their turn.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        // The status goes back to Ready whether the export finishes or throws; the rethrow hands
        // the error to guarded.
        try {
            ExportToFile(*Grid->DataSet(), ExportColumnsOf(*Grid), *writer, fileName, progress);
        } catch (...) {
            status.setStatusText(0, QStringLiteral(" Ready"));
            throw;
        }
        status.setStatusText(0, QStringLiteral(" Ready"));
    }
    // The file is opened only after a successful export; accept then closes the dialog.
    if (cbOpen->isChecked()) UiServices::openWithShell(QUrl::fromLocalFile(fileName));
    accept();
}

void ShowExportDialog(TDBGridEh *grid)
{
    // The dialog is parented to the grid's window, or has no parent when there is no grid; Grid is
    // set before exec because btnOkClick reads it.
    TExportForm form(grid ? grid->window() : nullptr);
    form.Grid = grid;
    form.exec();
}
