// The object layer: published properties and their side metadata, the class
// registry, collections and string lists.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "Persistent.h"
#include "PublishedProperties.h"

// The base shape of the tests. Its class info "default:Visible" = "True" is what
// Published::declaredDefault reports for Visible.
class TShape : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_CLASSINFO("default:Visible", "True")
public:
    // Takes the owning component. The registry test expects ClassRegistry::create with an owner to
    // give an object listed in that owner's Components().
    Q_INVOKABLE explicit TShape(TComponent *owner = nullptr) : TComponent(owner) {}
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &s) { m_caption = s; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }

private:
    QString m_caption;
    // Starts as true, which matches the declared default "True".
    bool m_visible = true;
};

// Declares one property for each kind that Published::kindOf tells apart, plus a STORED false
// property, a property governed by a storedIf method, and a double that is unsupported.
class TBox : public TShape {
    Q_OBJECT
public:
    enum TFill { fsNone, fsSolid, fsHatch };
    Q_ENUM(TFill)
    enum TBorder { bdLeft = 0x1, bdTop = 0x2, bdRight = 0x4, bdAll = 0x7 };
    // bdAll is a combination of the three single bits, not a bit of its own, so setMembers never
    // names it.
    Q_DECLARE_FLAGS(TBorders, TBorder)
    Q_FLAG(TBorders)
private:
    // These properties are reported in this order, after the inherited Tag, Caption and Visible.
    // Password is stored only when isPasswordStored returns true, as named by its storedIf class
    // info.
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(TFill Fill MEMBER m_fill)
    Q_PROPERTY(TBorders Borders READ Borders WRITE SetBorders)
    Q_PROPERTY(QChar Mark MEMBER m_mark)
    Q_PROPERTY(uchar Alpha MEMBER m_alpha)
    Q_PROPERTY(short Offset MEMBER m_offset)
    Q_PROPERTY(uint Color MEMBER m_color)
    Q_PROPERTY(qlonglong Big MEMBER m_big)
    Q_PROPERTY(QString Password MEMBER m_password)
    Q_CLASSINFO("storedIf:Password", "isPasswordStored")
    Q_PROPERTY(QString Cache MEMBER m_cache STORED false)
    Q_PROPERTY(TStringList *Notes READ Notes)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
public:
    // Creates the Notes list with this box passed as its constructor argument. Notes has a getter
    // only.
    Q_INVOKABLE explicit TBox(TComponent *owner = nullptr) : TShape(owner), m_notes(new TStringList(this)) {}
    TStringList *Notes() const { return m_notes; }
    TBorders Borders() const { return m_borders; }
    void SetBorders(TBorders b) { m_borders = b; }
    // Q_INVOKABLE makes it reachable by name through the meta-object, which is how the storedIf
    // class info refers to it. storedRulesAndDefaults flips savePassword to change what isStored
    // answers for Password.
    Q_INVOKABLE bool isPasswordStored() const { return savePassword; }
    bool savePassword = false;

private:
    int m_width = 0;
    TFill m_fill = fsNone;
    // A default-constructed flags value has no bits set.
    TBorders m_borders;
    QChar m_mark;
    uchar m_alpha = 0;
    short m_offset = 0;
    uint m_color = 0;
    qlonglong m_big = 0;
    QString m_password, m_cache;
    TStringList *m_notes;
    double m_ratio = 0;
};

// Declares Width again.
class TWideBox : public TBox {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Depth MEMBER depth)
public:
    using TBox::TBox;
    // Always 99, so the tests can tell that reading Width on a TWideBox goes through this getter
    // and not through TBox's member.
    int Width() const { return 99; }
    void SetWidth(int) {}
    int depth = 0;
};

// Names a storedIf method that does not exist.
class TBroken : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Size MEMBER m_size)
    Q_CLASSINFO("storedIf:Size", "missing")
public:
    using TComponent::TComponent;
    // The storedIf class info above names a method that does not exist, so isStored on Size must
    // throw EConvertError.
    int m_size = 0;
};

class TPoint : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int X MEMBER x)
public:
    Q_INVOKABLE explicit TPoint(TCollection *c = nullptr) : TCollectionItem(c) {}
    // Copies x from another TPoint. Any other source goes to the base class. Collection Assign
    // relies on this to copy each item's x.
    void Assign(TPersistent *source) override
    {
        if (auto *p = qobject_cast<TPoint *>(source)) x = p->x;
        else TCollectionItem::Assign(source);
    }
    int x = 0;
};

