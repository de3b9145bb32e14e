#pragma once

#include "records/OxaMessageErrors.h"
#include "store/StoredRecord.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>

namespace Quarn {

class RecordSet;

// What an enquiry and a response share: a stored record that carries a
// message reference and owns the list of the errors stored under it. The
// errors are read with the row, saved in the same nesting level as the row,
// and deleted with it. A record saved without an enquiry reference is given
// one made of its key, saved at once.
class MessageRecord : public StoredRecord
{
public:
    // referenceColumn holds the message reference, enquiryReferenceColumn
    // the enquiry reference that automaticReferencePrefix and the key make
    // when it is empty after a save.
    MessageRecord(const RecordDefinition &definition,
                  int referenceColumn,
                  int enquiryReferenceColumn,
                  QLatin1StringView automaticReferencePrefix);
    ~MessageRecord() override;

    // The number the first save uses for the key in place of the key
    // table's counter (the predecessor's line number); -1 for the counter.
    void SetV2AutoIncrementValue(qint32 value) { m_v2AutoIncrementValue = value; }
    // The next save deletes every stored error of the record.
    void SetToDeleteErrors();

    void SetDataSource(std::shared_ptr<CDataBase> dataSource) override;

    // The row with its errors, read in a query of their own.
    void LoadByRecordSet(const RecordSet &recordSet) override;
    // The same from a row of a list load whose errors were read with it.
    void LoadByRecordSet(const RecordSet &recordSet,
                         OxaMessageErrors::ErrorsByReference &loadedErrors);

    void Apply() override;

protected:
    // The record's own list, replaced by every reset and load.
    OxaMessageErrors &ErrorList() const { return *m_errors; }
    // Back to a new blank record with a new empty error list.
    void ResetToNew();
    // Saves the held errors after the row was written.
    virtual void SaveErrors(OxaMessageErrors &errors) = 0;
    // What a subclass keeps outside the fields goes back to its defaults.
    virtual void ResetOwnState() {}

    qint32 KeyCounterOverride() const override { return m_v2AutoIncrementValue; }
    bool SavesInOwnLevel() const override { return true; }
    void AfterRowWrite(RowAction action) override;

private:
    void NewErrorList();

    int m_referenceColumn;
    int m_enquiryReferenceColumn;
    QString m_automaticReferencePrefix;
    std::unique_ptr<OxaMessageErrors> m_errors;
    qint32 m_v2AutoIncrementValue = -1;
};

} // namespace Quarn
