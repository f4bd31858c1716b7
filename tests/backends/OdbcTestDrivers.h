#pragma once
// unixODBC reads its list of drivers once per process, from the folder
// ODBCSYSINI names. A test process that depends on which drivers are
// registered writes its own odbcinst.ini before its first ODBC call.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

inline bool useOdbcDrivers(const QTemporaryDir &dir, const QByteArray &odbcinst)
{
    QFile ini(dir.filePath(QStringLiteral("odbcinst.ini")));
    if (!dir.isValid() || !ini.open(QIODevice::WriteOnly) || ini.write(odbcinst) != odbcinst.size()) return false;
    ini.close();
    qputenv("ODBCSYSINI", dir.path().toLocal8Bit());
    return true;
}