static QStringList propertyNames(const QMetaObject *meta)
{
    QStringList names;
    for (const QMetaProperty &p : Published::properties(meta)) names << QString::fromLatin1(p.name());
    return names;
}

class TestPersistent : public QObject {
    Q_OBJECT
private slots:
    // Inherited properties come first (Tag, then TShape's two), then TBox's in declaration order.
    // QObject's own objectName is not published.
    void publishedPropertiesComeAncestorsFirst()
    {
        QCOMPARE(propertyNames(&TBox::staticMetaObject),
                 QStringList({"Tag", "Caption", "Visible", "Width", "Fill", "Borders", "Mark", "Alpha",
                              "Offset", "Color", "Big", "Password", "Cache", "Notes", "Ratio"}));
    }

    // TWideBox declares Width again. It must appear once and keep TBox's index 3, while reads use
    // TWideBox's getter (99). Depth, which is new, comes last.
    void aPropertyDeclaredAgainKeepsItsPlace()
    {
        const QStringList names = propertyNames(&TWideBox::staticMetaObject);
        QCOMPARE(names.count("Width"), 1);
        QCOMPARE(names.indexOf("Width"), 3);
        QCOMPARE(names.last(), QString("Depth"));
        TWideBox box;
        QCOMPARE(Published::readOrdinal(&box, Published::properties(box.metaObject()).at(3)), 99);
        QCOMPARE(Published::readOrdinal(&box, Published::find(box.metaObject(), "width")), 99);
    }

