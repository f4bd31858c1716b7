#pragma once
// Paradox and dBASE tables made and read back by other programs than ours,
// for the tests of the BDE kind: pxlib (the pxtool program built with the
// tests), shapelib's dbfcreate, dbfadd and dbfdump, and Python's dbf module.

#include <QDir>
#include <QHash>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include "dataset/DataSet.h"

namespace bdefixtures {

// Runs a program; its standard output, or a failed check naming it.
inline QByteArray run(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // pxtool is built with the sanitizers; pxlib's own leaks are not ours.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok) *ok = done;
    if (!done) qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')), p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// people.db by pxlib: id (long), name (alpha 20), qty (short), amount
// (number), born (date), with the rows (1, "Bär" in code page 1252, 3,
// 10.25, 1990-05-17), (2, Ann, -5, -2.5, null), (3, Cy, null, null, null);
// keyed: file type 0 with id as its primary key.
inline bool pxCreate(const QString &path, bool keyed, int codepage = 1252)
{
    bool ok = false;
    run(QStringLiteral(VDX_PXTOOL), {QStringLiteral("create"), path, keyed ? "1" : "0", QString::number(codepage)}, &ok);
    return ok;
}

// kinds.db by pxlib: a field of every type it writes (alpha, date, short,
// long, money, number, logical, time, timestamp, autoincrement, BCD of 2
// decimals, bytes), with the rows as pxtool dump prints them. The
// timestamps fall in the hours clock changes skip (2021-03-28 02:30 in
// Berlin, 2018-11-04 00:30 at midnight in Sao Paulo) and repeat.
inline const QString kindsFields = QStringLiteral("id:+,stamp:@,t:T,ok:L,price:$,amount:#2,raw:Y4,n:A10,qty:S,big:I,x:N,born:D");
inline const QStringList kindsRows{
    "1|2021-03-28 02:30:00|02:30:00.250|true|12.5|12.34|0102ff00|Ann|-5|100000|2.5|1990-05-17",
    "2|2018-11-04 00:30:00|23:59:59.999|false|-3.25|-0.50|-|Bo|-|-|-|-",
    "3|2021-10-31 02:30:00|-|-|-|123456789012.25|-|-|-|-|-|-",
    "4|-|-|-|-|0.00|-|-|-|-|-|-",
};
// Where each field of kinds.db starts in its records of 74 bytes.
inline const QHash<QString, QPair<int, int>> kindsAt{
    {"id", {0, 4}},     {"stamp", {4, 8}}, {"t", {12, 4}},  {"ok", {16, 1}},  {"price", {17, 8}}, {"amount", {25, 17}},
    {"raw", {42, 4}},   {"n", {46, 10}},   {"qty", {56, 2}}, {"big", {58, 4}}, {"x", {62, 8}},     {"born", {70, 4}},
};
inline constexpr int kindsRecordSize = 74;

// A table by pxtool table (see there): fields as "name:type,...", each row
// as pxtool dump prints it.
inline bool pxTable(const QString &path, const QString &fields, const QStringList &rows)
{
    QStringList arguments{QStringLiteral("table"), path, fields};
    arguments << rows;
    bool ok = false;
    run(QStringLiteral(VDX_PXTOOL), arguments, &ok);
    return ok;
}

// Rows added to a table by pxlib, each as pxtool dump prints it.
inline bool pxAppend(const QString &path, const QStringList &rows)
{
    bool ok = false;
    run(QStringLiteral(VDX_PXTOOL), QStringList{QStringLiteral("append"), path} + rows, &ok);
    return ok;
}

// The table as pxlib reads it: "type=T keys=K codepage=C records=N", then
// one line per record (text in the file's own bytes).
inline QList<QByteArray> pxDump(const QString &path)
{
    return run(QStringLiteral(VDX_PXTOOL), {QStringLiteral("dump"), path}).split('\n');
}

// A dBASE table by shapelib's tools: fields given as dbfcreate takes them
// ("-s name 20", "-n qty 5 0"), then one dbfadd per row.
inline bool shapelibCreate(const QString &path, const QStringList &fields, const QList<QStringList> &rows)
{
    bool ok = false;
    run(QStringLiteral("dbfcreate"), QStringList{path} + fields, &ok);
    for (const QStringList &row : rows) {
        if (!ok) return false;
        run(QStringLiteral("dbfadd"), QStringList{path} + row, &ok);
    }
    return ok;
}

// The table as dbfdump prints it, one line per record, trailing blanks cut.
inline QList<QByteArray> shapelibDump(const QString &path)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : run(QStringLiteral("dbfdump"), {path}).split('\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines;
}

// Runs a Python script with the dbf module; its output.
inline QByteArray python(const QString &script, bool *ok = nullptr)
{
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, ok);
}

// people.dbf by Python's dbf module in code page 1252: NAME C(20), QTY
// N(5,0), AMT N(12,2), BORN D, with the rows (Bär, 3, 2.5, 1990-05-17),
// (Ann, 12345, -7.25, null), (Cy, null, null, null).
inline bool pythonCreate(const QString &path)
{
    bool ok = false;
    python(QStringLiteral("import dbf\n"
                          "t = dbf.Table(%1, 'name C(20); qty N(5,0); amt N(12,2); born D', dbf_type='db3', "
                          "codepage='cp1252')\n"
                          "t.open(dbf.READ_WRITE)\n"
                          "t.append(('B\\u00e4r', 3, 2.5, dbf.Date(1990, 5, 17)))\n"
                          "t.append(('Ann', 12345, -7.25, None))\n"
                          "t.append(('Cy', None, None, None))\n"
                          "t.close()\n")
               .arg(QLatin1Char('\'') + path + QLatin1Char('\'')),
           &ok);
    return ok;
}

// The rows as Python's dbf module reads them: "name|qty|amt|born", text as
// UTF-8, deleted records left out.
inline QList<QByteArray> pythonDump(const QString &path)
{
    const QByteArray out = python(QStringLiteral("import dbf, sys\n"
                                                 "t = dbf.Table(%1)\n"
                                                 "t.open()\n"
                                                 "for r in t:\n"
                                                 "    if dbf.is_deleted(r): continue\n"
                                                 "    sys.stdout.buffer.write(('|'.join(str(v).strip() for v in r) + "
                                                 "'\\n').encode('utf-8'))\n"
                                                 "t.close()\n")
                                      .arg(QLatin1Char('\'') + path + QLatin1Char('\'')));
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Through an open table's dataset: appends a row with field set to value
// (action 0), deletes the second row (1), or sets field of the second row
// to value (2).
inline void changeSecondRow(TDataSet *t, int action, const QString &field, const QVariant &value)
{
    t->First();
    t->Next();
    if (action == 1) {
        t->Delete();
        return;
    }
    if (action == 0) t->Append();
    else t->Edit();
    t->FieldByName(field)->SetValue(value);
    t->Post();
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The offsets at which two byte strings differ (all of the longer one's
// tail counts).
inline QList<qint64> differences(const QByteArray &a, const QByteArray &b)
{
    QList<qint64> at;
    for (qint64 i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) at << i;
    return at;
}

} // namespace bdefixtures
