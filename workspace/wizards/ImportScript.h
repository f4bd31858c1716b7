#pragma once
// The IMPORT script the import-script wizard writes, and the small rules of
// its field and key-field lists, apart from the wizard's widgets.
//
// The script: with a new table, the destination's CREATE TABLE statement, a
// line "GO" (so the query tab runs the two statements one after the other),
// then the IMPORT statement on six lines in this order, CR LF between lines
// and none after the last:
//   IMPORT <source SELECT>
//   FROM CONNECTION <source connection>
//   INTO <destination table>
//   FIELDS <field list>
//   KEY FIELDS <key fields>     (empty line when there are none)
//   MODE SKIP|OVERWRITE|DELETE  (empty line for appending)

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The import modes in the order of the wizard's list.
enum TImportWizardMode { imAppend, imSkip, imOverwrite, imDelete };

struct ImportScriptChoice {
    // With a new table: its CREATE statement; else empty.
    QString CreateStatement;
    QString SourceSQL;
    QString SourceConnection;
    QString DestTable;
    QStringList Fields;
    // Empty when key fields do not apply.
    QString KeyFields;
    int Mode = imAppend;
};

QString ComposeImportScript(const ImportScriptChoice &choice);

// A text's lines joined by CR LF, with no line break after the last (a
// break at the very end opens no further line).
QString JoinLinesCRLF(const QString &text);

// The rows of the field matching: one per destination field, in order,
// valued with the source field at the same position (empty when the source
// has fewer fields).
QList<QPair<QString, QString>> ProposeFieldRows(const QStringList &destFields, const QStringList &sourceFields);
// The destination fields of the rows whose value is not empty, in order.
QStringList ImportedFields(const QList<QPair<QString, QString>> &rows);
// keyFields with name added after a comma (no blank), or name alone.
QString AddKeyField(const QString &keyFields, const QString &name);
