// Connection file object, tab base and tab collections, the data folder and
// the round trip of every registered class.
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "StreamRoundTrip.h"
#include "TestConnection.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "qvDfmUtils.h"

// Stand-ins with the class names that connection files of the real kinds use.
class TConnectionSQLite : public TTestConnection {
    Q_OBJECT
    Q_CLASSINFO("ConnectionName", "SQLite")
public:
    // Q_INVOKABLE lets the meta-object call this constructor. The class only adds a distinct class
    // name and a ConnectionName, so a file that names TConnectionSQLite reads back with the test
    // connection's own properties.
    Q_INVOKABLE explicit TConnectionSQLite(QObject *parent = nullptr) : TTestConnection(parent) {}
};

// A tab with two collection properties, Columns and EditItems, which the writer streams as
// "Columns = < item ... end>". An empty collection still comes out as "<>". It also counts how
// often its frame is built.
class TTableTab : public TVandrelDbExplorerTab {
    Q_OBJECT
    Q_PROPERTY(TTabColumns *Columns READ Columns)
    Q_PROPERTY(TEditItems *EditItems READ EditItems)
public:
    // Both collections take the tab as parent, so they go when the tab goes. addTab passes the
    // file as owner, which makes the tab one of the file's Components().
    Q_INVOKABLE explicit TTableTab(TComponent *owner = nullptr)
        : TVandrelDbExplorerTab(owner), columns(new TTabColumns(this)), editItems(new TEditItems(this))
    {
    }
    TTabColumns *Columns() const { return columns; }
    TEditItems *EditItems() const { return editItems; }
    // Counts each call so the tests can check that a frame is built only on the first Frame()
    // call, and never while loading or reading.
    QWidget *CreateFrame() override
    {
        ++framesCreated;
        return new QWidget;
    }
    // These fields are public so the tests can reach the collections and the counter without going
    // through the properties.
    TTabColumns *columns;
    TEditItems *editItems;
    int framesCreated = 0;
};

// A second tab kind, whose History collection holds items that each carry an SQL string list.
class TQueryTab : public TVandrelDbExplorerTab {
    Q_OBJECT
    Q_PROPERTY(TTabHistory *History READ History)
public:
    // The history is parented to the tab, the same way TTableTab parents its collections.
    Q_INVOKABLE explicit TQueryTab(TComponent *owner = nullptr)
        : TVandrelDbExplorerTab(owner), history(new TTabHistory(this))
    {
    }
    TTabHistory *History() const { return history; }
    QWidget *CreateFrame() override { return new QWidget; }
    TTabHistory *history;
};

// Streams the component through ComponentToStrings and returns the text lines, so a test can
// compare them with a plain QStringList.
static QStringList written(TComponent *c)
{
    TStringList lines;
    ComponentToStrings(c, &lines);
    return lines.Lines();
}

// Returns a pointer to one function-static list. Each call replaces the text from the previous
// call, so a pointer stays usable only until linesOf is called again.
static TStringList *linesOf(const QString &text)
{
    static TStringList list;
    list.SetText(text);
    return &list;
}

// Tab defaults to TTableTab. Creation happens with Loading set, so only a description is set and
// no frame is ever built for tabs that are just written.
template <class Tab = TTableTab>
Tab *addTab(TVandrelExplorerFile *file, const QString &description)
{
    auto *tab = new Tab(file);
    tab->SetLoading(true); // no frame for tabs that are only written
    tab->SetDescription(description);
    tab->SetLoading(false);
    // Ownership alone is not enough. The writer follows the order of Tabs()
    // (tabsAreWrittenInListOrderWithTheirSettings reorders that list and the output follows it),
    // so each tab is also listed there under its description.
    file->Tabs()->AddObject(description, tab);
    return tab;
}

