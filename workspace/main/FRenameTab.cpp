/*
 * Builds the "Rename tab" dialog: a labelled line edit above a right-aligned OK and Cancel pair,
 * with OK accepting and Cancel rejecting the dialog; the typed name stays in the public eName
 * field.
 */
#include "main/FRenameTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRenameTabForm::TRenameTabForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RenameTabForm"));
    setWindowTitle(QStringLiteral("Rename tab"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("New name:"), this);
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMinimumWidth(260);
    label->setBuddy(eName);
    layout->addWidget(label);
    layout->addWidget(eName);
    auto *buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge of the row.
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    // As the default button, OK is pressed by Enter in the edit, which accepts the dialog.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Every widget has the dialog as parent, so the dialog frees them and no deletes are needed.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}
