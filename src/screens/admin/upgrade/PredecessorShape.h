#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Quarn {

class LegacyDatabase;

// What the take-over reads of one table of the predecessor's database.
struct PredecessorTableShape
{
    QString Name;
    // Every column the take-over reads, by the predecessor's names.
    QStringList Columns;
    // The column whose numbers become the keys of the copies (empty: none).
    // Two rows with one number would be two copies under one key.
    QString NumberedBy = QString();
    // The take-over cannot go on without a first row.
    bool NeedsRow = false;
};

// The eight tables the take-over reads, with their columns.
const std::vector<PredecessorTableShape> &PredecessorShape();

// Why the database cannot be taken over as its tables stand; empty when it
// can: a table or a column the take-over reads is missing, a table it needs
// a row of has none, or a number that becomes a key is in more than one
// row. The text names the table and the column or the number. Reads only
// the columns it checks, one value at a time.
QString PredecessorShapeRefusal(LegacyDatabase &database);

} // namespace Quarn