    // find matches the whole name regardless of letter case and searches inherited published
    // properties. It skips QObject's own properties and does not match a prefix.
    void propertiesAreFoundIgnoringCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        QTest::newRow("exact") << "Width" << "Width";
        QTest::newRow("lower") << "width" << "Width";
        QTest::newRow("upper") << "CAPTION" << "Caption";
        QTest::newRow("inherited") << "tag" << "Tag";
        QTest::newRow("missing") << "Height" << "";
        QTest::newRow("QObject's own") << "objectName" << "";
        QTest::newRow("prefix only") << "Wid" << "";
    }
    void propertiesAreFoundIgnoringCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        const QMetaProperty p = Published::find(&TBox::staticMetaObject, name);
        QCOMPARE(p.isValid() ? QString::fromLatin1(p.name()) : QString(), found);
    }

    // Every integer width maps to Integer, a Q_ENUM to Enumeration, a Q_FLAG to Set, QChar to
    // Character, a pointer to Object, and double to Unsupported.
    void kindsFollowTheDeclaredTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("bool") << "Visible" << int(Published::Kind::Boolean);
        QTest::newRow("int") << "Width" << int(Published::Kind::Integer);
        QTest::newRow("uchar") << "Alpha" << int(Published::Kind::Integer);
        QTest::newRow("qlonglong") << "Big" << int(Published::Kind::Integer);
        QTest::newRow("enum") << "Fill" << int(Published::Kind::Enumeration);
        QTest::newRow("flags") << "Borders" << int(Published::Kind::Set);
        QTest::newRow("QChar") << "Mark" << int(Published::Kind::Character);
        QTest::newRow("QString") << "Caption" << int(Published::Kind::String);
        QTest::newRow("object") << "Notes" << int(Published::Kind::Object);
        QTest::newRow("double") << "Ratio" << int(Published::Kind::Unsupported);
    }
    void kindsFollowTheDeclaredTypes()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(Published::kindOf(Published::find(&TBox::staticMetaObject, name))), kind);
    }

    void storedRulesAndDefaults()
    {
        TBox box;
        const QMetaObject *meta = box.metaObject();
        // Width uses the default STORED rule, Cache is declared STORED false, and Password depends
        // on isPasswordStored, which is false until savePassword is set.
        QVERIFY(Published::isStored(&box, Published::find(meta, "Width")));
        QVERIFY(!Published::isStored(&box, Published::find(meta, "Cache")));
        QVERIFY(!Published::isStored(&box, Published::find(meta, "Password")));
        box.savePassword = true;
        QVERIFY(Published::isStored(&box, Published::find(meta, "Password")));

        QCOMPARE(Published::declaredDefault(meta, Published::find(meta, "Visible")), QString("True"));
        QCOMPARE(Published::declaredDefault(meta, Published::find(meta, "Tag")), QString("0"));
        // Width has no declared default, so the result tests false.
        QVERIFY(!Published::declaredDefault(meta, Published::find(meta, "Width")));

        TBroken broken;
        QVERIFY_THROWS_EXCEPTION(EConvertError,
                                 Published::isStored(&broken, Published::find(broken.metaObject(), "Size")));
    }

    // fitsInteger checks the range of the property's own type. For example, Alpha (uchar) accepts
    // 0 to 255 and rejects 256 and -1, Mark (QChar) stops at 65535, Visible (bool) takes only 0
    // and 1, and Color (uint) reaches UINT_MAX.
    void ordinalsRoundTripWithinTheirRange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("int min") << "Width" << qint64(INT_MIN) << true;
        QTest::newRow("int max") << "Width" << qint64(INT_MAX) << true;
        QTest::newRow("int over") << "Width" << qint64(INT_MAX) + 1 << false;
        QTest::newRow("uchar 255") << "Alpha" << qint64(255) << true;
        QTest::newRow("uchar 256") << "Alpha" << qint64(256) << false;
        QTest::newRow("uchar -1") << "Alpha" << qint64(-1) << false;
        QTest::newRow("short -32768") << "Offset" << qint64(-32768) << true;
        QTest::newRow("short -32769") << "Offset" << qint64(-32769) << false;
        QTest::newRow("uint max") << "Color" << qint64(UINT_MAX) << true;
        QTest::newRow("uint over") << "Color" << qint64(UINT_MAX) + 1 << false;
        QTest::newRow("longlong min") << "Big" << std::numeric_limits<qint64>::min() << true;
        QTest::newRow("char 65535") << "Mark" << qint64(65535) << true;
        QTest::newRow("char 65536") << "Mark" << qint64(65536) << false;
        QTest::newRow("bool 1") << "Visible" << qint64(1) << true;
        QTest::newRow("bool 2") << "Visible" << qint64(2) << false;
        QTest::newRow("enum") << "Fill" << qint64(TBox::fsHatch) << true;
        QTest::newRow("set") << "Borders" << qint64(TBox::bdLeft | TBox::bdRight) << true;
    }
    void ordinalsRoundTripWithinTheirRange()
    {
        QFETCH(QString, name);
        QFETCH(qint64, value);
        QFETCH(bool, fits);
        TBox box;
        const QMetaProperty p = Published::find(box.metaObject(), name);
        QCOMPARE(Published::fitsInteger(p, value), fits);
        // Out-of-range rows stop here. Values that fit must survive writeOrdinal and readOrdinal
        // unchanged, including the qint64 minimum in Big.
        if (!fits) return;
        QVERIFY(Published::writeOrdinal(&box, p, value));
        QCOMPARE(Published::readOrdinal(&box, p), value);
    }

    void enumeratorsAndSetMembersByName()
    {
        const QMetaObject *meta = &TBox::staticMetaObject;
        const QMetaEnum fill = Published::find(meta, "Fill").enumerator();
        // Enumerator lookup ignores letter case, and an unknown name gives a result that tests
        // false.
        QCOMPARE(Published::enumValue(fill, u"FSHATCH"), qint64(TBox::fsHatch));
        QVERIFY(!Published::enumValue(fill, u"fsDotted"));
        const QMetaEnum borders = Published::find(meta, "Borders").enumerator();
        // Ascending bit order; bdAll is not a single bit and so never a member.
        QCOMPARE(Published::setMembers(borders, TBox::bdRight | TBox::bdLeft), QStringList({"bdLeft", "bdRight"}));
        QCOMPARE(Published::setMembers(borders, TBox::bdAll), QStringList({"bdLeft", "bdTop", "bdRight"}));
        QCOMPARE(Published::setMembers(borders, 0), QStringList());
    }

    // findClass ignores letter case. A base argument limits the answer to classes derived from it,
    // so TShape is not found under TBox. create with an owner adds the new object to the owner's
    // Components(). A failed create throws EClassNotFound whose message names the class.
    void registryFindsClassesIgnoringCaseAndByBase()
    {
        RegisterClass<TShape>();
        RegisterClass<TBox>();
        QCOMPARE(ClassRegistry::findClass("tbox"), &TBox::staticMetaObject);
        QCOMPARE(ClassRegistry::findClass("TBOX", &TShape::staticMetaObject), &TBox::staticMetaObject);
        QCOMPARE(ClassRegistry::findClass("TShape", &TBox::staticMetaObject), nullptr);
        QCOMPARE(ClassRegistry::findClass("TMissing"), nullptr);

        TComponent owner;
        TPersistent *made = ClassRegistry::create("tBox", &owner);
        QCOMPARE(made->ClassName(), QString("TBox"));
        QCOMPARE(owner.Components(), QList<TComponent *>({qobject_cast<TComponent *>(made)}));
        try {
            ClassRegistry::create("TShape", nullptr, &TBox::staticMetaObject);
            QFAIL("no exception");
        } catch (const EClassNotFound &e) {
            QCOMPARE(e.message(), QString("Class TShape not found"));
        }

        // Registering again replaces the entry and keeps its place and category.
        ClassRegistry::registerClass(&TShape::staticMetaObject, [](TComponent *o) { return new TShape(o); },
                                     "shapes");
        // Records TShape's place after the registration with the category "shapes". Registering
        // again with no category must keep both that place and "shapes", and must not add a second
        // entry.
        const qsizetype before = ClassRegistry::registeredClasses().indexOf(&TShape::staticMetaObject);
        RegisterClass<TShape>();
        QCOMPARE(ClassRegistry::categoryOf("tshape"), QString("shapes"));
        QCOMPARE(ClassRegistry::categoryOf("TBox"), QString());
        QCOMPARE(ClassRegistry::categoryOf("TMissing"), QString());
        QCOMPARE(ClassRegistry::registeredClasses().indexOf(&TShape::staticMetaObject), before);
        QCOMPARE(ClassRegistry::registeredClasses().count(&TShape::staticMetaObject), 1);
    }

    // Delete shifts the later items down and renumbers their Index(). An index past the end throws
    // EListError. Assign replaces the copy's earlier item with new items whose x is copied, so the
    // counts match but no item is shared.
    void collectionsOwnTheirItems()
    {
        TOwnedCollection<TPoint> points;
        for (int i = 0; i < 3; ++i) points.Add()->x = i * 10;
        QCOMPARE(points.Items(2)->Index(), 2);
        points.Delete(1);
        QCOMPARE(points.Count(), 2);
        QCOMPARE(points.Items(1)->x, 20);
        QCOMPARE(points.Items(1)->Index(), 1);
        QVERIFY_THROWS_EXCEPTION(EListError, points.Items(2));

        TOwnedCollection<TPoint> copy;
        copy.Add();
        copy.Assign(&points);
        QCOMPARE(copy.Count(), 2);
        QCOMPARE(copy.Items(1)->x, 20);
        QVERIFY(copy.Items(1) != points.Items(1));

        // A large collection clears and an item deleted on its own leaves the list.
        for (int i = 0; i < 20000; ++i) points.Add();
        // QPointer becomes null when its object is destroyed, so the last check proves that Clear
        // deletes the items rather than only dropping them from the list.
        QPointer<TPoint> last = points.Items(points.Count() - 1);
        delete points.Items(0);
        QCOMPARE(points.Count(), 20001);
        points.Clear();
        QCOMPARE(points.Count(), 0);
        QVERIFY(last.isNull());
    }

    // SetText breaks lines on CRLF, LF or a lone CR. A break at the end adds no empty last line,
    // but empty lines inside the text are kept. Text() joins the lines with CRLF and ends the last
    // one too. An empty list gives an empty string.
    void stringListsSplitTextOnEveryLineBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList({"a", "b"});
        QTest::newRow("lf, no last break") << "a\nb" << QStringList({"a", "b"});
        QTest::newRow("cr") << "a\rb\r" << QStringList({"a", "b"});
        QTest::newRow("empty lines kept") << "\r\n\r\nx" << QStringList({"", "", "x"});
        QTest::newRow("empty") << "" << QStringList();
    }
    void stringListsSplitTextOnEveryLineBreak()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        TStringList list;
        list.SetText(text);
        QCOMPARE(list.Lines(), lines);
        QCOMPARE(list.Text(), lines.isEmpty() ? QString() : lines.join("\r\n") + "\r\n");
    }

    // A list read from a file keeps its lines as UTF-8 until one is asked
    // for; every way in must see the lines a plain list holds.
    void compactListsAnswerLikePlainOnes_data()
    {
        // Chooses the branch of observe run in this row.
        QTest::addColumn<int>("op");
        QTest::newRow("count and lines") << 0;
        QTest::newRow("one line") << 1;
        QTest::newRow("text") << 2;
        QTest::newRow("index of, ignoring case") << 3;
        QTest::newRow("add") << 4;
        QTest::newRow("insert and delete") << 5;
        QTest::newRow("set a line") << 6;
        QTest::newRow("objects") << 7;
        QTest::newRow("copy, then change the copy") << 8;
        QTest::newRow("clear") << 9;
    }
    void compactListsAnswerLikePlainOnes()
    {
        QFETCH(int, op);
        // Holds an empty line, non-ASCII text with a character outside the Basic Multilingual
        // Plane, and a tab, so a compact list has to round-trip each of them.
        const QStringList lines = {"select 1", "", QString::fromUtf8("where city = 'Zürich' \U0001F600"), "a\tb",
                                   "Last"};
        QObject marker;
        // Runs the chosen operation on one list and returns what it saw. Operations that change
        // the list run once on each list, so both start from the same lines.
        auto observe = [&](TStringList &l) -> QStringList {
            switch (op) {
            case 0: return QStringList{QString::number(l.Count())} + l.Lines();
            case 1: return {l.Line(2), l.Strings(2), l.Line(1), l.Line(4)};
            case 2: return {l.Text()};
            case 3: return {QString::number(l.IndexOf("LAST")), QString::number(l.IndexOf("none"))};
            case 4: l.Add("added"); return l.Lines();
            case 5: l.Insert(1, "x"); l.Delete(3); return l.Lines();
            case 6: l.SetStrings(0, "y"); return QStringList{l.Line(0)} + l.Lines();
            case 7: l.SetObjects(2, &marker); return {QString::number(l.Objects(2) == &marker), QString::number(l.Objects(1) == nullptr)};
            case 8: {
                TStringList copy;
                copy.Assign(&l);
                copy.Add("more");
                return l.Lines() + copy.Lines();
            }
            default: l.Clear(); return QStringList{QString::number(l.Count())} + l.Lines();
            }
        };
        TStringList plain, compact;
        plain.SetLines(lines);
        compact.SetLinesCompact(lines);
        QCOMPARE(compact.Count(), lines.size());
        // Both the answers and the lines left after a change must match between the compact and
        // the plain list.
        QCOMPARE(observe(compact), observe(plain));
        QCOMPARE(compact.Lines(), plain.Lines());
    }

    // A signature picks the encoding: UTF-8, UTF-16LE or UTF-16BE. Without one, valid UTF-8 is
    // taken as UTF-8. Anything else, including a sequence cut off at the end, is read as
    // Windows-1252, as the expected texts show.
    void textFilesAreDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("plain") << "plain";
        QTest::newRow("utf-8 signature") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9") << QString::fromUtf8("café");
        QTest::newRow("utf-8 without signature") << QByteArray("caf\xC3\xA9") << QString::fromUtf8("café");
        QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x80 \x96") << QString::fromUtf8("café € –");
        QTest::newRow("cut utf-8 sequence") << QByteArray("ab\xC3") << QString::fromUtf8("abÃ");
        // The length is given as 6 because the UTF-16 bytes hold NULs that would end a plain
        // literal.
        QTest::newRow("utf-16le") << QByteArray("\xFF\xFE" "a\0\xE9\0", 6) << QString::fromUtf8("aé");
        QTest::newRow("utf-16be") << QByteArray("\xFE\xFF\0a\0\xE9", 6) << QString::fromUtf8("aé");
    }
    void textFilesAreDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeTextFile(bytes), text);
    }

    // SaveToFile writes UTF-8 with no signature and puts CRLF after every line, including the
    // last. With the owner-only permissions it is given, the group and others read bits must stay
    // clear. LoadFromFile must give the same lines back, and a missing file throws EFileError.
    void stringListFilesAreWrittenWholeWithCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("lines.txt");
        TStringList list;
        list.SetLines({"one", QString::fromUtf8("zwei é")});
        list.SaveToFile(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("one\r\nzwei \xC3\xA9\r\n"));
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        TStringList back;
        back.LoadFromFile(path);
        QCOMPARE(back.Lines(), list.Lines());
        QVERIFY_THROWS_EXCEPTION(EFileError, back.LoadFromFile(dir.filePath("missing.txt")));
    }
};

QTEST_MAIN(TestPersistent)
#include "tst_persistent.moc"
