#pragma once
// A dataset held in memory: fill FieldDefs, call CreateDataSet (or Open),
// then append, edit and delete records freely. The records survive Close;
// opening again with other FieldDefs starts empty. Used for small results and
// in tests.

#include "dataset/DataSet.h"
#include "dataset/RecordStore.h"

class TMemDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TMemDataSet(TComponent *owner = nullptr);
    ~TMemDataSet() override;

    // Opens the dataset with its FieldDefs.
    void CreateDataSet() { Open(); }
    // Removes every record.
    void EmptyDataSet();
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool CanModify() const override { return Active() && !m_readOnly; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override;
    QVariant InternalValue(int record, int fieldIndex) const override;
    const TRecordStore *InternalStore() const override { return &m_store; }
    void InternalUpdate(int record, TRecordBuffer &buffer) override;
    int InternalInsert(int before, TRecordBuffer &buffer) override;
    void InternalDelete(int record) override;
    void InternalRefresh() override {}

private:
    TRecordStore m_store;
    TFieldDefs m_storedDefs;
    bool m_readOnly = false;
};
