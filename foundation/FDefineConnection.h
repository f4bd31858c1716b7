#pragma once
// The define-connection dialog: the user names a connection, picks its kind,
// fills in the kind's settings frame and can test the connection. The caller
// reads eName, the description lines and Connection() after OK.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TConnection;

class TDefineConnectionForm : public QDialog {
    Q_OBJECT
public:
    // The type list offers the registered connection classes, ordered by
    // class name and shown by their display names; none is selected.
    explicit TDefineConnectionForm(QWidget *parent = nullptr);
    ~TDefineConnectionForm() override;

    // The connection being edited, of the chosen kind; nullptr before a kind
    // is chosen. Owned by the dialog.
    TConnection *Connection() const { return FConnection; }
    // Shows a copy of AConnection's settings: its kind, its Coded flag and
    // its settings in the frame.
    void EditConnection(TConnection *AConnection);
    // The description as lines.
    QStringList DescriptionLines() const;

    QLineEdit *eName;
    QComboBox *cbConnectionType;
    QCheckBox *cbEncode;
    QPlainTextEdit *mDescription;
    QPushButton *btnTest;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    // Replaces the connection by a fresh one of the selected class and shows
    // its settings frame.
    void ChangeConnectionType();
    void okClicked();
    void testClicked();
    // Ctrl+Shift+P: the settings frame's password edits show their text.
    void revealPasswords();
    void freeConnection();

    TConnection *FConnection = nullptr;
    QWidget *FFrame = nullptr;
    QVBoxLayout *FFrameLayout;
};
