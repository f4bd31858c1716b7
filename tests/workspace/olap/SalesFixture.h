/*
 * Builds a throwaway SQLite sales table for the OLAP tests and hands out opened dataset queries
 * over it. The constructor registers a named Qt SQL connection to a file inside its own temporary
 * folder, creates the table, and fills it with a recursive CTE so the rows are the same on every
 * run. exec and query both go through that connection name. The destructor must run while no query
 * from query() still uses the connection, since it closes and removes it.
 */
#pragma once
// A sales table in an SQLite file for the OLAP tests: region and product
// texts, a sale date, a quantity and an amount, with nulls in every column,
// rows spread over three years.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "dataset/SqlDataSet.h"

class SalesFile {
public:
    explicit SalesFile(int rows = 3000, const QString &name = QStringLiteral("olap-sales"))
        : name(name), path(dir.filePath(QStringLiteral("sales.sqlite")))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
        exec("CREATE TABLE sales (region TEXT, product TEXT, sold DATE, qty INTEGER, amount REAL)");
        // With rows of zero or less the table stays empty. Otherwise row i is null in a column
        // when i is a multiple of that column's divisor, so row 0 is null in every column. Region
        // cycles each row, product changes every four rows, and dates step by seven days inside
        // 1095 days from 2021-01-01, which is three years. For example, i=1 gives region "south",
        // product "Apples", sold 2021-01-08, qty 17 and amount 13.25. qty lies in -20..80 and
        // amount in 0..249.75.
        if (rows > 0)
        exec(QStringLiteral(
                 "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i + 1 < %1) "
                 "INSERT INTO sales SELECT "
                 "CASE WHEN i % 17 = 0 THEN NULL ELSE json_extract('[\"North\",\"south\",\"East\",\"West\"]', '$[' || (i % 4) || ']') END, "
                 "CASE WHEN i % 23 = 0 THEN NULL ELSE json_extract('[\"Apples\",\"Pears\",\"Plums\"]', '$[' || ((i / 4) % 3) || ']') END, "
                 "CASE WHEN i % 29 = 0 THEN NULL ELSE date('2021-01-01', '+' || ((i * 7) % 1095) || ' days') END, "
                 "CASE WHEN i % 11 = 0 THEN NULL ELSE (i * 37) % 101 - 20 END, "
                 "CASE WHEN i % 13 = 0 THEN NULL ELSE ((i * 53) % 1000) / 4.0 END FROM c")
                 .arg(rows));
    }
    ~SalesFile()
    {
        // The datasets are told about the closing before the Qt connection is closed and its name
        // released.
        TSqlDataSet::ConnectionClosing(name);
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    // Returns an already opened query on this file's connection. forwardOnly makes it
    // unidirectional, so cube builds can be tested on a cursor that cannot move back.
    std::unique_ptr<TSqlQuery> query(const QString &sql = QStringLiteral("SELECT * FROM sales"), bool forwardOnly = false)
    {
        auto q = std::make_unique<TSqlQuery>();
        q->SetConnectionName(name);
        q->SetUniDirectional(forwardOnly);
        q->SetSQL(sql);
        q->Open();
        return q;
    }

    // Must stay declared before path, because the constructor's initializer computes path from dir
    // and members are built in declaration order.
    QTemporaryDir dir;
    QString name;
    QString path;
};
