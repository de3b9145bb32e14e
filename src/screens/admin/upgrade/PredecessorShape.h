#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Quarn {

class CDataBase;
class LegacyDatabase;

// The largest key number a take-over leaves a table of this installation
// at: half of what its key counter holds, so that the keys to come, made
// from the counter after the carried-over numbers, cannot overflow it in
// any life of the installation. The predecessor's own counters never came
// near it.
inline constexpr qint64 LargestCarriedKeyNumber = 1073741823;

// What the take-over reads of one table of the predecessor's database.
struct PredecessorTableShape
{
    QString Name;
    // Every column the take-over reads, by the predecessor's names.
    QStringList Columns;
    // The column whose numbers become the keys of the copies (empty: none).
    // Two rows with one number would be two copies under one key.
    QString NumberedBy = QString();
    // The table of this installation the numbered rows are copied into, and
    // its key column.
    QString CopiedInto = QString();
    QString CopyKey = QString();
    // The take-over cannot go on without a first row.
    bool NeedsRow = false;
};

// The eight tables the take-over reads, with their columns.
const std::vector<PredecessorTableShape> &PredecessorShape();

// Why the database cannot be taken over into the installation as its tables
// stand; empty when it can: a table or a column the take-over reads is
// missing, a table it needs a row of has none, a number that becomes a key
// is in more than one row, names a key the installation holds already, or
// would leave the key counter too little room (LargestCarriedKeyNumber), the
// rows without a number, which take their keys after the highest one,
// counted. The text names the table and the column, the number or the key.
// Reads only the columns it checks, one value at a time.
QString PredecessorShapeRefusal(LegacyDatabase &database, CDataBase &installation);

// Whether the refusal is for a key this installation holds already, which
// no later attempt on this installation can get past.
bool MeetsInstallationKeys(const QString &refusal);

} // namespace Quarn
