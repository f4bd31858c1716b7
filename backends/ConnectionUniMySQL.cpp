#include "ConnectionUniMySQL.h"

TConnectionMySQLFrame::TConnectionMySQLFrame(TConnectionMySQL *connection, QWidget *parent)
    : TUniServerFrame(connection, QStringLiteral("TConnectionMySQLFrame"), 3306, parent), FConnection(connection)
{
    m_rows.finish();
}

TConnectionMySQL::TConnectionMySQL(QObject *parent) : TConnectionUniServer(3306, parent) {}

void TConnectionMySQL::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TConnectionMySQL *>(source);
    if (!s) return TConnectionUni::Assign(source);
    AssignServer(s);
    AssignLogin(s);
}

void TConnectionMySQL::SetValues(QWidget *frame) { TakeServer(FrameOf<TConnectionMySQLFrame>(frame)); }

void TConnectionMySQL::GetValues(QWidget *frame) { ShowServer(FrameOf<TConnectionMySQLFrame>(frame)); }

QWidget *TConnectionMySQL::CreateEditFrame() { return new TConnectionMySQLFrame(this); }
