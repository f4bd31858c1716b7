#include "sqlengine/SqlEngineQuery.h"

#include "sqlengine/SqlEngine.h"

TSqlEngineQuery::TSqlEngineQuery(TSqlEngine *engine, TComponent *owner)
    : TSqlQuery(owner), m_engine(engine), m_live(engine && engine->LiveResults())
{
    if (engine) SetConnectionName(engine->ConnectionName());
    SetSelectRowId(m_live);
    // Edited rows go to the tables' own datasets, which refuse a fraction
    // for an integer field: refuse it here too rather than round it first.
    SetExactNumbers(m_live);
}

void TSqlEngineQuery::FindUpdateTarget(const QSqlRecord &columns)
{
    if (m_live) TSqlQuery::FindUpdateTarget(columns);
}

namespace {

// The table an SQLite "no such table" message names, without its schema.
QString missingTable(const QString &message)
{
    static const QLatin1String marker("no such table: ");
    const qsizetype at = message.indexOf(marker);
    if (at < 0) return {};
    QString name = message.mid(at + marker.size()).trimmed();
    for (const char *schema : {"main.", "temp."})
        if (name.startsWith(QLatin1String(schema), Qt::CaseInsensitive)) name = name.mid(qsizetype(qstrlen(schema)));
    return name;
}

} // namespace

TSqlEngineQuery::~TSqlEngineQuery() { Close(); }

TSqlEngine *TSqlEngineQuery::checkedEngine() const
{
    if (!m_engine) DatabaseError(QStringLiteral("The connection of this query is closed"));
    return m_engine;
}

template <class F>
void TSqlEngineQuery::statement(bool selecting, F &&body)
{
    TSqlEngine *engine = checkedEngine();
    engine->BeginStatement(selecting);
    try {
        // Each table the statement names is made visible when SQLite misses
        // it, and the statement runs again.
        for (;;) {
            try {
                body();
                break;
            } catch (const Exception &e) {
                if (!engine->CreateTable(missingTable(e.message()))) throw;
            }
        }
    } catch (const Exception &e) {
        engine->EndStatement();
        const QString refusal = engine->Refusal();
        if (!refusal.isEmpty() && e.message().contains(QLatin1String("not authorized"))) DatabaseError(refusal);
        if (const QString unread = engine->TableError(missingTable(e.message())); !unread.isEmpty())
            throw EDatabaseError(unread);
        throw;
    }
    engine->EndStatement();
}

QString TSqlEngineQuery::SelectStatement()
{
    const QString statement = TSqlQuery::SelectStatement();
    const QString where = FilterWhere();
    if (where.isEmpty()) return statement;
    // The statement's own line comment ends before the parenthesis.
    return QStringLiteral("SELECT * FROM (") + statement + QStringLiteral("\n)") + where;
}

void TSqlEngineQuery::InternalOpen()
{
    statement(true, [this] {
        TSqlQuery::InternalOpen();
        // Everything is read now: the result does not follow later changes,
        // and no statement stays open on the tables.
        while (InternalFetch(8192)) {
        }
    });
}

int TSqlEngineQuery::ExecSQL()
{
    statement(false, [this] { m_rowsAffected = TSqlQuery::ExecSQL(); });
    return m_rowsAffected;
}
