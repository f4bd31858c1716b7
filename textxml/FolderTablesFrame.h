#pragma once
// The part the settings frames of the text and XML kinds share: a heading
// over a bevel line, the folder edit with its "..." picker, the table list
// and the Add and Delete buttons. Each kind says what Add does and which
// names the list shows.

#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class TFolderTablesFrame : public QWidget {
    Q_OBJECT
public:
    TFolderTablesFrame(const QString &heading, const QString &folderCaption, QWidget *parent = nullptr);

    QLineEdit *eDatabase;
    QPushButton *btnDatabaseName;
    QListWidget *eTables;
    QPushButton *btnAdd;
    QPushButton *btnDelete;

    // The table names in order; the selection is kept where it can be.
    void ShowTables(const QStringList &names);
    // Where a kind adds controls of its own, below the buttons.
    QVBoxLayout *ExtraLayout() const { return m_extra; }

protected:
    // "&Add": the kind's table wizard; "&Delete": the selected table, after
    // the question "Delete selected table?".
    virtual void AddTable() = 0;
    virtual void DeleteTable(int index) = 0;

private:
    void chooseFolder();
    QVBoxLayout *m_extra;
};

// The chosen file lies right in folder (compared ignoring case, as the
// folder names on the platform the connection files come from are).
bool FileInFolder(const QString &fileName, const QString &folder);
// folder with a trailing '/' (unchanged when empty).
QString WithTrailingDelimiter(const QString &folder);
