#pragma once
// The kinds of connection of the walkthroughs in the real main window: the
// database of each kind made under a data folder (a scratch database on the
// server for the server kinds), and how the define-connection dialog's
// settings frame is filled in for it.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

#include "ConnectionABS.h"
#include "ConnectionADO.h"
#include "ConnectionBDE.h"
#include "ConnectionMDBXLS.h"
#include "ConnectionTXT.h"
#include "ConnectionUniInterbase.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "ConnectionXML2.h"
#include "OdbcTestDrivers.h"
#include "OfficeFixtures.h"
#include "TestSupport.h"
#include "UniFrames.h"
#include "WindowSteps.h"
#include "grid/DBGridEh.h"
#include "sql/FParameters.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

namespace kindfixture {

using namespace testsupport;
using namespace windowsteps;

enum Kind { SQLite, PostgreSQL, MariaDB, Firebird, Odbc, AdoWorkbook, Excel, Absolute, Bde, Text, Xml };

inline const QStringList peopleRows{"CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(20))",
                             "INSERT INTO people VALUES (1, 'Ann')", "INSERT INTO people VALUES (2, 'Bob')",
                             "INSERT INTO people VALUES (3, 'Cid')"};

template <class Frame>
Frame *frameIn(QWidget *dialog)
{
    return dialog->findChild<Frame *>();
}

// The server kinds' frame: where the server is, who logs in, the password
// saved so that opening asks nothing.
template <class Frame>
bool fillServer(QWidget *dialog, const ServerSettings &s)
{
    auto *f = frameIn<Frame>(dialog);
    if (!f) return false;
    f->eHost->setText(s.host);
    f->ePort->setText(QString::number(s.port));
    QTest::keyClicks(f->eUserName, s.user);
    QTest::keyClicks(f->ePassword, s.password);
    f->cbSavePassword->setChecked(true);
    f->eDatabase->setEditText(s.database);
    return true;
}

// The server database of a row, dropped when the row ends.
struct ScratchDatabase {
    Server server;
    std::optional<ServerSettings> settings;
    ~ScratchDatabase()
    {
        if (settings) dropScratchDatabase(server, *settings);
    }
};

// Types the value into the parameters dialog's first row once it shows,
// and presses OK.
inline void answerParameter(const QString &value, bool *asked)
{
    QTimer::singleShot(0, [value, asked] {
        auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
        if (!form) return;
        *asked = form->RowCount() == 1;
        form->Edit1->setText(value);
        form->btnOk->click();
    });
}

// Makes the database of a kind under the folder data (a scratch database
// on the server for the server kinds) and answers how the kind's settings
// frame is filled in for it. A fixture that cannot be made ends the test.
inline std::function<bool(QWidget *)> prepareKind(Kind kind, const QString &data, ScopedUiRecorders &ui,
                                           ScratchDatabase &scratch, const QStringList &rows)
{
    const QString database = data + QStringLiteral("/people.db");
    switch (kind) {
    case SQLite:
        sqliteRows(database, rows);
        return [database](QWidget *d) {
            auto *f = frameIn<TConnectionSQLiteFrame>(d);
            if (f) QTest::keyClicks(f->eDatabaseName, database);
            return f != nullptr;
        };
    case Absolute:
        sqliteRows(database, rows);
        return [database](QWidget *d) {
            auto *f = frameIn<TConnectionABSFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabaseName, database);
            f->cbSavePassword->setChecked(true);
            return true;
        };
    case Odbc:
        sqliteRows(database, rows);
        return [database](QWidget *d) {
            auto *f = frameIn<TConnectionADOFrame>(d);
            if (f)
                f->eConnectionString->setText(QStringLiteral("DRIVER={SQLite3 test};Database=") + database +
                                              QStringLiteral(";Persist Security Info=True"));
            return f != nullptr;
        };
    case PostgreSQL:
    case MariaDB: {
        scratch.settings = createScratchDatabase(scratch.server, QStringLiteral("walk"));
        execOnServer(scratch.server, *scratch.settings, rows);
        const ServerSettings s = *scratch.settings;
        if (kind == PostgreSQL) return [s](QWidget *d) { return fillServer<TConnectionPostgreFrame>(d, s); };
        return [s](QWidget *d) { return fillServer<TConnectionMySQLFrame>(d, s); };
    }
    case Firebird: {
        const QString file = data + QStringLiteral("/people.fdb");
        createFirebirdDatabase(file);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("walkfb"));
            db.setDatabaseName(file);
            db.setUserName(QStringLiteral("SYSDBA"));
            if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            for (const QString &statement : rows)
                if (!q.exec(statement)) qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("walkfb"));
        return [file](QWidget *d) {
            auto *f = frameIn<TConnectionInterbaseFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabase, file);
            QTest::keyClicks(f->eUserName, QStringLiteral("SYSDBA"));
            f->cbSavePassword->setChecked(true);
            return true;
        };
    }
    case Excel: {
        const QString file = data + QStringLiteral("/people.xlsx");
        if (!officefixtures::writeXlsx(file, 3)) qFatal("cannot write %s", qPrintable(file));
        return [file](QWidget *d) {
            auto *f = frameIn<TConnectionMDBXLSFrame>(d);
            if (f) QTest::keyClicks(f->eFileName, file);
            return f != nullptr;
        };
    }
    case AdoWorkbook: {
        const QString file = data + QStringLiteral("/people.xlsx");
        if (!officefixtures::writeXlsx(file, 3)) qFatal("cannot write %s", qPrintable(file));
        return [file](QWidget *d) {
            auto *f = frameIn<TConnectionADOFrame>(d);
            if (f)
                f->eConnectionString->setText(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + file +
                                              QStringLiteral(";Extended Properties=\"Excel 12.0;HDR=Yes\";"
                                                             "Persist Security Info=true"));
            return f != nullptr;
        };
    }
    case Bde:
        writeTestFile(data + QStringLiteral("/people.txt"), "id,name\n1,Ann\n2,Bob\n3,Cid\n");
        return [data](QWidget *d) {
            auto *f = frameIn<TConnectionBDEFrame>(d);
            if (f) QTest::keyClicks(f->eDatabaseName, data);
            return f != nullptr;
        };
    case Text:
        ui.files.answers.enqueue(writePeopleCsv(data));
        return [data](QWidget *d) {
            auto *f = frameIn<TConnectionTXTFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabase, data);
            bool described = false;
            whenModal<TTxtImportWizardForm>(described, describePeople);
            QTest::mouseClick(f->btnAdd, Qt::LeftButton);
            return described && f->eTables->count() == 1;
        };
    case Xml:
        ui.files.answers.enqueue(writeOrdersXml(data));
        return [data](QWidget *d) {
            auto *f = frameIn<TConnectionXMLFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabase, data + QLatin1Char('/'));
            bool described = false;
            whenModal<TXmlImportWizardForm>(described, describeOrders);
            QTest::mouseClick(f->btnAdd, Qt::LeftButton);
            return described && f->eTables->count() == 1;
        };
    }
    return {};
}

// A private data folder, the UI recorders and the database of a kind with
// the way its settings are filled in. Declared before the window, so that
// the window has let go of a server database when it is dropped.
struct KindFixture {
    TempConfigHome home;
    ScopedUiRecorders ui;
    ScratchDatabase scratch;
    std::function<bool(QWidget *)> fill;

    // rows: the statements that make the tables of an SQL kind.
    explicit KindFixture(Kind kind, const QStringList &rows = peopleRows)
        : scratch{kind == MariaDB ? Server::MariaDB : Server::PostgreSQL, std::nullopt}
    {
        const QString data = home.path() + QStringLiteral("/data");
        if (!QDir().mkpath(data)) qFatal("cannot make %s", qPrintable(data));
        fill = prepareKind(kind, data, ui, scratch, rows);
    }
};

template <class Tab>
Tab *currentTab(TMainForm &w)
{
    return qobject_cast<Tab *>(w.Controller()->CurrentTab());
}

inline QString memoOf(TDatasetTab *tab) { return tab->DatasetFrame()->Memo1->toPlainText(); }

} // namespace kindfixture
