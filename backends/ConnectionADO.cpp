#include "ConnectionADO.h"

#include <QLineEdit>
#include <QPushButton>

#include "FDataLink.h"
#include "UniFrames.h"

TConnectionADOFrame::TConnectionADOFrame(TConnectionADO *connection, QWidget *parent)
    : QWidget(parent), FConnection(connection)
{
    setObjectName(QStringLiteral("TConnectionADOFrame"));
    TUniFrameBuilder b(this, QStringLiteral("Connection String"));
    eConnectionString = b.addEdit(QString(), QStringLiteral("eConnectionString"));
    btnDefine = new QPushButton(QStringLiteral("De&fine"), this);
    btnDefine->setObjectName(QStringLiteral("btnDefine"));
    b.addWidget(btnDefine);
    b.finish();
    connect(btnDefine, &QPushButton::clicked, this, &TConnectionADOFrame::btnDefineClick);
}

void TConnectionADOFrame::btnDefineClick()
{
    QString s = eConnectionString->text();
    if (!PromptDataSource(window(), s)) return;
    if (s != eConnectionString->text()) eConnectionString->setText(s);
}

TConnectionADO::TConnectionADO(QObject *parent) : TCustomConnectionADO(parent) {}

void TConnectionADO::SetValues(QWidget *frame)
{
    FConnectionString = FrameOf<TConnectionADOFrame>(frame)->eConnectionString->text();
}

void TConnectionADO::GetValues(QWidget *frame)
{
    FrameOf<TConnectionADOFrame>(frame)->eConnectionString->setText(FConnectionString);
}

QWidget *TConnectionADO::CreateEditFrame() { return new TConnectionADOFrame(this); }
