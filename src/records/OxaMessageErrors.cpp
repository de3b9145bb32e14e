/*
 * Holds, loads and saves the errors of one message reference. They arrive either by Load, with a
 * query for one reference, or by LoadForReferences, which reads those of many records at once for
 * LoadFrom to hand out list by list. Both ways record the loaded reference, which a later clearing
 * save uses to find the rows to delete. ApplyWithMessageReference does the saving, and Apply is
 * the same save without a new reference.
 */
#include "records/OxaMessageErrors.h"

#include "foundation/Utils.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "store/Transaction.h"

namespace Quarn {

bool OxaMessageErrors::IsDirty() const
{
    // The flag counts as a change by itself; otherwise a clearing save of an unchanged list would
    // return before deleting anything.
    return m_setToClear || KeyedCollection::IsDirty();
}

OxaMessageErrors::Pointer OxaMessageErrors::Find(const QString &errorCode) const
{
    for (const Pointer &error : *this) {
        if (error->ErrorCode() == errorCode)
            return error;
    }
    // A null pointer tells the caller that no error has this code.
    return {};
}

// The returned pointer is the object held in the list, so the caller can go on setting its fields,
// as VQ3::AddError does with the reference.
OxaMessageErrors::Pointer OxaMessageErrors::AddError(const QString &errorCode,
                                                     const QString &errorDescription)
{
    auto error = std::make_shared<OxaMessageError>();
    error->SetErrorCode(errorCode);
    error->SetDescription(errorDescription);
    Add(error);
    return error;
}

QString OxaMessageErrors::KeyForAdd(OxaMessageError &error)
{
    if (!error.IsNew())
        return error.ID();
    // Padded to at least three digits: 7 gives "N007" and 1000 gives "N1000". The GUID in a new
    // error's ID field is not used as its key.
    return QStringLiteral("N%1").arg(NextTemporaryNumber(), 3, 10, QLatin1Char('0'));
}

void OxaMessageErrors::Load(const QString &oxaMsgReference)
{
    LoadBySQL("SELECT * FROM OXA_MSG_ERROR WHERE OxaMsgReference=" + Sql::Text(oxaMsgReference)
              + " ORDER BY ID");
    // Remembered even when no rows were found, since the clearing save deletes by this reference.
    m_loadedReference = oxaMsgReference;
}

OxaMessageErrors::ErrorsByReference OxaMessageErrors::LoadForReferences(CDataBase &database,
                                                                        const Sql &referenceQuery)
{
    ErrorsByReference loaded;
    // Joined rather than asked "IN (...)": SQLite then walks the selected
    // rows once and looks each reference up in the errors' index, instead
    // of first building a list of every reference (a hundred thousand in a
    // large export). DISTINCT keeps an error once when several rows carry
    // its reference, as IN did.
    auto rows = database.OpenRecordSet("WITH Referring(Reference) AS (" + referenceQuery
                                       + ") SELECT DISTINCT OXA_MSG_ERROR.* FROM Referring JOIN "
                                         "OXA_MSG_ERROR ON OXA_MSG_ERROR.OxaMsgReference="
                                         "Referring.Reference ORDER BY OXA_MSG_ERROR.ID");
    // Rows come in ID order and are appended, so each group keeps the order that Load would give.
    // These errors have no data source until LoadFrom sets one.
    for (; rows->HasRow(); rows->MoveNext())
        AddRead(*rows, loaded);
    database.CloseRecordSet(rows);
    return loaded;
}

void OxaMessageErrors::AddRead(const RecordSet &row, ErrorsByReference &loaded)
{
    auto error = std::make_shared<OxaMessageError>();
    error->LoadByRecordSet(row);
    // Groups go by the case-folded reference, so "ab1" and "AB1" share one; LoadFrom must look up
    // with the same CaseKey.
    loaded[CaseKey(error->OxaMsgReference())].push_back(std::move(error));
}

void OxaMessageErrors::LoadFrom(const QString &oxaMsgReference, ErrorsByReference &loaded)
{
    // Emptied before the lookup, so a reference without stored errors leaves an empty list rather
    // than the previous errors.
    Clear();
    const auto found = loaded.find(CaseKey(oxaMsgReference));
    if (found != loaded.end()) {
        for (const Pointer &error : std::as_const(*found)) {
            error->SetDataSource(DataSource());
            Add(error);
        }
        // Erased only after the loop, which reads through this iterator. The errors now belong to
        // this list, and a second call for the same reference finds none.
        loaded.erase(found);
    }
    m_loadedReference = oxaMsgReference;
}

void OxaMessageErrors::ApplyWithMessageReference(const QString &messageReference)
{
    if (!IsDirty())
        return;
    CDataBase &database = Database();
    // All the deletes or saves share one transaction, and Commit is reached only when none of them
    // has thrown.
    Transaction transaction(database);
    if (m_setToClear) {
        // A list never loaded has no stored errors of its own to delete.
        if (!m_loadedReference.isEmpty())
            database.Execute("DELETE FROM OXA_MSG_ERROR WHERE OxaMsgReference="
                             + Sql::Text(m_loadedReference));
        Clear();
        // Reset so that errors added after this save are stored by the next one instead of being
        // cleared again.
        m_setToClear = false;
    } else {
        for (const Pointer &error : *this) {
            if (!error->IsDirty())
                continue;
            error->SetDataSource(DataSource());
            // Set before Apply so that the row is written under the record's current reference.
            // Unchanged errors were skipped above and keep the one they have.
            if (!messageReference.isEmpty())
                error->SetOxaMsgReference(messageReference);
            error->Apply();
        }
    }
    transaction.Commit();
}

void OxaMessageErrors::Apply()
{
    ApplyWithMessageReference(QString());
}

QString OxaMessageErrors::ToString(bool includeCode) const
{
    QString text;
    for (const Pointer &error : *this) {
        // The break depends on the text so far, not on the position: without codes, empty
        // descriptions at the front add no blank lines. With codes, two errors give "E1 First", CR
        // LF, "E2 Second".
        if (!text.isEmpty())
            text += QLatin1String("\r\n");
        if (includeCode)
            text += error->ErrorCode() + QLatin1Char(' ');
        text += error->Description();
    }
    return text;
}

} // namespace Quarn
