// The text form of component streams: the writer's layout and property
// selection, reading back, the three reading policies and hostile input.
#include <QRandomGenerator>
#include <QtTest>
#include <functional>

#include "TestSupport.h"
#include "TextFormLexer.h"
#include "TextFormParser.h"
#include "qvDfmUtils.h"

// A nested persistent object, re-created whenever TSample.Kind is set.
class TSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Server MEMBER server)
    Q_PROPERTY(TStringList *Params READ Params)
public:
    // Params is built once here with this settings object as its QObject parent, so a new
    // TSettings from TSample::SetKind starts with an empty list. The writer shows it as
    // Settings.Params.Strings.
    explicit TSettings(QObject *parent = nullptr) : TPersistent(parent), params(new TStringList(this)) {}
    TStringList *Params() const { return params; }
    QString server;
    TStringList *params;
};

class TColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER fieldName)
    Q_PROPERTY(int Width MEMBER width)
    Q_PROPERTY(TStringList *Notes READ Notes)
public:
    // Q_INVOKABLE makes this constructor reachable through QMetaObject::newInstance. Each item
    // gets its own Notes list, parented to the item, and the writer nests it inside the item block
    // as Notes.Strings.
    Q_INVOKABLE explicit TColumn(TCollection *c = nullptr) : TCollectionItem(c), notes(new TStringList(this)) {}
    TStringList *Notes() const { return notes; }
    QString fieldName;
    int width = 0;
    TStringList *notes;
};
using TColumns = TOwnedCollection<TColumn>;

class TSampleChild : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
public:
    Q_INVOKABLE explicit TSampleChild(TComponent *owner = nullptr) : TComponent(owner) {}
    // Counts calls so the tests can check that each child read from a stream is told it loaded
    // exactly once.
    void Loaded() override { ++loadedCalls; }
    QString caption;
    int loadedCalls = 0;
};

// Registered, but not a class TSample takes as a child.
class TOther : public TComponent {
    Q_OBJECT
public:
    // Registered in initTestCase, so reading "object TOther" as a TSample child finds the class
    // but fails the child-class check. It still reports "Class TOther not found".
    Q_INVOKABLE explicit TOther(TComponent *owner = nullptr) : TComponent(owner) {}
};

// Test root component. Its properties cover every value kind the text form handles. Q_CLASSINFO
// "default:" entries give the text a property must differ from to be written. "storedIf:" names an
// invokable that decides whether Password is written. STORED false keeps Cache out entirely.
class TSample : public TComponent {
    Q_OBJECT
public:
    // Q_ENUM lets the writer emit enumerator names such as mdWrite, and lets the reader match them
    // in any letter case.
    enum TMode { mdNone, mdRead, mdWrite };
    Q_ENUM(TMode)
    enum TOption { opFirst = 0x1, opSecond = 0x2, opThird = 0x4 };
    // Flags registered with Q_FLAG are written as bracketed sets. Members come in enumerator value
    // order, so opThird | opFirst is written as [opFirst, opThird].
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)
    enum TStyle { stBold = 0x1, stItalic = 0x2 };
    Q_DECLARE_FLAGS(TStyles, TStyle)
    Q_FLAG(TStyles)
private:
    // The expected texts list properties in this declaration order, after the inherited Tag.
    Q_PROPERTY(QString Kind READ Kind WRITE SetKind)
    Q_PROPERTY(TSettings *Settings READ Settings)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(bool Enabled MEMBER enabled)
    Q_CLASSINFO("default:Enabled", "True")
    Q_PROPERTY(bool Flag MEMBER flag)
    Q_PROPERTY(int Count MEMBER count)
    Q_PROPERTY(int Limit MEMBER limit)
    Q_CLASSINFO("default:Limit", "10")
    Q_PROPERTY(TMode Mode MEMBER mode)
    Q_CLASSINFO("default:Mode", "mdNone")
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_CLASSINFO("default:Options", "[opFirst]")
    Q_PROPERTY(TStyles Styles READ Styles WRITE SetStyles)
    Q_PROPERTY(QChar Separator MEMBER separator)
    Q_CLASSINFO("default:Separator", "';'")
    Q_PROPERTY(bool SavePassword MEMBER savePassword)
    Q_CLASSINFO("default:SavePassword", "False")
    Q_PROPERTY(QString Password MEMBER password)
    Q_CLASSINFO("storedIf:Password", "isPasswordStored")
    Q_PROPERTY(QString Cache MEMBER cache STORED false)
    Q_PROPERTY(TStringList *Lines READ Lines)
    Q_PROPERTY(TColumns *Columns READ Columns)
    Q_PROPERTY(int Fails READ Fails WRITE SetFails)
    Q_CLASSINFO("default:Fails", "0")

