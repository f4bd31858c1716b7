#pragma once
// Raw data (etOther): nothing is shown. A loaded file's bytes replace the
// field's value on OK (not at once: Cancel keeps the value); Save writes the
// bytes the field would get, the loaded ones when a file was loaded.

#include <QByteArray>
#include <optional>

#include "editors/FieldValueEditor.h"

class TRawValueEditor final : public TFieldValueEditor {
public:
    QWidget *Widget() override { return nullptr; }
    void ReadField(TField *) override {}
    void WriteField(TField *Field) override;
    QString OpenFilter() const override { return QStringLiteral("All Files (*.*)|*.*"); }
    QString DefaultExtension() const override { return QString(); }
    void LoadFile(const QString &FileName) override;
    void SaveFile(const QString &FileName, TField *Field) override;
    bool Loaded() const { return m_loaded.has_value(); }
    bool Changed() const override { return Loaded(); }

private:
    std::optional<QByteArray> m_loaded;
};
