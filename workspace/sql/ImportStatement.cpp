#include "sql/ImportStatement.h"

#include <QBitArray>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <memory>

#include "ConnectionFileTrust.h"
#include "sql/SqlStatements.h"
#include "UiServices.h"
#include "VandrelDbExplorerClasses.h"
#include "dataset/DataSet.h"

namespace {

bool isLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
bool isSeparator(QChar c) { return c == QLatin1Char(' ') || isLineBreak(c); }

// Finds the keywords of one statement and cuts the clauses between them.
class ClauseCutter {
public:
    explicit ClauseCutter(const QString &statement) : s(statement), code(SqlCodeMask(statement)) {}

    struct Match {
        int start = -1; // first character of the keyword
        int end = -1;   // just after it
        bool found() const { return start >= 0; }
    };

    // The first occurrence of keyword at or after from: its words parted by
    // one blank or one line break, a blank, a line break or the text's edge
    // on both sides, and nothing of it inside a literal or comment.
    Match find(const QString &keyword, int from) const
    {
        const QStringList words = keyword.split(QLatin1Char(' '));
        const int n = int(s.size());
        for (int p = qMax(0, from); p < n; ++p) {
            if (p > 0 && !isSeparator(s.at(p - 1))) continue;
            const int end = matchAt(words, p);
            if (end >= 0 && (end == n || isSeparator(s.at(end)))) return {p, end};
        }
        return {};
    }

    // The clause after keyword (searched from `from`), up to the first of
    // followers found after it; an empty follower is the end of the text.
    // next receives where the following keyword search begins.
    QString cut(const QString &keyword, const QStringList &followers, bool required, int from, int *next) const
    {
        const Match key = find(keyword, from);
        if (!key.found()) {
            if (required) fail(keyword);
            return QString();
        }
        if (next) *next = key.end;
        QString missing;
        for (const QString &follower : followers) {
            if (follower.isEmpty()) return s.mid(key.end).trimmed();
            const Match f = find(follower, key.end);
            if (f.found()) return s.mid(key.end, f.start - key.end).trimmed();
            missing = follower;
        }
        fail(missing);
    }

    [[noreturn]] static void fail(const QString &keyword)
    {
        throw Exception(QStringLiteral("Can't find %1 keyword.").arg(keyword));
    }

private:
    // The end of the words matched at p, or -1.
    int matchAt(const QStringList &words, int p) const
    {
        const int n = int(s.size());
        for (int w = 0; w < words.size(); ++w) {
            if (w > 0) {
                // Exactly one blank or one line break (CR LF counts as one).
                if (p >= n || !isSeparator(s.at(p))) return -1;
                if (s.at(p) == QLatin1Char('\r') && p + 1 < n && s.at(p + 1) == QLatin1Char('\n')) ++p;
                ++p;
            }
            const QString &word = words.at(w);
            if (p + word.size() > n) return -1;
            if (QStringView(s).mid(p, word.size()).compare(word, Qt::CaseInsensitive) != 0) return -1;
            for (int i = p; i < p + word.size(); ++i)
                if (!code.testBit(i)) return -1;
            p += int(word.size());
        }
        return p;
    }

    const QString &s;
    QBitArray code;
};

} // namespace

TImportStatement ParseImportStatement(const QString &statement)
{
    const ClauseCutter cutter(statement);
    const QString kImport = QStringLiteral("IMPORT");
    const QString kConnection = QStringLiteral("FROM CONNECTION");
    const QString kInto = QStringLiteral("INTO");
    const QString kFields = QStringLiteral("FIELDS");
    const QString kKeyFields = QStringLiteral("KEY FIELDS");
    const QString kMode = QStringLiteral("MODE");

    TImportStatement result;
    int next = 0;
    result.SourceSelect = cutter.cut(kImport, {kConnection}, true, next, &next);
    result.ConnectionName = cutter.cut(kConnection, {kInto}, true, next, &next);
    result.TableName = cutter.cut(kInto, {kFields}, true, next, &next);
    result.Fields = cutter.cut(kFields, {kKeyFields, kMode, QString()}, true, next, &next);
    int modeFrom = next;
    result.KeyFields = cutter.cut(kKeyFields, {kMode}, false, next, &modeFrom);
    result.Mode = cutter.cut(kMode, {QString()}, false, modeFrom, nullptr).toUpper();
    return result;
}

QString ImportConnectionFile(const QString &connectionName)
{
    const QString exact = ConnectionFilePath(connectionName);
    if (QFileInfo::exists(exact)) return exact;
    const QString suffix = QStringLiteral(".vdxc");
    const QDir folder(DataFolder());
    for (const QString &entry : folder.entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden)) {
        const QString name = entry.left(entry.size() - suffix.size());
        if (name.compare(connectionName, Qt::CaseInsensitive) == 0) return folder.filePath(entry);
    }
    return exact;
}

int ExecuteImportStatement(const QString &Statement, const TVandrelParams *Params, TConnection &Destination,
                           const TOnImportRecordError &RecordError)
{
    struct Cleanup {
        TConnection &destination;
        TOnImportRecordError previous;
        std::unique_ptr<TVandrelExplorerFile> file;
        std::unique_ptr<TDataSet> source;
        ~Cleanup()
        {
            source.reset();
            if (file && file->Connection()) {
                try {
                    file->Connection()->Close();
                } catch (...) {
                }
            }
            file.reset();
            // The handler belongs to this statement; it must not outlive it.
            destination.SetOnImportRecordError(previous);
            UiServices::status().setStatusText(0, QStringLiteral(" Ready"));
        }
    } cleanup{Destination, Destination.OnImportRecordError(), nullptr, nullptr};

    const TImportStatement s = ParseImportStatement(Statement);
    cleanup.file = std::make_unique<TVandrelExplorerFile>();
    cleanup.file->SetFileName(s.ConnectionName);
    // Read as the connection list opens a file: what of it is not the user's
    // own makes nothing when it opens.
    LoadConnectionFile(cleanup.file.get(), ImportConnectionFile(s.ConnectionName), true);
    TConnection *source = cleanup.file->Connection();
    if (!source)
        throw Exception(QStringLiteral("The connection file of \"%1\" names no connection.").arg(s.ConnectionName));
    source->Open();
    // Read once from start to end: rows are let go as they are imported.
    cleanup.source.reset(source->OpenQuery(nullptr, s.SourceSelect, Params, true));
    cleanup.source->Open();
    Destination.SetOnImportRecordError(RecordError);
    return Destination.Import(cleanup.source.get(), s.TableName, s.Fields, s.KeyFields, s.Mode);
}