public:
    Q_INVOKABLE explicit TSample(TComponent *owner = nullptr)
        : TComponent(owner), lines(new TStringList(this)), columns(new TColumns(this))
    {
    }

    // Kind is the only way to get a Settings object. While it is empty, any Settings.X path has
    // nothing to go through and fails with "Invalid property path".
    QString Kind() const { return kind; }
    // Like a connection type: a new settings object each time.
    void SetKind(const QString &k)
    {
        // The old settings are deleted before the new ones are made, so values read into Settings
        // before a later Kind line are lost. propertiesApplyInFileOrder relies on this.
        kind = k;
        delete settings;
        // An empty kind leaves settings null, which the writer omits and the reader refuses as a
        // path.
        settings = k.isEmpty() ? nullptr : new TSettings(this);
    }
    TSettings *Settings() const { return settings; }
    QString Title() const { return title; }
    void SetTitle(const QString &t)
    {
        title = t;
        // Records whether the setter ran during loading. A later plain SetTitle resets it to
        // false, which everyObjectReadIsToldItLoaded checks.
        titleSetWhileLoading = IsLoading();
    }
    TOptions Options() const { return options; }
    void SetOptions(TOptions o) { options = o; }
    TStyles Styles() const { return styles; }
    void SetStyles(TStyles s) { styles = s; }
    TStringList *Lines() const { return lines; }
    TColumns *Columns() const { return columns; }
    // Always 0, equal to the declared default "0", so Fails is never written. It exists only so a
    // read can reach SetFails.
    int Fails() const { return 0; }
    void SetFails(int v)
    {
        // The message is passed on unchanged, and the property-error tests expect exactly this
        // text.
        if (v < 0) throw Exception("Negative values are not allowed");
    }
    // Q_INVOKABLE so it can be found by the name given in the storedIf:Password class info.
    // Password is written only while SavePassword is true.
    Q_INVOKABLE bool isPasswordStored() const { return savePassword; }

    // Every owned component is handed to the writer, which writes each as a nested object after
    // the owner's properties.
    QList<TComponent *> GetChildren() const override { return Components(); }
    // Only TSampleChild is accepted as a nested object class. TOther and TSample itself are
    // rejected when read as children of a TSample.
    const QMetaObject *ChildClass() const override { return &TSampleChild::staticMetaObject; }
    void Loaded() override
    {
        ++loadedCalls;
        // Read during Loaded, so a value of 2 in everyObjectReadIsToldItLoaded shows the children
        // were created before the owner's Loaded ran. The -1 start marks "never called".
        childrenAtLoaded = ComponentCount();
    }

    QList<TSampleChild *> children() const
    {
        QList<TSampleChild *> list;
        // qobject_cast yields null for an owned component that is not a TSampleChild, so each
        // entry must be checked before use.
        for (TComponent *c : Components()) list << qobject_cast<TSampleChild *>(c);
        return list;
    }

    QString kind, title, password, cache;
    TSettings *settings = nullptr;
    // These starting values match the declared defaults for Enabled, Limit, Mode, Options,
    // Separator and SavePassword, so a new object writes none of them. Flag and Count have no
    // declared default and are written even at false and 0.
    bool enabled = true, flag = false, savePassword = false, titleSetWhileLoading = false;
    int count = 0, limit = 10, loadedCalls = 0, childrenAtLoaded = -1;
    TMode mode = mdNone;
    TOptions options = opFirst;
    TStyles styles;
    QChar separator = QLatin1Char(';');
    TStringList *lines;
    TColumns *columns;
};

// Provides operator| on the enum values, so the tests can write opThird | opFirst and get a
// TOptions.
Q_DECLARE_OPERATORS_FOR_FLAGS(TSample::TOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSample::TStyles)

using Setup = std::function<void(TSample *)>;
// Needed so a std::function can be stored in a QTest data column and taken back with QFETCH.
Q_DECLARE_METATYPE(Setup)

static QString written(TSample *s)
{
    // Joins with '\n' and adds no final break, so an expected text ends with "end" and nothing
    // after it.
    TStringList lines;
    ComponentToStrings(s, &lines);
    return lines.Lines().join(QLatin1Char('\n'));
}

static TStringList *linesOf(const QString &text)
{
    // A single static list reused by every call. Each call replaces the text seen through pointers
    // returned earlier, so a pointer is only used before the next call.
    static TStringList list;
    list.SetText(text);
    return &list;
}

// The four lines every TSample writes: properties without declared defaults,
// and the collection, which is always written.
static const char *kAlways = "  Flag = False\n  Count = 0\n  Styles = []\n  Columns = <>";

