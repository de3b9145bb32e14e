#pragma once

#include "records/OxaMessageError.h"
#include "store/KeyedCollection.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace Quarn {

class RecordSet;
class Sql;

// The stored errors of one message reference, owned by the enquiry or the
// response that carries the reference. New errors are keyed "N001", "N002"...
// until they are saved, stored ones by their ID.
class OxaMessageErrors : public KeyedCollection<OxaMessageError>
{
public:
    // The errors of many references, read in one query, by reference
    // (compared without regard to case, as the database compares it).
    using ErrorsByReference = QHash<QString, std::vector<Pointer>>;

    // Set, the next save deletes every stored error of the loaded reference
    // and drops the errors held, saved or not.
    bool SetToClear() const { return m_setToClear; }
    void SetSetToClear(bool value) { m_setToClear = value; }
    // The reference given to the last Load.
    QString LoadedReference() const { return m_loadedReference; }

    bool IsDirty() const;

    // The first error whose code is exactly this one (letter case counts).
    Pointer Find(const QString &errorCode) const;

    // A new error with this code and text; it takes a reference when the
    // list is saved with one.
    Pointer AddError(const QString &errorCode, const QString &errorDescription);

    // The stored errors of the reference, in place of those held.
    void Load(const QString &oxaMsgReference);
    // Every stored error whose reference the query selects (a SELECT of one
    // column of references), grouped by reference.
    static ErrorsByReference LoadForReferences(CDataBase &database, const Sql &referenceQuery);
    // The error the recordset stands on (its columns those of the stored
    // errors; others are passed over), added to those of its reference.
    static void AddRead(const RecordSet &row, ErrorsByReference &loaded);
    // The errors of the reference, read by LoadForReferences, in place of
    // those held, as Load would have read them.
    void LoadFrom(const QString &oxaMsgReference, ErrorsByReference &loaded);

    // Saves the changed errors in one nesting level, each given the reference
    // when it is not empty; the clear-all flag deletes instead (see above).
    void ApplyWithMessageReference(const QString &messageReference);
    // The save with every error keeping its own reference.
    void Apply() override;

    // The texts one to a line (CR LF between them), each after its code and
    // a blank when asked for.
    QString ToString(bool includeCode) const;

protected:
    QString KeyForAdd(OxaMessageError &error) override;

private:
    bool m_setToClear = false;
    QString m_loadedReference;
};

} // namespace Quarn
