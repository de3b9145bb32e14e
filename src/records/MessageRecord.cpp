/*
 * Keeps a stored row and the errors filed under its message reference in step. A load reads the
 * row first, then starts a fresh error list and fills it by the reference found in the row. A save
 * goes through the base class, which calls AfterRowWrite to save or delete the errors along with
 * the row. Apply may then save a second time to store a reference made from the key.
 */
#include "records/MessageRecord.h"

#include "store/CDataBase.h"
#include "store/RecordSet.h"
#include "store/Sql.h"

namespace Quarn {

MessageRecord::MessageRecord(const RecordDefinition &definition,
                             int referenceColumn,
                             int enquiryReferenceColumn,
                             QLatin1StringView automaticReferencePrefix)
    : StoredRecord(definition)
    , m_referenceColumn(referenceColumn)
    , m_enquiryReferenceColumn(enquiryReferenceColumn)
    , m_automaticReferencePrefix(automaticReferencePrefix)
{
    // The other methods use m_errors without testing it, so a list must exist from construction
    // on.
    NewErrorList();
}

MessageRecord::~MessageRecord() = default;

// The old list is destroyed with its unsaved errors and any pending clear flag, so a reference
// taken from ErrorList() must not be kept across a reset or load.
void MessageRecord::NewErrorList()
{
    m_errors = std::make_unique<OxaMessageErrors>();
    m_errors->SetDataSource(DataSource());
}

void MessageRecord::ResetToNew()
{
    ResetToDefaults();
    NewErrorList();
    ResetOwnState();
}

void MessageRecord::SetDataSource(std::shared_ptr<CDataBase> dataSource)
{
    // The base gets a copy of the pointer first; the move into the error list has to come last.
    StoredRecord::SetDataSource(dataSource);
    m_errors->SetDataSource(std::move(dataSource));
}

void MessageRecord::SetToDeleteErrors()
{
    m_errors->SetSetToClear(true);
    // The flag sits on the error list, and Apply returns early for an unchanged record, so the
    // record itself is marked as well.
    SetIsDirty(true);
}

void MessageRecord::LoadByRecordSet(const RecordSet &recordSet)
{
    // The row comes first because the reference is read from its fields. The list is replaced even
    // when no errors are then loaded, so none remain from the previous row.
    StoredRecord::LoadByRecordSet(recordSet);
    NewErrorList();
    ResetOwnState();
    const QString reference = TextField(m_referenceColumn);
    if (!IsNew() && !reference.isEmpty())
        m_errors->Load(reference);
}

void MessageRecord::LoadByRecordSet(const RecordSet &recordSet,
                                    OxaMessageErrors::ErrorsByReference &loadedErrors)
{
    StoredRecord::LoadByRecordSet(recordSet);
    NewErrorList();
    ResetOwnState();
    // LoadFrom takes the errors out of the map, so each group is handed to one record only.
    if (!IsNew())
        m_errors->LoadFrom(TextField(m_referenceColumn), loadedErrors);
}

void MessageRecord::AfterRowWrite(RowAction action)
{
    if (action == RowAction::Delete) {
        // Deletes by the reference in the table, which also covers errors this list does not hold.
        // Emptying the list then keeps the SaveErrors step below from running for a deleted
        // record.
        Database().Execute("DELETE FROM OXA_MSG_ERROR WHERE OxaMsgReference="
                           + Sql::Text(TextField(m_referenceColumn)));
        m_errors->Clear();
    }
    if (m_errors->Count() > 0)
        SaveErrors(*m_errors);
}

void MessageRecord::Apply()
{
    if (!IsDirty())
        return;
    StoredRecord::Apply();
    // The key is final only after the first save, so the reference is made now and needs a second
    // one: prefix "QC3:" and key 42 give "QC3:42". A deleted record has no row left to carry it.
    if (!IsDeleted() && TextField(m_enquiryReferenceColumn).isEmpty()) {
        SetField(m_enquiryReferenceColumn, m_automaticReferencePrefix + Key());
        StoredRecord::Apply();
    }
}

} // namespace Quarn
