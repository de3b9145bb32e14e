/*
 * Maps a debit statement to its table row, finds a stored row again, and turns the record into one
 * tab-separated line of text. Setters for dates put null in the field for an invalid date, and
 * both the lookup in Load and the text output rely on that. Amounts stay whole numbers of
 * ten-thousandths until the text helpers at the top round them to two decimals.
 */
#include "records/DebitStatement.h"

#include "store/CDataBase.h"

#include <QLocale>
#include <QStringList>

namespace Quarn {

namespace {

// An amount of ten-thousandths with two decimals, rounded half away from
// zero, the whole part grouped in thousands when asked; the separators are
// the regional ones. Worked on the whole number, so no amount is off by a
// binary fraction.
QString AmountText(qint64 tenThousandths, bool grouped)
{
    const bool negative = tenThousandths < 0;
    // The sign is taken off in unsigned arithmetic because the smallest qint64 has no positive
    // counterpart in qint64; negating it as a signed number would overflow.
    const quint64 magnitude =
        negative ? 0 - static_cast<quint64>(tenThousandths) : static_cast<quint64>(tenThousandths);
    // Works on the magnitude, so halves round away from zero for both signs: 123456 gives 1234
    // remainder 56, hence 1235, shown as 12.35, and -123456 gives -12.35.
    const quint64 hundredths = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    const QLocale locale;
    QString whole = QString::number(hundredths / 100);
    if (grouped) {
        const QString separator = locale.groupSeparator();
        // Goes from right to left, so an insertion never shifts the positions still to come:
        // 1234567 is split at 4, then at 1. A whole part of three digits or fewer gets no
        // separator.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, separator);
    }
    // The decimals are padded to two digits, so 5 hundredths become "05" and not "5".
    const QString text = whole + locale.decimalPoint()
                         + QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    // The sign is decided after rounding: -49 rounds to no hundredths and gives 0.00 without a
    // minus, while -50 gives -0.01.
    return negative && hundredths != 0 ? QLatin1Char('-') + text : text;
}

QString LongDateText(const QDate &date)
{
    return date.isValid() ? QLocale().toString(date, QLocale::LongFormat) : QString();
}

QString LongDateTimeText(const QDateTime &dateTime)
{
    // Tested before the parts are joined; otherwise an unknown time would leave a lone blank in
    // the output instead of an empty field.
    if (!dateTime.isValid())
        return {};
    // The date follows the regional settings but the time is always 24-hour hours and minutes;
    // seconds are dropped.
    return LongDateText(dateTime.date()) + QLatin1Char(' ')
           + dateTime.time().toString(QStringLiteral("HH:mm"));
}

} // namespace

const RecordDefinition &DebitStatement::Definition()
{
    // The entries must stand in the order of the Column enum, since the accessors reach the fields
    // by those numbers. A new column needs its place in both.
    static const RecordDefinition definition{
        "Debit_Statements",
        DebIdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "DebId", .Compare = Comparison::NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "Control_Reference", .Type = FieldType::Int32},
            {.Name = "When_Prepared", .Type = FieldType::DateTime},
            {.Name = "When_Received", .Type = FieldType::DateTime},
            {.Name = "DEBSTA_Reference", .Compare = Comparison::NoCase},
            {.Name = "Issue_Date", .Type = FieldType::Date},
            {.Name = "Transaction_Date", .Type = FieldType::Date},
            {.Name = "Charge_Period_Start", .Type = FieldType::Date},
            {.Name = "Charge_Period_End", .Type = FieldType::Date},
            {.Name = "Total_Amount_Of_Debit", .Type = FieldType::Currency},
            {.Name = "Number_Of_Charges", .Type = FieldType::Int32},
            {.Name = "Rate_Of_Charge", .Type = FieldType::Currency},
            {.Name = "Total_Amount_Of_Charge", .Type = FieldType::Currency},
            {.Name = "TORV_Bank_Account_Number", .Compare = Comparison::NoCase},
            {.Name = "TORV_Bank_Account_Name", .Compare = Comparison::NoCase},
            {.Name = "TORV_Bank_Sort_Code", .Compare = Comparison::NoCase},
            {.Name = "TP_Bank_Account_Number", .Compare = Comparison::NoCase},
            {.Name = "TP_Bank_Account_Name", .Compare = Comparison::NoCase},
            {.Name = "TP_Bank_Sort_Code", .Compare = Comparison::NoCase},
            {.Name = "EnquirerId", .Compare = Comparison::NoCase},
            {.Name = "EnquirerName", .Compare = Comparison::NoCase, .StoredLength = 255},
            {.Name = "OxaExportedDate", .Type = FieldType::Date},
            {.Name = "IsTest", .Type = FieldType::Flag},
        })};
    return definition;
}

