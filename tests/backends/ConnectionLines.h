#pragma once
// A connection's settings as a connection file holds them: the
// "Connection." lines written for it, and a connection filled from such lines.

#include <QtTest>

#include "VandrelDatabaseConnection.h"
#include "qvDfmUtils.h"

// A root object that holds a connection the way the connection file does:
// its settings are written as "Connection." lines.
class TSettingsRoot : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TPersistent *Connection READ Connection)
public:
    explicit TSettingsRoot(TConnection *connection) : m_connection(connection) {}
    TPersistent *Connection() const { return m_connection; }

private:
    TConnection *m_connection;
};

namespace connectionlines {

inline QStringList connectionLines(TConnection *c)
{
    TSettingsRoot root(c);
    TStringList lines;
    ComponentToStrings(&root, &lines);
    // A long value continues on the following lines ("+" pieces): they are
    // joined to their property line.
    QStringList out;
    bool inConnection = false;
    for (const QString &raw : lines.Lines()) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Connection."))) {
            out << line;
            inConnection = true;
        } else if (inConnection && line.startsWith(QLatin1Char('\''))) {
            out.last() += QLatin1Char(' ') + line;
        } else {
            inConnection = false;
        }
    }
    return out;
}

inline void readLines(TConnection *c, const QStringList &connectionLines)
{
    TSettingsRoot root(c);
    TStringList lines;
    QStringList all{QStringLiteral("object TSettingsRoot")};
    for (const QString &l : connectionLines) all << QStringLiteral("  ") + l;
    all << QStringLiteral("end");
    lines.SetLines(all);
    QVERIFY(LoadComponentFromStrings(&root, &lines, false));
}

} // namespace connectionlines
using namespace connectionlines;