class TestExplorerClasses : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so the class names in the texts resolve on reading.
    void initTestCase()
    {
        // The two connections are registered as connections, while the two tabs get RegisterClass
        // only. That split is what lets reading refuse a tab name as ConnectionType and a
        // connection as a child object.
        RegisterConnection<TTestConnection>();
        RegisterConnection<TConnectionSQLite>();
        RegisterClass<TTableTab>();
        RegisterClass<TQueryTab>();
    }

    // The expected text pins down several rules at once. Lines end in CRLF and each nesting level
    // indents two more spaces. The long description line is cut into pieces joined with "' +".
    // Connection.SavePassword is written even though it was never set, and an empty collection is
    // written as "<>".
    void writesTheDocumentedLayoutByteForByte()
    {
        // Points the configuration home at a temporary folder, so that DataFolder and the written
        // file land inside it.
        testsupport::TempConfigHome home;
        TVandrelExplorerFile file;
        // Setting the type creates the connection object whose Connection.* lines follow the
        // ConnectionType line.
        file.SetConnectionType("TConnectionSQLite");
        file.Description()->SetLines(
            {"Orders and invoices", "This database holds the orders of the web shop and the invoices written from them."});
        TTableTab *tab = addTab(&file, "Orders");
        TTabColumn *c = tab->columns->Add();
        c->SetFieldName("ID");
        c->SetWidth(64);
        c = tab->columns->Add();
        c->SetFieldName("Customer");
        c->SetWidth(120);

        // Creates the data folder before the write, since WriteConnectionFile is given a path
        // inside it.
        ForceDataFolder();
        const QString path = ConnectionFilePath("Shop");
        WriteConnectionFile(&file, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("object TVandrelExplorerFile\r\n"
                                         "  ConnectionType = 'TConnectionSQLite'\r\n"
                                         "  Connection.SavePassword = False\r\n"
                                         "  Description.Strings = (\r\n"
                                         "    'Orders and invoices'\r\n"
                                         "    \r\n"
                                         "      'This database holds the orders of the web shop and the invoices ' +\r\n"
                                         "      'written from them.')\r\n"
                                         "  ActiveTab = 0\r\n"
                                         "  object TTableTab\r\n"
                                         "    Description = 'Orders'\r\n"
                                         "    Columns = <\r\n"
                                         "      item\r\n"
                                         "        FieldName = 'ID'\r\n"
                                         "        Width = 64\r\n"
                                         "      end\r\n"
                                         "      item\r\n"
                                         "        FieldName = 'Customer'\r\n"
                                         "        Width = 120\r\n"
                                         "      end>\r\n"
                                         "    EditItems = <>\r\n"
                                         "  end\r\n"
                                         "end\r\n"));
        // Qt's ReadUser and WriteUser flags describe the current user and so vary from one run to
        // another. With them masked out, only read and write for the owner may remain, meaning no
        // group or other access to the saved file.
        QCOMPARE(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The stored file was written by an earlier writer that built the text as
    // lines: the bytes must not change, neither for objects made in memory nor
    // for a file read and written back (its lists are then held as UTF-8).
    void writesTheBytesOfTheStoredFile()
    {
        testsupport::TempConfigHome home;
        // The fixture holds the exact bytes every write below must reproduce.
        QFile stored(testsupport::fixturePath("connection/varied.vdxc"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray expected = stored.readAll();
        ForceDataFolder();
        const QString path = ConnectionFilePath("Varied");

        TVandrelExplorerFile file;
        file.SetConnectionType("TTestConnection");
        auto *conn = qobject_cast<TTestConnection *>(file.Connection());
        conn->SetSavePassword(true);
        // Units outside ASCII, one of them a surrogate without its pair.
        conn->SetDatabase(QString::fromUtf8("/data/Zürich's \"shop\"\t😀.db") + QChar(0xD800) + QChar(0xFFFF));
        // Strings of 64 and 65 characters, one of them with a quote after the 63rd character, sit
        // on the stored file's line-splitting and quote-doubling paths. The later strings add
        // non-ASCII text, control characters, 70 line feeds and a text that already holds two
        // quotes.
        const QString sixtyFour(64, 'x');
        file.Description()->SetLines({
            "", sixtyFour, sixtyFour + "y", QString(63, 'a') + "'" + "b",
            QString::fromUtf8("Grüße, 日本語 and ") + QString(60, 'z') + QString::fromUtf8("ü"),
            QString(QChar(0)) + QChar(1) + QChar(31) + QChar(127) + QChar(128) + QChar(255) + QChar(0xFFFD),
            QString(70, QChar(10)), "it''s"});
        // ActiveTab is set before any tab exists; it is written exactly as given.
        file.SetActiveTab(1);
        auto *query = addTab<TQueryTab>(&file, QString::fromUtf8("Requête"));
        query->SetLocked(true);
        query->history->Add()->SQL()->SetLines(
            {"select * from \"Orders\" where name = 'O''Brien'", "",
             "  and note like '%" + QString(90, 'n') + "%' -- " + QString::fromUtf8("€100")});
        // An item with no SQL still takes the place between its neighbours. It is written as a
        // bare "item"/"end" pair, as in the expected text of
        // tabsAreWrittenInListOrderWithTheirSettings.
        query->history->Add();
        query->history->Add()->SQL()->SetLines({"select 1"});
        TTableTab *table = addTab(&file, "Orders");
        table->SetSaveHistory(false);
        TTabColumn *column = table->columns->Add();
        column->SetFieldName(QString::fromUtf8("Straße"));
        // A negative width, a nameless second column and an XML edit item, together with the tab
        // that has an empty description, are all part of the stored layout.
        column->SetWidth(-1);
        table->columns->Add()->SetWidth(120);
        table->editItems->Add()->SetEditType(etXml);
        addTab<TQueryTab>(&file, "");

        // Finds the first differing byte index so that a failure names its position and shows 60
        // bytes from there. For example, files that part at byte 120 report "differs from byte
        // 120" with the text starting there. The loop stops at the shorter length, so it never
        // reads past either array.
        const auto sameBytes = [&](const char *what) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray actual = f.readAll();
            qsizetype at = 0;
            while (at < qMin(actual.size(), expected.size()) && actual[at] == expected[at]) ++at;
            QVERIFY2(actual == expected, qPrintable(QString("%1: differs from byte %2 on: %3")
                                                        .arg(what).arg(at).arg(QString::fromLatin1(actual.mid(at, 60)))));
        };
        WriteConnectionFile(&file, path);
        sameBytes("made in memory");

        // The text from ComponentToStrings, encoded as UTF-8, must equal the file bytes. This
        // shows the file is exactly that text in UTF-8.
        TStringList lines;
        ComponentToStrings(&file, &lines);
        QCOMPARE(lines.Text().toUtf8(), expected);

        TVandrelExplorerFile back;
        LoadComponentFromFile(&back, path, false);
        // Reading only makes owned components and leaves Tabs() empty (as
        // readingCreatesOnlyConnectionsAndTabsOfRegisteredClasses checks). Because the writer
        // follows Tabs(), the tabs are listed again in component order before writing back;
        // otherwise the tabs would be missing from the output.
        for (TComponent *c : back.Components())
            if (auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c)) back.Tabs()->AddObject(tab->Description(), tab);
        WriteConnectionFile(&back, path);
        sameBytes("read and written back");
    }

    void writesTheFileObjectsProperties()
    {
        testsupport::TempConfigHome home;
        TVandrelExplorerFile file;
        // With no connection set, the file writes neither ConnectionType nor any Connection.*
        // line; only ActiveTab is left.
        QCOMPARE(written(&file), QStringList({"object TVandrelExplorerFile", "  ActiveTab = 0", "end"}));

        file.SetConnectionType("TTestConnection");
        auto *conn = qobject_cast<TTestConnection *>(file.Connection());
        // The Coded setting comes out first among the Connection.* lines, ahead of SavePassword
        // and Database.
        conn->SetCoded(true);
        conn->SetDatabase("/data/shop.db");
        conn->SetSavePassword(true);
        conn->SetPlainPassword("s3cret");
        file.SetActiveTab(2);
        const QStringList lines = written(&file);
        QCOMPARE(lines.mid(0, 6), QStringList({"object TVandrelExplorerFile", "  ConnectionType = 'TTestConnection'",
                                               "  Connection.Coded = True", "  Connection.SavePassword = True",
                                               "  Connection.Database = '/data/shop.db'", "  Connection.Password = "}));
        // The password line carries some form other than the plain text, yet reading it back below
        // yields "s3cret" again.
        QVERIFY(!lines.join('\n').contains("s3cret"));
        // ActiveTab follows every connection line and is the last property before "end".
        QCOMPARE(lines.mid(lines.size() - 2), QStringList({"  ActiveTab = 2", "end"}));

        TVandrelExplorerFile back;
        LoadComponentFromStrings(&back, linesOf(lines.join("\n")), false);
        auto *read = qobject_cast<TTestConnection *>(back.Connection());
        QVERIFY(read);
        QVERIFY(read->Coded());
        QCOMPARE(read->PlainPassword(), QString("s3cret"));
        QCOMPARE(back.ActiveTab(), 2);
    }

    void tabsAreWrittenInListOrderWithTheirSettings()
    {
        // The tabs are created as Second, then First. The Tabs() list is then rebuilt in the
        // opposite order to show that the output follows the list, not the order of creation.
        TVandrelExplorerFile file;
        TTableTab *second = addTab(&file, "Second");
        auto *first = addTab<TQueryTab>(&file, "First");
        first->SetLocked(true);
        second->SetSaveHistory(false);
        second->SetExecuteAtLoad(false);
        // Clear only empties the list. The tabs stay owned by the file and are still used below.
        file.Tabs()->Clear();
        file.Tabs()->AddObject("First", first);
        file.Tabs()->AddObject("Second", second);
        first->history->Add()->SQL()->SetLines({"select 1", "from t"});
        first->history->Add();
        second->editItems->Add()->SetEditType(etPicture);
        // mid(2) skips the object header and the ActiveTab line. Only settings that differ from
        // their defaults appear: First has no SaveHistory line and Second has no Locked line.
        QCOMPARE(written(&file).mid(2),
                 QStringList({"  object TQueryTab", "    Description = 'First'", "    Locked = True", "    History = <",
                              "      item", "        SQL.Strings = (", "          'select 1'", "          'from t')",
                              "      end", "      item", "      end>", "  end", "  object TTableTab",
                              "    Description = 'Second'", "    SaveHistory = False", "    ExecuteAtLoad = False",
                              "    Columns = <>", "    EditItems = <", "      item", "        EditType = etPicture",
                              "      end>", "  end", "end"}));

        // Read back: the tabs come as owned components in file order.
        TVandrelExplorerFile back;
        // StringsToComponent makes the tabs as children of the file in the order they appear in
        // the text.
        StringsToComponent(&back, linesOf(written(&file).join("\n")));
        QCOMPARE(back.ComponentCount(), 2);
        auto *query = qobject_cast<TQueryTab *>(back.Components().at(0));
        QVERIFY(query && query->Locked());
        QCOMPARE(query->history->Count(), 2);
        QCOMPARE(query->history->Items(0)->SQL()->Lines(), QStringList({"select 1", "from t"}));
        auto *table = qobject_cast<TTableTab *>(back.Components().at(1));
        QVERIFY(table && !table->SaveHistory() && !table->ExecuteAtLoad());
        QCOMPARE(table->editItems->Items(0)->EditType(), etPicture);
        // Reading never builds a frame, since CreateFrame was not called.
        QCOMPARE(table->framesCreated, 0);
    }

    void readingCreatesOnlyConnectionsAndTabsOfRegisteredClasses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QStringList>("tabs");
        // A Connection line that comes before ConnectionType finds no connection yet, so it is
        // reported and lost. The lines after it apply, which is why Database stays empty but
        // SavePassword turns true.
        QTest::newRow("connection lines before the type are lost")
            << "object TVandrelExplorerFile\n  Connection.Database = 'early'\n  ConnectionType = 'TTestConnection'\n"
               "  Connection.SavePassword = True\nend"
            << QStringList({"Invalid property path"}) << "TTestConnection" << QStringList();
        // The unknown class is reported, and so is the Connection.* line that follows, because no
        // connection was made for it.
        QTest::newRow("unregistered connection type")
            << "object TVandrelExplorerFile\n  ConnectionType = 'TConnectionBDE'\n  Connection.Database = 'x'\nend"
            << QStringList({"Class TConnectionBDE not found", "Invalid property path"}) << "" << QStringList();
        // A class registered only with RegisterClass is not a connection type.
        QTest::newRow("a tab class is no connection type")
            << "object TVandrelExplorerFile\n  ConnectionType = 'TTableTab'\nend"
            << QStringList({"Class TTableTab not found"}) << "" << QStringList();
        // An unknown tab is reported and skipped, while the tabs around it keep their file order.
        QTest::newRow("tabs in file order, unknown ones skipped")
            << "object TVandrelExplorerFile\n  ActiveTab = 1\n  object TQueryTab\n    Description = 'q'\n  end\n"
               "  object TOlapTab\n    Description = 'o'\n  end\n  object TTableTab\n    Description = 't'\n  end\nend"
            << QStringList({"Class TOlapTab not found"}) << "" << QStringList({"q", "t"});
        // Neither a connection class nor the file class is accepted as a child object.
        QTest::newRow("a connection is no tab")
            << "object TVandrelExplorerFile\n  object TTestConnection\n  end\n  object TVandrelExplorerFile\n  end\nend"
            << QStringList({"Class TTestConnection not found", "Class TVandrelExplorerFile not found"}) << ""
            << QStringList();
    }
    void readingCreatesOnlyConnectionsAndTabsOfRegisteredClasses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, errors);
        QFETCH(QString, connection);
        QFETCH(QStringList, tabs);
        // Captures the user messages so the test can compare them as texts; reading reports each
        // problem and carries on rather than stopping.
        testsupport::ScopedUiRecorders ui;
        TVandrelExplorerFile file;
        file.LoadFromStrings(linesOf(text));
        QCOMPARE(ui.messages.texts(), errors);
        // The class name of the connection, or an empty string when reading left none.
        QCOMPARE(file.Connection() ? QString(file.Connection()->metaObject()->className()) : QString(), connection);
        if (auto *c = qobject_cast<TTestConnection *>(file.Connection())) {
            QCOMPARE(c->Database(), QString());
            QVERIFY(c->SavePassword());
        }
        QStringList read;
        for (TComponent *c : file.Components()) {
            auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c);
            QVERIFY(tab);
            // Every tab read from the text belongs to the file that read it.
            QCOMPARE(tab->GetFile(), &file);
            read << tab->Description();
        }
        QCOMPARE(read, tabs);
        // Reading fills Components() but never Tabs().
        QVERIFY(file.Tabs()->Count() == 0);
    }

    void settingTheConnectionTypeReplacesTheConnection()
    {
        TVandrelExplorerFile file;
        file.SetConnectionType("TTestConnection");
        // A QPointer turns null when its object is deleted, which is how the replacement is
        // detected.
        QPointer<TConnection> first = file.Connection();
        qobject_cast<TTestConnection *>(first)->SetDatabase("x");
        // The name is matched without regard to case. The old connection is deleted and the new
        // one starts with default settings, so the Database of "x" is not carried over.
        file.SetConnectionType("tconnectionsqlite");
        QVERIFY(first.isNull());
        QCOMPARE(QString(file.Connection()->metaObject()->className()), QString("TConnectionSQLite"));
        QCOMPARE(qobject_cast<TTestConnection *>(file.Connection())->Database(), QString());
        try {
            // An unknown type throws EClassNotFound, leaves no connection behind, and still keeps
            // the requested name as ConnectionType.
            file.SetConnectionType("TMissing");
            QFAIL("no exception");
        } catch (const EClassNotFound &e) {
            QCOMPARE(e.message(), QString("Class TMissing not found"));
        }
        QCOMPARE(file.Connection(), nullptr);
        QCOMPARE(file.ConnectionType(), QString("TMissing"));
    }

    void theFrameIsMadeOnFirstUseAndGoesWithTheTab()
    {
        QTabWidget pages;
        auto *tab = new TTableTab;
        // While Loading is set, setting a description builds no frame.
        tab->SetLoading(true);
        tab->SetDescription("while reading");
        QCOMPARE(tab->framesCreated, 0);
        tab->SetLoading(false);

        // The first Frame() call builds the frame; later calls return the same object.
        QPointer<QWidget> frame = tab->Frame();
        QCOMPARE(tab->Frame(), frame.data());
        QCOMPARE(tab->framesCreated, 1);
        auto *page = new QWidget;
        (new QVBoxLayout(page))->addWidget(frame);
        pages.addTab(new QWidget, "other");
        pages.addTab(page, "old caption");
        // Renaming the tab relabels the page that holds its frame, here at index 1.
        tab->SetDescription("Orders");
        QCOMPARE(pages.tabText(1), QString("Orders"));
        QCOMPARE(pages.currentIndex(), 0);
        // Show makes the page that holds the frame the current one.
        tab->Show();
        QCOMPARE(pages.currentIndex(), 1);

        tab->SetLocked(true);
        // A locked tab shows its description with a leading "*".
        QCOMPARE(tab->CalculatedDescription(), QString("*Orders"));
        tab->SetLocked(false);
        QCOMPARE(tab->CalculatedDescription(), QString("Orders"));
        // Deleting the tab deletes its frame but leaves the page in the tab widget, so the count
        // stays at 2.
        delete tab;
        QVERIFY(frame.isNull());
        QCOMPARE(pages.count(), 2);

        // A frame deleted with its page is not deleted again by the tab.
        auto *other = new TTableTab;
        // The call builds the frame, which is then deleted directly before the tab is.
        delete other->Frame();
        delete other;
    }

    void collectionsFindAndCopyTheirItems()
    {
        TEditItems items;
        items.Add()->SetFieldName("Name");
        TEditItem *id = items.Add();
        id->SetFieldName("CustomerID");
        id->SetEditType(etXml);
        // ByName ignores letter case and returns nullptr unless a whole name matches, so the
        // prefix "Customer" finds nothing.
        QCOMPARE(items.ByName("customerid"), id);
        QCOMPARE(items.ByName("Customer"), nullptr);
        // SetItems copies the values of id into item 0; both FieldName and EditType now match it.
        items.SetItems(0, id);
        QCOMPARE(items.Items(0)->FieldName(), QString("CustomerID"));
        QCOMPARE(items.Items(0)->EditType(), etXml);

        TTabHistory history;
        history.Add()->SQL()->SetLines({"select 1"});
        history.Add()->SQL()->SetLines({"select 2", "from dual"});
        // Item 0 receives the SQL lines of item 1.
        history.SetItems(0, history.Items(1));
        QCOMPARE(history.Items(0)->SQL()->Lines(), QStringList({"select 2", "from dual"}));
        // The copied SQL is a separate list, not the source item's list.
        QVERIFY(history.Items(0)->SQL() != history.Items(1)->SQL());
    }

    void theDataFolderIsPrivate()
    {
        testsupport::TempConfigHome home;
        // The data folder is a slash-terminated folder under the configuration home.
        // ConnectionFilePath appends the name plus ".vdxc".
        QVERIFY(DataFolder().endsWith("/VandrelDbExplorer/"));
        QVERIFY(DataFolder().startsWith(home.path()));
        QCOMPARE(ConnectionFilePath("Shop"), DataFolder() + "Shop.vdxc");
        ForceDataFolder();
        // The second call runs on a folder that already exists and must still succeed.
        ForceDataFolder();
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const auto mask = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | ownerOnly;
        // The mask leaves out the User flags. Only the owner's read, write and execute bits may be
        // set, both on the folder and on its "history" subfolder.
        QCOMPARE(QFileInfo(DataFolder()).permissions() & mask, ownerOnly);
        QCOMPARE(QFileInfo(DataFolder() + "history").permissions() & mask, ownerOnly);

        // A folder left open to others (0755) by an earlier version or by
        // hand is tightened by the next start and by the next save.
        const auto open = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther;
        // Both functions must narrow folders that are already open to others: SecureDataFolder at
        // start and ForceDataFolder at save.
        for (void (*tighten)() : {&SecureDataFolder, &ForceDataFolder}) {
            QVERIFY(QFile::setPermissions(DataFolder(), open));
            QVERIFY(QFile::setPermissions(DataFolder() + "history", open));
            tighten();
            QCOMPARE(QFileInfo(DataFolder()).permissions() & mask, ownerOnly);
            QCOMPARE(QFileInfo(DataFolder() + "history").permissions() & mask, ownerOnly);
        }

        // The portable copy's folder is the program's own: left as it is.
        const QString programFolder = QCoreApplication::applicationDirPath();
        // Records the program folder's mode, which SecureDataFolder must leave unchanged in
        // portable mode.
        const auto programMode = QFileInfo(programFolder).permissions() & mask;
        PortableMode = true;
        const QString portable = DataFolder();
        SecureDataFolder();
        // PortableMode is switched off before the checks. A failing QCOMPARE returns at once, and
        // this order keeps later tests out of portable mode.
        PortableMode = false;
        QCOMPARE(QFileInfo(programFolder).permissions() & mask, programMode);
        QCOMPARE(portable, QCoreApplication::applicationDirPath() + "/");
    }

    void connectionNamesMustStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "Shop" << true;
        QTest::newRow("blanks and dots") << "my shop.v2" << true;
        // Only "." and ".." themselves are refused, so three dots pass; slashes, backslashes and
        // NUL are refused anywhere in the name.
        QTest::newRow("three dots") << "..." << true;
        QTest::newRow("slash") << "../evil" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
    }
    void connectionNamesMustStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        try {
            // A refused name throws EConnectionName instead of returning a path.
            ConnectionFilePath(name);
            QVERIFY(accepted);
        } catch (const EConnectionName &e) {
            QVERIFY(!accepted);
            QVERIFY(e.message().startsWith("Invalid connection name"));
        }
    }

    void everyRegisteredClassRoundTrips()
    {
        testsupport::TempConfigHome home;
        // Adds the file class itself to the registry, so the loop covers it along with everything
        // else registered.
        RegisterClass<TVandrelExplorerFile>();
        // streamRoundTrip returns an empty string on success, otherwise a description. On failure
        // it is called a second time to give that description as the message.
        for (const QMetaObject *cls : ClassRegistry::registeredClasses())
            QVERIFY2(testsupport::streamRoundTrip(cls).isEmpty(), qPrintable(testsupport::streamRoundTrip(cls)));
    }
};

QTEST_MAIN(TestExplorerClasses)
#include "tst_VandrelDbExplorerClasses.moc"