DebitStatement::DebitStatement()
    : StoredRecord(Definition())
{}

void DebitStatement::SetDateField(int column, const QDate &value)
{
    // Null rather than an invalid QDate, so that an unset date reaches SQL as NULL.
    SetField(column, value.isValid() ? QVariant(value) : QVariant());
}

void DebitStatement::SetDateTimeField(int column, const QDateTime &value)
{
    SetField(column, value.isValid() ? QVariant(value) : QVariant());
}

std::unique_ptr<RecordSet> DebitStatement::GetAsRecordSet() const
{
    // Reads the table by ID, so values set on this record but not yet saved do not appear in the
    // row set.
    return Database().OpenRecordSet("select * from Debit_Statements where DebId="
                                    + Sql::Text(ID()));
}

void DebitStatement::Load()
{
    // The record's own fields are the search terms: set the ID, or the control reference and
    // transaction date, before calling. A non-empty ID wins and the other two are then ignored,
    // with no second search by them when the ID finds nothing.
    if (!ID().isEmpty()) {
        LoadFirstRow("select * from Debit_Statements where DebId=" + Sql::Text(ID()));
        return;
    }
    // Sql::Date of an unknown date is NULL, which equals no stored date.
    LoadFirstRow("select * from Debit_Statements where Control_Reference="
                 + Sql::Integer(ControlReference())
                 + " and Transaction_Date=" + Sql::Date(Field(TransactionDateColumn)));
}

QString DebitStatement::ColumnHeadingsToString()
{
    // Must keep the same order and number of entries as the values in ColumnsToString, because
    // only the position ties a heading to its value. DebId and IsTest are left out of both.
    static const QStringList headings{
        QStringLiteral("Control Reference"),
        QStringLiteral("When Prepared"),
        QStringLiteral("When Received"),
        QStringLiteral("DEBSTA_Reference"),
        QStringLiteral("Issue Date"),
        QStringLiteral("Transaction Date"),
        QStringLiteral("Start of Charge Period"),
        QStringLiteral("End of Charge Period"),
        QStringLiteral("Total Amount Of Debit"),
        QStringLiteral("Number Of Charges"),
        QStringLiteral("Rate Of Charge"),
        QStringLiteral("Total Amount Of Charge"),
        QStringLiteral("TORV Bank Account Number"),
        QStringLiteral("TORV Bank Account Name"),
        QStringLiteral("TORV Bank Sort Code"),
        QStringLiteral("Bank Account Number"),
        QStringLiteral("Bank Account Name"),
        QStringLiteral("Bank Sort Code"),
        QStringLiteral("Enquirer Id"),
        QStringLiteral("Enquirer Name"),
        QStringLiteral("Exported On"),
    };
    return headings.join(QLatin1Char('\t'));
}

QString DebitStatement::ColumnsToString() const
{
    // Unknown dates become empty strings but keep their place, so later values stay under their
    // headings. The rate is the one amount written without thousands grouping.
    const QStringList values{
        QString::number(ControlReference()),
        LongDateTimeText(WhenPrepared()),
        LongDateTimeText(WhenReceived()),
        DEBSTAReference(),
        LongDateText(IssueDate()),
        LongDateText(TransactionDate()),
        LongDateText(ChargePeriodStart()),
        LongDateText(ChargePeriodEnd()),
        AmountText(TotalAmountOfDebit(), true),
        QString::number(NumberOfCharges()),
        AmountText(RateOfCharge(), false),
        AmountText(TotalAmountOfCharge(), true),
        TORVBankAccountNumber(),
        TORVBankAccountName(),
        TORVBankSortCode(),
        TPBankAccountNumber(),
        TPBankAccountName(),
        TPBankSortCode(),
        EnquirerId(),
        EnquirerName(),
        LongDateText(OxaExportedDate()),
    };
    return values.join(QLatin1Char('\t'));
}

} // namespace Quarn
