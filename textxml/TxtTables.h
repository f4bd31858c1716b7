#pragma once
// The tables of a text-file connection as its connection file stores them:
// one TTxtTable per file of the folder, with the file's layout. The
// published properties, their order and when each is written are the
// connection file's format.

#include <QChar>
#include <QString>

#include "Persistent.h"
#include "TxtTypes.h"

class TTxtTable : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TTxtFields *Fields READ Fields WRITE SetFields)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(TxtEnums::TTxtFileType FileType READ FileType WRITE SetFileType)
    Q_PROPERTY(QChar Delimiter READ Delimiter WRITE SetDelimiter)
    Q_PROPERTY(bool CsvFormat READ CsvFormat WRITE SetCsvFormat)
    Q_PROPERTY(bool TrimStrings READ TrimStrings WRITE SetTrimStrings)
    Q_PROPERTY(TxtEnums::TTxtFileOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(QChar ThousandSeparator READ ThousandSeparator WRITE SetThousandSeparator)
    Q_PROPERTY(QChar DecimalSeparator READ DecimalSeparator WRITE SetDecimalSeparator)
    Q_PROPERTY(QString FloatFormat READ FloatFormat WRITE SetFloatFormat)
    Q_PROPERTY(QString DateFormat READ DateFormat WRITE SetDateFormat)
    Q_PROPERTY(QString EmptyDate READ EmptyDate WRITE SetEmptyDate)
    Q_PROPERTY(QString TimeFormat READ TimeFormat WRITE SetTimeFormat)
    Q_PROPERTY(QString EmptyTime READ EmptyTime WRITE SetEmptyTime)
    Q_PROPERTY(QString BoolTrue READ BoolTrue WRITE SetBoolTrue)
    Q_PROPERTY(QString BoolFalse READ BoolFalse WRITE SetBoolFalse)
    Q_CLASSINFO("default:FileName", "")
    Q_CLASSINFO("default:FloatFormat", "")
    Q_CLASSINFO("default:DateFormat", "")
    Q_CLASSINFO("default:EmptyDate", "")
    Q_CLASSINFO("default:TimeFormat", "")
    Q_CLASSINFO("default:EmptyTime", "")
    Q_CLASSINFO("default:BoolTrue", "")
    Q_CLASSINFO("default:BoolFalse", "")
public:
    Q_INVOKABLE explicit TTxtTable(TCollection *collection = nullptr);
    ~TTxtTable() override;

    TTxtFields *Fields() const { return FTxtFields; }
    void SetFields(TTxtFields *value);
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &value) { FFileName = value; }
    TTxtFileType FileType() const { return FFileType; }
    void SetFileType(TTxtFileType value) { FFileType = value; }
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar value) { FDelimiter = value; }
    bool CsvFormat() const { return FCsvFormat; }
    void SetCsvFormat(bool value) { FCsvFormat = value; }
    bool TrimStrings() const { return FTrimStrings; }
    void SetTrimStrings(bool value) { FTrimStrings = value; }
    TTxtFileOptions Options() const { return FOptions; }
    void SetOptions(TTxtFileOptions value) { FOptions = value; }
    QChar ThousandSeparator() const { return FThousandSeparator; }
    void SetThousandSeparator(QChar value) { FThousandSeparator = value; }
    QChar DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(QChar value) { FDecimalSeparator = value; }
    QString FloatFormat() const { return FFloatFormat; }
    void SetFloatFormat(const QString &value) { FFloatFormat = value; }
    QString DateFormat() const { return FDateFormat; }
    void SetDateFormat(const QString &value) { FDateFormat = value; }
    QString EmptyDate() const { return FEmptyDate; }
    void SetEmptyDate(const QString &value) { FEmptyDate = value; }
    QString TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(const QString &value) { FTimeFormat = value; }
    QString EmptyTime() const { return FEmptyTime; }
    void SetEmptyTime(const QString &value) { FEmptyTime = value; }
    QString BoolTrue() const { return FBoolTrue; }
    void SetBoolTrue(const QString &value) { FBoolTrue = value; }
    QString BoolFalse() const { return FBoolFalse; }
    void SetBoolFalse(const QString &value) { FBoolFalse = value; }

    // The table's name: FileName without extension.
    QString TableName() const;
    void Assign(TPersistent *source) override;

private:
    QString FFloatFormat;
    QString FBoolFalse;
    QString FBoolTrue;
    QChar FThousandSeparator = QChar(0);
    QString FDateFormat;
    QChar FDecimalSeparator = QChar(0);
    QString FEmptyDate;
    QString FTimeFormat;
    QString FEmptyTime;
    TTxtFileOptions FOptions;
    QString FFileName;
    TTxtFields *FTxtFields;
    QChar FDelimiter = QChar(0);
    TTxtFileType FFileType = tftDelimiter;
    bool FCsvFormat = false;
    bool FTrimStrings = false;
};

class TTxtTables : public TOwnedCollection<TTxtTable> {
    Q_OBJECT
public:
    explicit TTxtTables(QObject *owner = nullptr);
    ~TTxtTables() override;

    void SetItems(int index, TTxtTable *value) { Items(index)->Assign(value); }
    // The first table whose name equals Name ignoring the case of ASCII
    // letters; raises "Table %s doesn't exists." when none.
    TTxtTable *TableByName(const QString &Name) const;
};

// Whether a table's file name names a file right inside its folder: no
// folder part, no path separator, not "." or "..". Any other name could
// reach a file elsewhere and is treated as no table at all.
bool IsBareFileName(const QString &fileName);
