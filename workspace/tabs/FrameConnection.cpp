/*
 * Shows a file's connection information as read-only, non-wrapping monospaced text and previews it
 * for printing. Load runs Execute after the base load, and Print passes the editor's lines to a
 * preview titled with the file name plus " parameters".
 */
#include "tabs/FrameConnection.h"
#include "tabs/TabPrinting.h"
#include "VandrelDbExplorerClasses.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TConnectionFrame::TConnectionFrame(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    eInfo = new QPlainTextEdit(this);
    eInfo->setObjectName(QStringLiteral("eInfo"));
    eInfo->setReadOnly(true);
    eInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    eInfo->setFont(mono);
    layout->addWidget(eInfo);
}

void TConnectionTab::Execute(bool Loading)
{
    QPlainTextEdit *memo = ConnectionFrame()->eInfo;
    // The editor is cleared first, so a tab without a file or connection shows nothing rather than
    // older text.
    memo->clear();
    TVandrelExplorerFile *file = GetFile();
    if (!file || !file->Connection()) return;
    QStringList lines;
    file->Connection()->GetInfo(lines);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TConnectionTab::Load()
{
    TVandrelDbExplorerTab::Load();
    Execute(false);
}

void TConnectionTab::Print()
{
    const QString text = ConnectionFrame()->eInfo->toPlainText();
    // Empty text gives an empty list, since splitting it would give one blank line.
    PreviewTabLines(*this, (GetFile() ? GetFile()->FileName() : QString()) + QStringLiteral(" parameters"),
                    text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}