class TestDfmUtils : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The reader finds classes by the names in the text, so every class a test reads must be
        // registered first.
        RegisterClass<TSample>();
        RegisterClass<TSampleChild>();
        RegisterClass<TOther>();
    }

    void writesOnlyStoredNonDefaultProperties_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("expected");
        // A fresh object writes only the four kAlways lines. Empty strings, the empty list, and
        // properties equal to their defaults are all left out.
        QTest::newRow("new object") << Setup([](TSample *) {})
                                    << QString("object TSample\n%1\nend").arg(kAlways);
        // Tag is inherited and comes first. Limit = 0 appears because the default is 10, and the
        // tab separator is written as the code #9.
        QTest::newRow("defaults changed") << Setup([](TSample *s) {
            s->enabled = false;
            s->limit = 0;
            s->count = 5;
            s->mode = TSample::mdWrite;
            s->options = TSample::opThird | TSample::opFirst;
            s->styles = TSample::stItalic | TSample::stBold;
            s->separator = QLatin1Char('\t');
            s->SetTag(3);
        }) << "object TSample\n  Tag = 3\n  Enabled = False\n  Flag = False\n  Count = 5\n  Limit = 0\n"
              "  Mode = mdWrite\n  Options = [opFirst, opThird]\n  Styles = [stBold, stItalic]\n"
              "  Separator = #9\n  Columns = <>\nend";
        // An empty set is still written because it differs from the declared default [opFirst].
        QTest::newRow("empty set differing from its default") << Setup([](TSample *s) { s->options = {}; })
            << "object TSample\n  Flag = False\n  Count = 0\n  Options = []\n  Styles = []\n  Columns = <>\nend";
        // Neither value shows: Password because isPasswordStored returns false, and Cache because
        // it is declared STORED false.
        QTest::newRow("stored only while SavePassword") << Setup([](TSample *s) {
            s->password = "secret";
            s->cache = "never";
        }) << QString("object TSample\n%1\nend").arg(kAlways);
        QTest::newRow("stored-if true") << Setup([](TSample *s) {
            s->password = "secret";
            s->savePassword = true;
        }) << "object TSample\n  Flag = False\n  Count = 0\n  Styles = []\n  SavePassword = True\n"
              "  Password = 'secret'\n  Columns = <>\nend";
        // Nested properties use dotted paths. List items go on their own lines, indented two more,
        // and the closing parenthesis follows the last item.
        QTest::newRow("nested object and its list") << Setup([](TSample *s) {
            s->SetKind("Net");
            s->settings->server = "db1";
            s->settings->params->SetLines({"a=1", "b=2"});
        }) << "object TSample\n  Kind = 'Net'\n  Settings.Server = 'db1'\n  Settings.Params.Strings = (\n"
              "    'a=1'\n    'b=2')\n  Flag = False\n  Count = 0\n  Styles = []\n  Columns = <>\nend";
        // The 68-character item is broken into a 64-character piece and 'tail', joined with + and
        // indented two more under a line of bare indent. The empty item is written as ''. section
        // takes Flag, Count and Styles, which come before Lines.
        QTest::newRow("list with a long and an empty item") << Setup([](TSample *s) {
            s->lines->SetLines({"short", QString(64, 'x') + "tail", ""});
        }) << QString("object TSample\n%1\n  Lines.Strings = (\n    'short'\n    \n      '%2' +\n      'tail'\n"
                      "    '')\n  Columns = <>\nend")
                  .arg(QString(kAlways).section('\n', 0, 2), QString(64, 'x'));
        // The second item omits its empty FieldName but still writes Width = 0, which has no
        // declared default.
        QTest::newRow("collection items") << Setup([](TSample *s) {
            TColumn *c = s->columns->Add();
            c->fieldName = "ID";
            c->width = 64;
            c = s->columns->Add();
            c->notes->SetLines({"n"});
        }) << QString("object TSample\n%1\n  Columns = <\n    item\n      FieldName = 'ID'\n      Width = 64\n"
                      "    end\n    item\n      Width = 0\n      Notes.Strings = (\n        'n')\n    end>\nend")
                  .arg(QString(kAlways).section('\n', 0, 2));
        // An unnamed child is written as "object TSampleChild". A named one puts its name before
        // the class, "object Second: TSampleChild".
        QTest::newRow("children, named and not") << Setup([](TSample *s) {
            (new TSampleChild(s))->caption = "one";
            (new TSampleChild(s))->SetName("Second");
        }) << QString("object TSample\n%1\n  object TSampleChild\n    Caption = 'one'\n  end\n"
                      "  object Second: TSampleChild\n  end\nend")
                  .arg(kAlways);
    }
    void writesOnlyStoredNonDefaultProperties()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, expected);
        TSample s;
        setup(&s);
        QCOMPARE(written(&s), expected);
    }

    // Quoted runs are cut after 64 characters, and an escape such as #9 counts as one character. A
    // value longer than 64 moves from the property line onto indented lines of its own.
    void stringsAreEscapedAndCut_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString a64(64, 'a');
        QTest::newRow("plain") << "abc" << "  Title = 'abc'";
        QTest::newRow("64 on the property line") << a64 << "  Title = '" + a64 + "'";
        QTest::newRow("65 on lines of their own") << a64 + "b" << "  Title = \n    '" + a64 + "' +\n    'b'";
        // The quote becomes #39, and tab, CR and LF become #9, #13 and #10, each outside the
        // quotes.
        QTest::newRow("quote, tab, line break") << "it's\tok\r\n" << "  Title = 'it'#39's'#9'ok'#13#10";
        // Characters above 127 are written as decimal codes, so é becomes #233.
        QTest::newRow("above 127") << QString::fromUtf8("café") << "  Title = 'caf'#233";
        // A character outside 16 bits is written as its two UTF-16 units, each as its own code.
        QTest::newRow("outside 16 bits") << QString::fromUtf8("x😀") << "  Title = 'x'#55357#56832";
        QTest::newRow("127 is plain") << QString(QChar(127)) << QString("  Title = '") + QChar(127) + "'";
        // 63 letters plus the #9 make 64 units, so the cut falls right after #9 and 'bc' goes to
        // the next line.
        QTest::newRow("an escape counts as one")
            << QString(63, 'a') + "\tbc" << "  Title = \n    '" + QString(63, 'a') + "'#9 +\n    'bc'";
        // 70 line feeds give 64 codes on the first line and the remaining 6 on the next, with no
        // quotes at all.
        QTest::newRow("only escapes") << QString(70, QChar(10))
                                      << "  Title = \n    " + QString("#10").repeated(64) + " +\n    "
                                             + QString("#10").repeated(6);
        // 130 characters split into 64, 64 and 2.
        QTest::newRow("three lines") << QString(130, 'z')
                                     << "  Title = \n    '" + QString(64, 'z') + "' +\n    '" + QString(64, 'z')
                                            + "' +\n    'zz'";
    }
    void stringsAreEscapedAndCut()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        TSample s;
        s.SetTitle(value);
        TStringList lines;
        ComponentToStrings(&s, &lines);
        QStringList title;
        // Keeps the Title line plus the four-space continuation lines after it. Continuation lines
        // are only taken once the Title line has been found.
        for (const QString &l : lines.Lines())
            if (l.startsWith("  Title = ") || (!title.isEmpty() && l.startsWith("    ")))
                title << l;
        QCOMPARE(title.join('\n'), expected);
        // Every written line must be plain ASCII, whatever the value holds.
        for (const QString &l : lines.Lines())
            for (QChar c : l) QVERIFY2(c.unicode() < 128, qPrintable(l));

        // Reading the text back must rebuild the exact value, escapes and cuts included.
        TSample back;
        StringsToComponent(&back, &lines);
        QCOMPARE(back.Title(), value);
    }

    void readsBackWhatItWrote()
    {
        TSample s;
        s.SetKind("Net");
        s.settings->server = QString::fromUtf8("sérvér'\n");
        s.settings->params->SetLines({"x", "", QString(200, 'p')});
        s.SetTitle("T");
        s.enabled = false;
        s.flag = true;
        // The lowest and highest 32-bit ints, to check that both limits survive a write and a
        // read.
        s.count = -2147483647 - 1;
        s.limit = 2147483647;
        s.mode = TSample::mdRead;
        s.options = {};
        s.styles = TSample::stItalic;
        // A non-ASCII QChar goes through the #233-style code path for a single-character property.
        s.separator = QChar(0xE9);
        s.savePassword = true;
        s.password = "p'w";
        s.columns->Add()->fieldName = "A";
        s.columns->Add()->width = 7;
        (new TSampleChild(&s))->caption = "c1";
        (new TSampleChild(&s))->SetName("Named");
        // The text covers nested settings, a 200-character list item that gets cut, sets, flags, a
        // quoted password, collection items and both kinds of children.
        const QString text = written(&s);

        TSample back;
        QVERIFY(StringsToComponent(&back, linesOf(text)));
        // The text written from the copy must equal the original text, which shows that every
        // written property came back.
        QCOMPARE(written(&back), text);
        QCOMPARE(back.settings->server, s.settings->server);
        QCOMPARE(back.separator, QChar(0xE9));
        QCOMPARE(back.password, QString("p'w"));
        QCOMPARE(back.children().size(), 2);
        QCOMPARE(back.children().at(1)->Name(), QString("Named"));
        // Children read from the text are owned by the component being read into.
        QCOMPARE(back.children().at(0)->Owner(), &back);
    }

    void readingIgnoresLetterCaseAndLayout()
    {
        // Keywords, property names, enumerators and class names are matched in any letter case.
        // Several properties may share a line, and 'a' + #66 + 'c' on two lines reads as "aBc".
        // Inherited takes the place of object.
        const QString text = "OBJECT tSample TITLE = 'a' + #66\n+'c' mode = MDWRITE options = [OPTHIRD,opsecond] "
                             "enabled = FALSE\tlines.STRINGS = ('x' 'y') columns = <ITEM fieldname = 'F' END> "
                             "styles=[] Inherited TSAMPLECHILD caption = 'k' END End";
        TSample s;
        StringsToComponent(&s, linesOf(text));
        QCOMPARE(s.title, QString("aBc"));
        QCOMPARE(s.mode, TSample::mdWrite);
        QCOMPARE(s.options, TSample::opSecond | TSample::opThird);
        QVERIFY(!s.enabled);
        QCOMPARE(s.lines->Lines(), QStringList({"x", "y"}));
        QCOMPARE(s.columns->Items(0)->fieldName, QString("F"));
        QCOMPARE(s.children().size(), 1);
        QCOMPARE(s.children().at(0)->caption, QString("k"));
    }

    // Lines that parse but cannot be applied to a property. The message is the one shown or
    // thrown, depending on the reading policy.
    void propertyErrorsFollowThePolicy_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown property") << "Bogus = 1" << "Property Bogus does not exist";
        // Kind is empty, so there is no Settings object to go through.
        QTest::newRow("path through nothing") << "Settings.Server = 'x'" << "Invalid property path";
        QTest::newRow("path through a string") << "Title.Size = 1" << "Invalid property path";
        QTest::newRow("unknown nested property") << "Lines.Bogus = 1" << "Property Bogus does not exist";
        QTest::newRow("unknown first part") << "Bogus.Strings = ('a')" << "Property Bogus does not exist";
        QTest::newRow("Strings of a collection") << "Columns.Strings = ('a')" << "Property Strings does not exist";
        QTest::newRow("string into integer") << "Count = 'a'" << "Invalid property value";
        // 99999999999 fits the lexer's 64-bit range, so it is a property error and not a syntax
        // error. Compare the 20-digit case, which ends with "Number out of range".
        QTest::newRow("integer out of range") << "Count = 99999999999" << "Invalid property value";
        QTest::newRow("float") << "Count = 1.5" << "Invalid property value";
        QTest::newRow("binary") << "Count = {00FF}" << "Invalid property value";
        QTest::newRow("integer into Boolean") << "Enabled = 1" << "Invalid property value";
        QTest::newRow("unknown enumerator") << "Mode = mdBogus" << "Invalid property value";
        QTest::newRow("unknown set member") << "Options = [opFirst, opBogus]" << "Invalid property value";
        QTest::newRow("identifier into set") << "Options = opFirst" << "Invalid property value";
        QTest::newRow("two characters") << "Separator = 'ab'" << "Invalid property value";
        QTest::newRow("nil into string") << "Title = nil" << "Invalid property value";
        QTest::newRow("list into object") << "Lines = ('a')" << "Invalid property value";
        QTest::newRow("list of numbers") << "Lines.Strings = ('a' 1)" << "Invalid property value";
        QTest::newRow("string into list") << "Lines.Strings = 'a'" << "Invalid property value";
        QTest::newRow("collection into string") << "Title = <item end>" << "Invalid property value";
        QTest::newRow("collection into list") << "Lines = <>" << "Invalid property value";
        // The setter's exception becomes the property error, with its own message.
        QTest::newRow("setter refuses") << "Fails = -1" << "Negative values are not allowed";
    }
    // Runs one bad line through the four reading policies. Load with false skips it silently.
    // Read, and Load with true, show an "Error" box and go on. StringsToComponent throws and
    // stops.
    void propertyErrorsFollowThePolicy()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        // The bad line sits between Count and Flag, so Flag shows whether reading went past it and
        // Lines.Strings whether the rest of the object was read.
        const QString text = "object TSample\n  Count = 7\n  " + line + "\n  Flag = True\n  Lines.Strings = ('z')\nend";
        // The recorder outlives all four blocks and collects boxes across them. That is why the
        // third block expects two messages.
        testsupport::ScopedUiRecorders ui;
        {
            TSample s;
            LoadComponentFromStrings(&s, linesOf(text), false);
            QCOMPARE(ui.messages.boxes.size(), 0);
            QCOMPARE(s.count, 7);
            QVERIFY(s.flag);
            QCOMPARE(s.lines->Lines(), QStringList({"z"}));
        }
        {
            TSample s;
            ReadComponentFromStrings(&s, linesOf(text));
            QCOMPARE(ui.messages.texts(), QStringList({message}));
            QCOMPARE(ui.messages.boxes.at(0).caption, QString("Error"));
            QVERIFY(s.flag);
        }
        {
            TSample s;
            LoadComponentFromStrings(&s, linesOf(text), true);
            QCOMPARE(ui.messages.texts(), QStringList({message, message}));
        }
        {
            TSample s;
            try {
                StringsToComponent(&s, linesOf(text));
                QFAIL("no exception");
            } catch (const Exception &e) {
                QCOMPARE(e.message(), message);
            }
            // Count, read before the bad line, stays set. Flag, after it, is never applied. The
            // loading state is cleared and Loaded is not called.
            QCOMPARE(s.count, 7);
            QVERIFY(!s.flag);
            QVERIFY(!s.IsLoading());
            QCOMPARE(s.loadedCalls, 0);
        }
    }

    // A child whose class is refused is skipped together with everything nested in it, and reading
    // goes on with the next sibling.
    void childErrorsSkipTheWholeObject_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("children");
        // The refused child holds properties, a collection and a nested object. None of it is
        // applied, and only the first and last children are made.
        QTest::newRow("unregistered") << "object TNope\n    Caption = 'x'\n    Items = <\n      item\n      end>\n"
                                         "    object TSampleChild\n    end\n  end"
                                      << "Class TNope not found" << 2;
        QTest::newRow("registered, not a child class") << "object TOther\n  end" << "Class TOther not found" << 2;
        QTest::newRow("root class is no child class") << "object TSample\n  end" << "Class TSample not found" << 2;
        // Here the class is fine, so the child is kept and only its bad property is skipped. That
        // is why three children result.
        QTest::newRow("error inside a child") << "object TSampleChild\n    Bogus = 1\n    Caption = 'mid'\n  end"
                                              << "Property Bogus does not exist" << 3;
    }
    void childErrorsSkipTheWholeObject()
    {
        QFETCH(QString, child);
        QFETCH(QString, message);
        QFETCH(int, children);
        const QString text = "object TSample\n  object TSampleChild\n    Caption = 'first'\n  end\n  " + child
                             + "\n  object TSampleChild\n    Caption = 'last'\n  end\nend";
        testsupport::ScopedUiRecorders ui;
        TSample s;
        ReadComponentFromStrings(&s, linesOf(text));
        QCOMPARE(ui.messages.texts(), QStringList({message}));
        QCOMPARE(s.children().size(), children);
        QCOMPARE(s.children().first()->caption, QString("first"));
        QCOMPARE(s.children().last()->caption, QString("last"));

        // The plain policy stops and takes back the children it created.
        TSample plain;
        try {
            StringsToComponent(&plain, linesOf(text));
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), message);
        }
        // Under the plain policy the children created before the error are removed again, leaving
        // none.
        QCOMPARE(plain.ComponentCount(), 0);
    }

    void propertiesApplyInFileOrder()
    {
        testsupport::ScopedUiRecorders ui;
        TSample s;
        // The first Settings.Server fails because Kind is still empty. The second applies because
        // the lines are applied in the order they appear.
        LoadComponentFromStrings(&s, linesOf("object TSample\n  Settings.Server = 'early'\n  Kind = 'A'\n"
                                             "  Settings.Server = 'kept'\nend"),
                                 true);
        QCOMPARE(ui.messages.texts(), QStringList({"Invalid property path"}));
        QCOMPARE(s.settings->server, QString("kept"));

        // Setting the kind again starts from fresh settings.
        LoadComponentFromStrings(&s, linesOf("object TSample\n  Kind = 'B'\nend"), false);
        QCOMPARE(s.settings->server, QString());
    }

    void collectionsAreReplacedButAnEmptyValueKeepsThem()
    {
        TSample s;
        s.columns->Add()->fieldName = "old1";
        s.columns->Add()->fieldName = "old2";
        // An empty <> leaves the existing items in place.
        StringsToComponent(&s, linesOf("object TSample\n  Columns = <>\nend"));
        QCOMPARE(s.columns->Count(), 2);
        // A non-empty collection value replaces the old items instead of adding to them: two old
        // items become one new one.
        StringsToComponent(&s, linesOf("object TSample\n  Columns = <\n    item\n      FieldName = 'new'\n"
                                       "    end>\nend"));
        QCOMPARE(s.columns->Count(), 1);
        QCOMPARE(s.columns->Items(0)->fieldName, QString("new"));
    }

    void everyObjectReadIsToldItLoaded()
    {
        TSample s;
        StringsToComponent(&s, linesOf("object TSample\n  Title = 'x'\n  object TSampleChild\n  end\n"
                                       "  object TSampleChild\n  end\nend"));
        // True shows the Title setter ran while the object was marked as loading.
        QVERIFY(s.titleSetWhileLoading);
        QVERIFY(!s.IsLoading());
        QCOMPARE(s.loadedCalls, 1);
        // Both children already exist when the owner's Loaded runs.
        QCOMPARE(s.childrenAtLoaded, 2);
        for (TSampleChild *c : s.children()) {
            QCOMPARE(c->loadedCalls, 1);
            QVERIFY(!c->IsLoading());
        }
        s.SetTitle("later");
        QVERIFY(!s.titleSetWhileLoading);
    }

    // Syntax errors carry the line they were found on. Each policy throws them, including the ones
    // that show boxes for property errors.
    void syntaxErrorsStopWithTheLineAndChangeNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString deepObjects = QString("object TSampleChild\n").repeated(70);
        QTest::newRow("empty") << "" << "'object' expected on line 1";
        QTest::newRow("garbage") << "\x01\x02%%%" << "'object' expected on line 1";
        QTest::newRow("misspelled root keyword") << "objekt TSample\nend" << "'object' expected on line 1";
        // An unknown word where a property or object may start is read as a property name, so the
        // next thing expected is '='.
        QTest::newRow("misspelled child keyword") << "object TSample\n  Count = 1\n  objekt TSampleChild\n  end\nend"
                                                  << "'=' expected on line 3";
        QTest::newRow("truncated after a property") << "object TSample\n  Count = 1\n" << "'end' expected on line 3";
        QTest::newRow("truncated child") << "object TSample\n  object TSampleChild\n" << "'end' expected on line 3";
        QTest::newRow("truncated in a string") << "object TSample\n  Title = 'abc" << "Invalid string constant on line 2";
        QTest::newRow("line break in a string") << "object TSample\n  Title = 'ab\ncd'\nend"
                                                << "Invalid string constant on line 2";
        QTest::newRow("truncated in a list") << "object TSample\n  Lines.Strings = (\n    'a'"
                                             << "')' expected on line 4";
        QTest::newRow("truncated in an item") << "object TSample\n  Columns = <\n    item\n      Width = 1\n"
                                              << "'end' expected on line 5";
        // After an item's end, only another item or '>' may follow. Reaching 'end' instead is
        // reported as a missing 'item'.
        QTest::newRow("collection without >") << "object TSample\n  Columns = <\n    item\n    end\nend"
                                              << "'item' expected on line 5";
        QTest::newRow("misspelled item") << "object TSample\n  Columns = <\n    itme\n    end>\nend"
                                         << "'item' expected on line 3";
        QTest::newRow("missing =") << "object TSample\n  Title 'x'\nend" << "'=' expected on line 2";
        QTest::newRow("no value") << "object TSample\n  Title = )\nend" << "Invalid property value on line 2";
        QTest::newRow("+ without a string") << "object TSample\n  Title = 'a' +\n    5\nend"
                                            << "String expected on line 3";
        QTest::newRow("# without digits") << "object TSample\n  Title = 'a'#\nend" << "Invalid string constant on line 2";
        // 65536 is one past the largest 16-bit code.
        QTest::newRow("# beyond 16 bits") << "object TSample\n  Title = #65536\nend"
                                          << "Invalid string constant on line 2";
        QTest::newRow("huge number") << "object TSample\n  Count = 99999999999999999999\nend"
                                     << "Number out of range on line 2";
        // This is one below the lowest 64-bit integer, -9223372036854775808, so the lexer refuses
        // it.
        QTest::newRow("huge negative number") << "object TSample\n  Count = -9223372036854775809\nend"
                                              << "Number out of range on line 2";
        QTest::newRow("number as name") << "object TSample\n  5 = 1\nend" << "Identifier expected on line 2";
        QTest::newRow("path ends in a dot") << "object TSample\n  Settings. = 1\nend" << "Identifier expected on line 2";
        QTest::newRow("number in a set") << "object TSample\n  Options = [1]\nend" << "Identifier expected on line 2";
        QTest::newRow("set without comma") << "object TSample\n  Options = [opFirst opThird]\nend"
                                           << "']' expected on line 2";
        QTest::newRow("bad index") << "object TSample [x]\nend" << "Number expected on line 1";
        QTest::newRow("bad binary") << "object TSample\n  Count = {0\n  G}\nend" << "Invalid binary value on line 3";
        // é outside quotes cannot be part of a name. The name stops at "Titl" and the next
        // character is not '='.
        QTest::newRow("letter outside quotes") << QString::fromUtf8("object TSample\n  Titlé = 'x'\nend")
                                               << "'=' expected on line 2";
        QTest::newRow("deep objects") << "object TSample\n" + deepObjects << "Nesting too deep on line 65";
        // Past the first pieces a file is read in.
        QString longList = "object TSample\r\n  Lines.Strings = (";
        // Each item starts with \r\n, and every third item, from i = 0, is followed by \n\r. Every
        // line break kind, \n, \r and \r\n, counts once, so each such item adds two empty lines.
        for (int i = 0; i < 30000; ++i) longList += QString("\r\n    'line %1'").arg(i) + (i % 3 ? "" : "\n\r");
        QTest::newRow("far into the text") << longList + "\r\n    'x' +\r\n    5)" << "String expected on line 50004";
        QTest::newRow("far into the text, unterminated")
            << longList + "\r\n    'x" << "Invalid string constant on line 50003";
        // 100000 open parentheses must end in a nesting error, not in running out of stack.
        QTest::newRow("deep lists") << "object TSample\n  Lines.Strings = " + QString(100000, '(')
                                    << "Nesting too deep on line 2";
        QTest::newRow("deep collections")
            << "object TSample\n  Columns = " + QString("<item Notes = ").repeated(100) << "Nesting too deep on line 2";
    }
    void syntaxErrorsStopWithTheLineAndChangeNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        testsupport::ScopedUiRecorders ui;
        TSample s;
        // Title, an item and a child give the object state that a failed read must leave exactly
        // as it was.
        s.SetTitle("before");
        s.columns->Add()->fieldName = "keep";
        (new TSampleChild(&s))->caption = "child";
        const QString before = written(&s);
        // The file holds the text as the lines give it, each line ended.
        QTemporaryDir dir;
        const QString path = testsupport::writeTestFile(dir.filePath("c.vdxc"), linesOf(text)->Text().toUtf8());
        using Read = std::function<void()>;
        const QList<Read> policies = {
            [&] { StringsToComponent(&s, linesOf(text)); },
            [&] { LoadComponentFromStrings(&s, linesOf(text), true); },
            [&] { ReadComponentFromStrings(&s, linesOf(text)); },
            [&] { LoadComponentFromFile(&s, path, true); },
            [&] { ReadComponentFromFile(&s, path); },
        };
        // Each of the five ways in must throw the same EParserError. After each one, the written
        // text must match what was written before.
        for (const Read &read : policies) {
            try {
                read();
                QFAIL("no exception");
            } catch (const EParserError &e) {
                QCOMPARE(e.message(), message);
            }
            QCOMPARE(written(&s), before);
        }
        // Syntax errors never reach the message boxes, even under the showing policies.
        QCOMPARE(ui.messages.boxes.size(), 0);
        QVERIFY(!s.IsLoading());
    }

    void hugeHostileInputEndsInAParseError()
    {
        // Each of the three inputs is 100 MB. Each must stop with a parse error, not run out of
        // memory or stack.
        const qsizetype size = 100 * 1024 * 1024;
        TSample s;
        QByteArray garbage(size, Qt::Uninitialized);
        // A fixed seed, so every run reads the same bytes. fillRange with size / 4 words fills the
        // whole buffer exactly.
        QRandomGenerator gen(42);
        gen.fillRange(reinterpret_cast<quint32 *>(garbage.data()), size / 4);
        QVERIFY_THROWS_EXCEPTION(EParserError, StringsToComponent(&s, linesOf(decodeTextFile(garbage))));
        // Frees the 100 MB buffer before the next large string is built.
        garbage.clear();

        QString unterminated = "object TSample\n  Title = '";
        unterminated += QString(size, 'x');
        QVERIFY_THROWS_EXCEPTION(EParserError, StringsToComponent(&s, linesOf(unterminated)));
        unterminated.clear();

        QString open = "object TSample\n  Lines.Strings = ";
        open += QString(size, '(');
        QVERIFY_THROWS_EXCEPTION(EParserError, StringsToComponent(&s, linesOf(open)));
        // None of the three failed reads changed the object.
        QCOMPARE(s.title, QString());
    }

    // A file is read from its bytes when they are UTF-8 and through the
    // decoded lines otherwise: both give the same objects.
    void filesWithUtf8OrWindowsTextInQuotesAreRead_data()
    {
        // Each row writes the bytes to a file, so reading goes through the same encoding detection
        // as a real file.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        const QString cafe = QString::fromUtf8("café");
        QTest::newRow("utf-8 signature") << QByteArray("\xEF\xBB\xBF" "object TSample\r\n  Title = 'caf\xC3\xA9'\r\nend\r\n") << cafe;
        QTest::newRow("utf-8") << QByteArray("object TSample\r\n  Title = 'caf\xC3\xA9'\r\nend\r\n") << cafe;
        // A lone 0xE9 is not valid UTF-8, so the file is read as Windows-1252, where that byte is
        // é.
        QTest::newRow("windows-1252") << QByteArray("object TSample\r\n  Title = 'caf\xE9'\r\nend\r\n") << cafe;
        const QString text = QString::fromUtf8("object TSample\r\n  Title = 'café'\r\nend\r\n");
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("utf-16 signature") << utf16 << cafe;
        // A character cut by the 64 KB pieces the check reads, and a byte
        // that is no UTF-8 only after the first piece.
        const QByteArray head("object TSample\r\n  Title = '");
        // The header and padding fill 65535 bytes, so the next byte is the last one in the first
        // 64 KB piece.
        const QByteArray padding(65535 - head.size(), 'a');
        // The two bytes of é fall on bytes 65535 and 65536, one in each piece.
        QTest::newRow("utf-8 across pieces") << head + padding + "\xC3\xA9'\r\nend\r\n"
                                             << QString::fromLatin1(padding) + QChar(0xE9);
        // The 'a' fills byte 65535, so the lone 0xE9 is byte 65536. It is the first byte of the
        // second piece, which a check of only the first piece would miss.
        QTest::newRow("windows-1252 after the first piece") << head + padding + "a\xE9'\r\nend\r\n"
                                                            << QString::fromLatin1(padding) + "a" + QChar(0xE9);
    }
    void filesWithUtf8OrWindowsTextInQuotesAreRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QString path = dir.filePath("c.vdxc");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TStringList lines;
        // Decodes the file into lines first. LoadComponentFromFile below reads the same file
        // directly, and both results must agree.
        lines.LoadFromFile(path);
        TSample s;
        StringsToComponent(&s, &lines);
        QCOMPARE(s.title, title);
        TSample fromFile;
        LoadComponentFromFile(&fromFile, path, false);
        QCOMPARE(fromFile.title, title);
        QCOMPARE(written(&fromFile), written(&s));
        // Whatever the file's encoding, the written text uses the #233 code for é.
        if (title == QString::fromUtf8("café")) QVERIFY(written(&s).contains("Title = 'caf'#233"));
    }

    // A file is read in pieces: a token, a character or a line break cut by
    // the end of a piece reads as if whole, in every encoding a file can have
    // and for a text in memory. Blanks move the cut across the fragment one
    // unit at a time; a late Windows-1252 byte makes the third file no UTF-8.
    void tokensCutByPiecesReadWhole_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error");
        QTest::newRow("quoted runs and codes")
            << "Title = 'a''b'#233'c'#13#10'd'" << QString::fromUtf8("a'béc\r\nd") << 0 << "";
        QTest::newRow("characters beyond ASCII") << QString::fromUtf8("Title = 'é€x'") << QString::fromUtf8("é€x") << 0 << "";
        QTest::newRow("beyond the basic plane")
            << QString::fromUtf8("Title = '\U0001D11E\U0001D11E'") << QString::fromUtf8("\U0001D11E\U0001D11E") << 0 << "";
        // With no title expected, only Count is checked, which must come out as this negative
        // number.
        QTest::newRow("negative integer") << "Count = -123456789" << "" << -123456789 << "";
        // Not values a property takes: skipped, so only a broken token fails.
        QTest::newRow("float and binary") << "Count = -1.25e+3 Count = 7.5 Count = {0A 1b} Title = 'z'" << "z" << 0 << "";
        QTest::newRow("line breaks") << "\r\r\n\n  Title 'x'" << "" << 0 << "'=' expected on line 5";
    }
    void tokensCutByPiecesReadWhole()
    {
        QFETCH(QString, fragment);
        QFETCH(QString, title);
        QFETCH(int, count);
        QFETCH(QString, error);
        const QString head = "object TSample\r\n";
        const QString tail = QString::fromUtf8("\r\n  Password = 'é'\r\nend\r\n");
        enum Encoding { Utf8, Utf16, Windows1252, Memory };
        QTemporaryDir dir;
        const QString path = dir.filePath("c.vdxc");
        for (Encoding encoding : {Utf8, Utf16, Windows1252, Memory}) {
            // Units of the fragment in this encoding: bytes, or UTF-16 units.
            QByteArray encodedFragment = fragment.toUtf8();
            if (encoding == Windows1252) {
                QStringEncoder cp1252("windows-1252");
                encodedFragment = cp1252.encode(fragment);
                // Fragments that Windows-1252 cannot represent are skipped for that encoding only.
                if (cp1252.hasError()) continue;
            }
            // The cut is measured in the units the reader's pieces are counted in: bytes for the
            // two byte encodings, UTF-16 units for the UTF-16 file and for memory.
            const qsizetype length = encoding == Utf8 || encoding == Windows1252 ? encodedFragment.size() : fragment.size();
            // Running from -1 to length + 1 moves the piece boundary from just before the
            // fragment, through every unit in it, to just after it.
            for (qsizetype cut = -1; cut <= length + 1; ++cut) {
                const QByteArray tag = QByteArray::number(int(encoding)) + " cut at " + QByteArray::number(cut);
                // The head and padding are ASCII, so the fragment starts kTextFormPieceUnits - cut
                // units into the text, whatever the encoding. That puts the boundary cut units
                // into the fragment.
                const QString text = head + QString(kTextFormPieceUnits - cut - head.size(), ' ') + fragment + tail;
                TSample s;
                try {
                    if (encoding == Memory) {
                        LoadComponentFromStrings(&s, linesOf(text), false);
                    } else {
                        QByteArray bytes;
                        if (encoding == Utf8) {
                            bytes = text.toUtf8();
                        } else if (encoding == Utf16) {
                            bytes = "\xFF\xFE";
                            bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
                        } else {
                            bytes = QStringEncoder("windows-1252").encode(text);
                        }
                        testsupport::writeTestFile(path, bytes);
                        LoadComponentFromFile(&s, path, false);
                    }
                    // Reaching this line means no exception was thrown, which is correct only for
                    // rows with no expected error.
                    QVERIFY2(error.isEmpty(), tag);
                } catch (const EParserError &e) {
                    QVERIFY2(e.message() == error, tag + ": " + e.message().toUtf8());
                    // After the expected error there is no object state left to check.
                    continue;
                }
                QVERIFY2(s.title == title, tag + ": " + s.title.toUtf8());
                QVERIFY2(s.count == count, tag);
                // The é in Password comes after the fragment, so it checks that everything past
                // the cut is still read correctly.
                QVERIFY2(s.password == QString::fromUtf8("é"), tag + ": " + s.password.toUtf8());
            }
        }
    }

    // A signature where text is expected (a second one, or one inside the
    // text) is a character the stream does not know: a parse error.
    void misplacedSignaturesAreParseErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("signature twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "object TSample\r\nend\r\n");
        QTest::newRow("signature as a name") << QByteArray("object TSample\r\n  \xEF\xBB\xBF = 1\r\nend\r\n");
        // Only the first two bytes of the UTF-8 signature, directly followed by text.
        QTest::newRow("cut signature") << QByteArray("\xEF\xBB" "object TSample\r\nend\r\n");
    }
    void misplacedSignaturesAreParseErrors()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("c.vdxc");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TSample s;
        // Starts true, so the test fails unless the load either returns false or throws a parse
        // error.
        bool loaded = true;
        try {
            loaded = LoadComponentFromFile(&s, path, false);
        } catch (const EParserError &) {
            loaded = false;
        }
        QVERIFY(!loaded);
    }
};

// QTEST_MAIN supplies main(), creating the application object that Qt Test needs before it runs
// the slots.
QTEST_MAIN(TestDfmUtils)
#include "tst_qvDfmUtils.moc"
