#pragma once

#include "store/StoredRecord.h"

#include <QString>
#include <QVariant>

namespace Quarn {

// A notice from the server, a row of SYSTEM_MESSAGE: its id at the server,
// the days in which it applies, a priority, a title and a body. Stored
// messages are never deleted.
class SystemMessage : public StoredRecord
{
public:
    enum Column {
        IdColumn,
        ServerMessageIdColumn,
        EffectiveFromColumn,
        EffectiveToColumn,
        PriorityColumn,
        TitleColumn,
        BodyColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    SystemMessage();

    // The key. Setting it never counts as a change: the first save replaces
    // it by a key from the key table.
    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    // A day, or Null; a time of day is not kept.
    QVariant EffectiveFrom() const { return Field(EffectiveFromColumn); }
    void SetEffectiveFrom(const QVariant &value) { SetField(EffectiveFromColumn, value); }
    QVariant EffectiveTo() const { return Field(EffectiveToColumn); }
    void SetEffectiveTo(const QVariant &value) { SetField(EffectiveToColumn, value); }
    // "L" (stored 0), "M" (1) or "H" (2); any other letter is stored as 0.
    // A stored number outside 0 to 2 reads as the empty text.
    QString Priority() const;
    void SetPriority(const QString &letter);
    QString ServerMessageID() const { return TextField(ServerMessageIdColumn); }
    void SetServerMessageID(const QString &value) { SetField(ServerMessageIdColumn, value); }
    QString Title() const { return TextField(TitleColumn); }
    void SetTitle(const QString &value) { SetField(TitleColumn, value); }
    QString Body() const { return TextField(BodyColumn); }
    void SetBody(const QString &value) { SetField(BodyColumn, value); }

private:
    // A message is only created and updated.
    using StoredRecord::EndEdit;
    using StoredRecord::EndSetDefaultsEdit;
};

} // namespace Quarn
