#pragma once
// The kind "ADO": a database reached through a connection string the user
// types or builds in the data-link dialog. Here that is unixODBC: an ODBC
// string is used as typed, and the common Windows provider strings are
// translated when the connection opens (AdoConnectString.h).

#include <QWidget>

#include "CustomConnectionADO.h"

class QLineEdit;
class QPushButton;
class TConnectionADO;

class TConnectionADOFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionADOFrame(TConnectionADO *connection, QWidget *parent = nullptr);
    TConnectionADO *FConnection;
    QLineEdit *eConnectionString;
    QPushButton *btnDefine;
    // Opens the data-link dialog on the edit's text; a confirmed string
    // replaces it.
    void btnDefineClick();
};

class TConnectionADO : public TCustomConnectionADO {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE SetConnectionString)
    Q_CLASSINFO("ConnectionName", "ADO")

public:
    Q_INVOKABLE explicit TConnectionADO(QObject *parent = nullptr);

    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    QWidget *CreateEditFrame() override;
};
