#pragma once
// Building blocks of the settings frames of the SQL kinds: a "Database"
// heading over a bevel line, then rows of a label and its control. Labels
// carry their accelerator and move the focus to their control.

#include <QComboBox>
#include <QString>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// An editable combo box that reports when its list is about to drop down, so
// the list can be filled first.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownComboBox(QWidget *parent = nullptr);
    std::function<void()> OnDropDown;
    void showPopup() override;
};

class TUniFrameBuilder {
public:
    // The frame's section heading over its bevel line.
    explicit TUniFrameBuilder(QWidget *frame, const QString &heading = QStringLiteral("Database"));

    QLabel *lastLabel() const { return m_lastLabel; }
    QLineEdit *addEdit(const QString &caption, const QString &name);
    // A password edit that shows "*" for each character, with the check box
    // "Save password" beside it.
    QLineEdit *addPassword(QCheckBox **savePassword);
    QComboBox *addList(const QString &caption, const QString &name, const QStringList &items);
    TDropDownComboBox *addDatabaseList();
    // An edit with a "..." button that picks a file through the file dialog
    // with filter; the chosen name replaces the edit's text.
    QLineEdit *addFileEdit(const QString &caption, const QString &name, const QString &filter);
    QCheckBox *addCheck(const QString &caption, const QString &name);
    // A control on a row of its own, right of the labels.
    void addWidget(QWidget *widget);
    // A line of explanation under the controls, wrapped.
    QLabel *addNote(const QString &text);
    // Ends the rows: the space below stays empty.
    void finish();

private:
    QLabel *label(const QString &caption, QWidget *buddy);
    QWidget *m_frame;
    QGridLayout *m_grid;
    int m_row = 0;
    QLabel *m_lastLabel = nullptr;
};
