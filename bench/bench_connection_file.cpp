// Connection files: writing and reading one large file, and listing many.
//   bench_connection_file write FILE ITEMS SQL_MB JSON   a file whose query tab has ITEMS history
//                                                        entries holding SQL_MB of SQL in all; the
//                                                        same data as JSON for the reference
//   bench_connection_file read FILE [--digest]           read it back as the program does
//   bench_connection_file copy FILE OUT                  read FILE and write it to OUT
//   bench_connection_file makelist DIR COUNT KB          COUNT files of about KB each (and DIR/json)
//   bench_connection_file list DIR [--digest]            read every *.vdxc of DIR, as the list does
// Prints "seconds=..." for the timed part only. With --digest, read and list
// also print "items=N chars=M", what they read, to compare with the
// reference: a run of its own, since opening a connection file leaves the
// history's lines as they were read and never turns them into UTF-16.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "VandrelDbExplorerClasses.h"
#include "qvDfmUtils.h"

class TBenchQueryTab : public TVandrelDbExplorerTab {
    Q_OBJECT
    Q_PROPERTY(TTabHistory *History READ History)
public:
    Q_INVOKABLE explicit TBenchQueryTab(TComponent *owner = nullptr)
        : TVandrelDbExplorerTab(owner), history(new TTabHistory(this))
    {
    }
    TTabHistory *History() const { return history; }
    QWidget *CreateFrame() override { return nullptr; }
    TTabHistory *history;
};

namespace {

// One line of SQL of about 80 characters, with a quote and a non-ASCII name now and then.
QString sqlLine(int i)
{
    return QString("select c.id, c.name, o.total from customer c join orders o on o.customer = c.id "
                   "where c.city = '%1' -- %2")
        .arg(i % 7 ? QString("Dublin") : QString::fromUtf8("O''Brien Zürich"))
        .arg(i);
}

TVandrelExplorerFile *makeFile(int items, qint64 sqlBytes, QJsonObject *json)
{
    auto *file = new TVandrelExplorerFile;
    file->Description()->SetLines({"Benchmark connection"});
    auto *tab = new TBenchQueryTab(file);
    tab->SetLoading(true);
    tab->SetDescription("Query");
    tab->SetLoading(false);
    file->Tabs()->AddObject("Query", tab);
    QJsonArray history;
    const qint64 perItem = sqlBytes / items;
    int line = 0;
    for (int i = 0; i < items; ++i) {
        QStringList lines;
        for (qint64 n = 0; n < perItem; n += lines.last().size() + 2) lines << sqlLine(line++);
        tab->history->Add()->SQL()->SetLines(lines);
        if (json) history.append(QJsonObject{{"SQL", QJsonArray::fromStringList(lines)}});
    }
    if (json) {
        *json = QJsonObject{{"Description", QJsonArray{"Benchmark connection"}},
                            {"ActiveTab", 0},
                            {"Tabs", QJsonArray{QJsonObject{{"Class", "TBenchQueryTab"},
                                                            {"Description", "Query"},
                                                            {"History", history}}}}};
    }
    return file;
}

void writeJson(const QString &path, const QJsonObject &json)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw EFileError("cannot write " + path);
    f.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// What was read, to compare with the reference: history items and the
// characters of their SQL.
struct Digest {
    qint64 items = 0;
    qint64 chars = 0;
    void add(const TVandrelExplorerFile &file)
    {
        for (const TBenchQueryTab *tab : file.findChildren<TBenchQueryTab *>()) {
            for (int i = 0; i < tab->history->Count(); ++i) {
                const TStringList *sql = tab->history->Items(i)->SQL();
                ++items;
                for (int l = 0; l < sql->Count(); ++l) chars += sql->Strings(l).size();
            }
        }
    }
    void print() const { std::printf("items=%lld chars=%lld\n", qlonglong(items), qlonglong(chars)); }
};

void readOne(const QString &path, Digest *digest)
{
    TVandrelExplorerFile file;
    LoadComponentFromFile(&file, path, false);
    if (digest) digest->add(file);
}

int run(const QStringList &args)
{
    RegisterClass<TBenchQueryTab>();
    const QString mode = args.value(1);
    QElapsedTimer timer;
    if (mode == "write" && args.size() == 6) {
        QJsonObject json;
        std::unique_ptr<TVandrelExplorerFile> file(makeFile(args[3].toInt(), args[4].toLongLong() << 20, &json));
        timer.start();
        WriteConnectionFile(file.get(), args[2]);
        const double seconds = timer.nsecsElapsed() / 1e9;
        writeJson(args[5], json);
        std::printf("seconds=%.3f bytes=%lld\n", seconds, QFileInfo(args[2]).size());
        return 0;
    }
    const bool withDigest = args.size() == 4 && args[3] == "--digest";
    if (mode == "read" && (args.size() == 3 || withDigest)) {
        timer.start();
        Digest digest;
        readOne(args[2], withDigest ? &digest : nullptr);
        std::printf("seconds=%.3f\n", timer.nsecsElapsed() / 1e9);
        if (withDigest) digest.print();
        return 0;
    }
    if (mode == "copy" && args.size() == 4) {
        timer.start();
        TVandrelExplorerFile file;
        LoadComponentFromFile(&file, args[2], false);
        // As an edited connection is written back: the tabs read are the
        // tabs written.
        for (TComponent *c : file.Components())
            if (auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c)) file.Tabs()->AddObject(tab->Description(), tab);
        WriteConnectionFile(&file, args[3]);
        std::printf("seconds=%.3f\n", timer.nsecsElapsed() / 1e9);
        return 0;
    }
    if (mode == "makelist" && args.size() == 5) {
        QDir dir(args[2]);
        dir.mkpath("json");
        for (int i = 0; i < args[3].toInt(); ++i) {
            QJsonObject json;
            std::unique_ptr<TVandrelExplorerFile> file(makeFile(20, args[4].toLongLong() << 10, &json));
            WriteConnectionFile(file.get(), dir.filePath(QString("conn%1.vdxc").arg(i)));
            writeJson(dir.filePath(QString("json/conn%1.json").arg(i)), json);
        }
        return 0;
    }
    if (mode == "list" && (args.size() == 3 || withDigest)) {
        QDir dir(args[2]);
        timer.start();
        const QStringList names = dir.entryList({"*.vdxc"}, QDir::Files, QDir::Name);
        Digest digest;
        for (const QString &name : names) readOne(dir.filePath(name), withDigest ? &digest : nullptr);
        std::printf("seconds=%.3f files=%lld\n", timer.nsecsElapsed() / 1e9, qlonglong(names.size()));
        if (withDigest) digest.print();
        return 0;
    }
    std::fprintf(stderr, "usage: see the top of bench_connection_file.cpp\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

#include "bench_connection_file.moc"
