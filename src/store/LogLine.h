#pragma once

#include "store/StoredRecord.h"

#include <QString>

namespace Quarn {

// One line of the transmission log. The database keeps the first 255
// characters of its text, the object the whole text.
class LogLine : public StoredRecord
{
public:
    enum Column {
        LogIdColumn,
        TimeOfEventColumn,
        RunNumberColumn,
        EventCodeColumn,
        EventTextColumn,
        ProcessCodeColumn,
        UserNameColumn,
        ComputerNameColumn,
        ColumnCount,
    };
    static constexpr int StoredTextLength = 255;
    static const RecordDefinition &Definition();

    LogLine();

    // A counter of 0 or more to take the key from in place of the table's
    // (the predecessor's line numbers); -1 uses the table's. No change.
    void SetV2AutoIncrementValue(qint32 value) { m_v2AutoIncrementValue = value; }
    // The next Apply writes the line even when none of its values differs
    // from a new line's: a line copied from the predecessor is never dropped.
    void MarkForSaving() { SetIsDirty(true); }

    QString LogId() const { return TextField(LogIdColumn); }
    void SetLogId(const QString &value) { SetField(LogIdColumn, value); }
    // A date and time, or Null.
    QVariant TimeOfEvent() const { return Field(TimeOfEventColumn); }
    void SetTimeOfEvent(const QVariant &value) { SetField(TimeOfEventColumn, value); }
    qint32 RunNumber() const { return Int32Field(RunNumberColumn); }
    void SetRunNumber(qint32 value) { SetField(RunNumberColumn, value); }
    // One level bit: 8 start, 16 end, 32 information, 64 detail, 128 warning,
    // 256 error, 512 fatal. Held in 16 bits: a larger value raises Overflow.
    qint16 EventCode() const { return Int16Field(EventCodeColumn); }
    void SetEventCode(qint32 value) { SetField(EventCodeColumn, value); }
    QString EventText() const { return TextField(EventTextColumn); }
    void SetEventText(const QString &value) { SetField(EventTextColumn, value); }
    QString ProcessCode() const { return TextField(ProcessCodeColumn); }
    void SetProcessCode(const QString &value) { SetField(ProcessCodeColumn, value); }
    QString UserName() const { return TextField(UserNameColumn); }
    void SetUserName(const QString &value) { SetField(UserNameColumn, value); }
    QString ComputerName() const { return TextField(ComputerNameColumn); }
    void SetComputerName(const QString &value) { SetField(ComputerNameColumn, value); }

    // The line for a saved log file: time "yyyy-mm-dd hh:mm:ss" (empty when
    // Null), process code, run number, user, level name and the whole text.
    QString ToString(const QString &separator) const;

protected:
    qint32 KeyCounterOverride() const override { return m_v2AutoIncrementValue; }

private:
    qint32 m_v2AutoIncrementValue = -1;
};

} // namespace Quarn
