/*
 * Decides whether the predecessor's database can be taken over, and answers with a sentence
 * fragment saying why not, or with an empty string when nothing stands in the way. One static
 * description of the tables drives three passes, over tables, columns and then rows, and the first
 * refusal ends the check. The row pass gathers the numbers that are to become keys and compares
 * them with the keys and the counter the installation holds. Both databases are only read here. A
 * collision with a held key carries a fixed phrase, by which a caller can tell it from the other
 * refusals.
 */
#include "screens/admin/upgrade/PredecessorShape.h"

#include "foundation/AppError.h"
#include "platform/LegacyDatabase.h"
#include "screens/admin/upgrade/PredecessorValues.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Why the table lacks a column the take-over reads; empty when it has each.
QString MissingColumn(LegacyDatabase &database, const PredecessorTableShape &table)
{
    // An empty optional means that the column list could not be read at all, which is reported
    // differently from a list that lacks a column.
    const std::optional<QStringList> columns = database.ColumnNames(table.Name);
    if (!columns)
        return u"its table "_s + table.Name + u" cannot be read: "_s + database.ErrorString();
    // The first missing column in the order of the description is the one named. Case is ignored,
    // so a column party_code satisfies Party_Code.
    for (const QString &column : table.Columns) {
        if (!columns->contains(column, Qt::CaseInsensitive))
            return u"its table "_s + table.Name + u" has no column "_s + column;
    }
    return QString();
}

// What the installation's table holds that the carried-over numbers must
// fit beside: its key form, its counter and the numbers of the keys it
// holds, ascending. Keys of another form cannot meet a carried one.
struct InstallationKeys
{
    // Stays empty when TKEYS has no row for the table; each key text then passes the prefix test,
    // and those that are plain numbers count.
    QString Prefix;
    // Digits after the prefix, not the length of the whole key.
    qint64 Width = 0;
    // Used as the first new number only when no row carries a number of its own.
    qint64 Counter = 0;
    // In ascending order only once ReadInstallationKeys returns; both searches in KeyRefusal
    // depend on that order.
    std::vector<qint64> Held;

    QString Key(qint64 number) const
    {
        // With the prefix "AB" and a width of 6, number 42 gives "AB000042". A number longer than
        // the width is kept whole, not cut.
        return Prefix + QString::number(number).rightJustified(Width, u'0');
    }
};

// Reads the counter row first, because the prefix found there decides which of the table's keys
// are counted in the second query.
InstallationKeys ReadInstallationKeys(CDataBase &installation, const PredecessorTableShape &table)
{
    InstallationKeys keys;
    auto row = installation.OpenRecordSet(Sql("SELECT PREFIX, KEYLENGTH, KEYVALUE FROM TKEYS "
                                              "WHERE TABLENAME = ")
                                          + Sql::Text(table.CopiedInto));
    if (row->HasRow()) {
        keys.Prefix = row->Value(0).toString();
        // KEYLENGTH includes the prefix: 8 with a prefix of two characters leaves 6 digits. A
        // length shorter than the prefix gives 0, so no padding, instead of a negative width.
        keys.Width = qMax<qint64>(0, row->Value(1).toLongLong() - keys.Prefix.size());
        keys.Counter = row->Value(2).toLongLong();
    }
    installation.CloseRecordSet(row);
    auto held = installation.OpenRecordSet(Sql("SELECT ") + Sql::Name(table.CopyKey) + Sql(" FROM ")
                                           + Sql::Name(table.CopiedInto));
    for (; held->HasRow(); held->MoveNext()) {
        const QString key = held->Value(0).toString();
        if (!key.startsWith(keys.Prefix, Qt::CaseInsensitive))
            continue;
        bool number = false;
        // The whole remainder must be a number: "AB000042" gives 42, while "AB42X" or the bare
        // prefix fails to convert and is left out. Padding does not matter, so "AB42" counts as 42
        // too.
        const qint64 value = QStringView(key).mid(keys.Prefix.size()).toLongLong(&number);
        // The conversion accepts a leading sign, so "AB+5" would otherwise pass for number 5,
        // whose key is spelt differently.
        if (number && value >= 0 && !key.contains(u'+'))
            keys.Held.push_back(value);
    }
    installation.CloseRecordSet(held);
    std::sort(keys.Held.begin(), keys.Held.end());
    return keys;
}

// Shared by KeyRefusal, which writes it, and MeetsInstallationKeys, which looks for it. The words
// that follow it are spelt out in both places and must be changed together.
const QString HoldsAlready = u" holds already"_s;

// The first number both ascending lists hold, if any.
std::optional<qint64> FirstCommon(const std::vector<std::int32_t> &numbers,
                                  const std::vector<qint64> &held)
{
    // Walks both lists once, advancing whichever stands at the smaller number. With 2, 5, 9
    // against 3, 5 it passes 2, then 3, and returns 5. An unsorted list could hide a match.
    auto number = numbers.begin();
    auto key = held.begin();
    while (number != numbers.end() && key != held.end()) {
        if (*number < *key)
            ++number;
        else if (*key < *number)
            ++key;
        else
            return *key;
    }
    return std::nullopt;
}

// Why the copies' keys cannot be made beside the installation's: the
// numbers (ascending) name a key it holds, or they and the rows without one
// (which take the keys after the highest number, or from the counter when
// there is none) leave its counter no room for the keys to come.
QString KeyRefusal(CDataBase &installation,
                   const PredecessorTableShape &table,
                   const std::vector<std::int32_t> &numbers,
                   qint64 withoutNumber)
{
    const QString where = u"its table "_s + table.Name;
    // The list is ascending, so its last number stands for them all.
    if (!numbers.empty() && numbers.back() > LargestCarriedKeyNumber)
        return where + u" holds the "_s + table.NumberedBy + u" "_s
               + QString::number(numbers.back())
               + u", too large for a key of Quarn, whose keys to come must still fit above it "
                 "(at most "_s
               + QString::number(LargestCarriedKeyNumber) + u")"_s;
    const InstallationKeys keys = ReadInstallationKeys(installation, table);
    // Carried numbers up to 120 make 121 the first new one; with none, a counter of 40 makes it
    // 40. Widening before the addition keeps the sum out of 32-bit arithmetic.
    const qint64 firstWithout = numbers.empty() ? keys.Counter : qint64{numbers.back()} + 1;
    // The last new number is first plus count minus one: three rows from 121 end at 123.
    if (withoutNumber > 0 && firstWithout + withoutNumber - 1 > LargestCarriedKeyNumber)
        return where + u" holds rows without a "_s + table.NumberedBy
               + u", whose keys would go past "_s + QString::number(LargestCarriedKeyNumber)
               + u" (from "_s + QString::number(firstWithout)
               + u"), too far for a key of Quarn, whose keys to come must still fit above them"_s;
    const QString holdsAlready = u", which this installation's "_s + table.CopiedInto + HoldsAlready
                                 + u": OXA can be taken over only into a Quarn "
                                   "database whose "_s
                                 + table.CopiedInto
                                 + u" holds none of the keys its numbers become"_s;
    if (const std::optional<qint64> common = FirstCommon(numbers, keys.Held))
        return where + u" holds the "_s + table.NumberedBy + u" "_s + QString::number(*common)
               + u", whose key would be "_s + keys.Key(*common) + holdsAlready;
    // Carried numbers can move the new keys to a range the installation already uses. Without them
    // the keys go on from its own counter, and this search is left out.
    if (!numbers.empty() && withoutNumber > 0) {
        // Finds the lowest held number not below the first new one. For three rows from 121, a
        // held 122 is refused, while 124 lies just past the range.
        const auto met = std::lower_bound(keys.Held.begin(), keys.Held.end(), firstWithout);
        if (met != keys.Held.end() && *met < firstWithout + withoutNumber)
            return where + u" holds a row without a "_s + table.NumberedBy
                   + u", whose key would be "_s + keys.Key(*met) + holdsAlready;
    }
    return QString();
}

// Why the table's rows cannot be taken over: none where one is needed, a
// key number in more than one row, or keys that do not fit beside the
// installation's. Only numbers that become keys count: the copy of a row
// whose number is missing, negative or no whole number takes its key from
// the counter instead.
QString
RowRefusal(LegacyDatabase &database, CDataBase &installation, const PredecessorTableShape &table)
{
    // Tables that need no row and give no keys are not read in this pass.
    if (!table.NeedsRow && table.NumberedBy.isEmpty())
        return QString();
    // A table without a key number is read by its first column merely to count its rows, so its
    // description must list at least one column.
    const QString column =
        table.NumberedBy.isEmpty() ? table.Columns.constFirst() : table.NumberedBy;
    qint64 rows = 0;
    std::vector<std::int32_t> numbers;
    const bool read = database.ForEachValue(table.Name, column, [&](const QVariant &value) {
        ++rows;
        // The row has been counted already, so a null number still adds to the rows without one.
        if (table.NumberedBy.isEmpty() || value.isNull())
            return;
        try {
            if (const std::int32_t number = AsLong(value); number >= 0)
                numbers.push_back(number);
        } catch (const AppError &) {
            // Not a number: no key of its own.
        }
    });
    // Comes before the counts are used, since a broken-off read would leave them too low.
    if (!read)
        return u"its table "_s + table.Name + u" cannot be read: "_s + database.ErrorString();
    // The take-over works from the first System_Parameters row and cannot go on without it.
    if (table.NeedsRow && rows == 0)
        return u"its table "_s + table.Name + u" has no row"_s;
    if (table.NumberedBy.isEmpty())
        return QString();
    // Sorting brings equal numbers side by side: 7, 3, 7 becomes 3, 7, 7, and 7 is reported.
    // KeyRefusal needs the same order.
    std::sort(numbers.begin(), numbers.end());
    const auto repeated = std::adjacent_find(numbers.begin(), numbers.end());
    if (repeated != numbers.end())
        return u"its table "_s + table.Name + u" holds the "_s + table.NumberedBy + u" "_s
               + QString::number(*repeated) + u" in more than one row"_s;
    // Ten rows with eight usable numbers leave two that take new keys.
    return KeyRefusal(installation, table, numbers, rows - static_cast<qint64>(numbers.size()));
}

} // namespace

// Built at the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<PredecessorTableShape> &PredecessorShape()
{
    // An entry with NumberedBy also needs CopiedInto and CopyKey, which name the installation's
    // table and key column to compare with. Within each pass, the order of the entries decides
    // which refusal is reported first.
    static const std::vector<PredecessorTableShape> shape{
        {.Name = u"transmission_log"_s,
         .Columns = {u"Log_Sequence"_s,
                     u"Time_Of_Event"_s,
                     u"Run_Number"_s,
                     u"Event_Code"_s,
                     u"Event_Text"_s},
         .NumberedBy = u"Log_Sequence"_s,
         .CopiedInto = u"Transmission_Log"_s,
         .CopyKey = u"LogId"_s},
        {.Name = u"System_Parameters"_s,
         .Columns = {u"Party_Code"_s,
                     u"Password"_s,
                     u"Party_Name"_s,
                     u"VQ3_Control_Reference"_s,
                     u"VQ3_Maintenance_Term"_s,
                     u"VQ3_Maintenance_Period"_s,
                     u"VQ7_Maintenance_Term"_s,
                     u"VQ7_Maintenance_Period"_s,
                     u"DEB_Maintenance_Term"_s,
                     u"DEB_Maintenance_Period"_s,
                     u"TransLog_Maintenance_Term"_s,
                     u"TransLog_Maintenance_Period"_s},
         .NeedsRow = true},
        {.Name = u"vq3_enquiries"_s,
         .Columns = {u"Line_Reference"_s,
                     u"When_Entered"_s,
                     u"Date_Of_Enquiry"_s,
                     u"VRM"_s,
                     u"Date_Of_Event"_s,
                     u"Enquiry_Reference"_s,
                     u"Hardcopy_Response"_s,
                     u"Control_Reference"_s,
                     u"When_Prepared"_s,
                     u"When_Sent"_s,
                     u"Response_Received"_s,
                     u"Auto_Import"_s,
                     u"Auto_Response_Exported"_s},
         .NumberedBy = u"Line_Reference"_s,
         .CopiedInto = u"VQ3_Enquiries"_s,
         .CopyKey = u"VQ3ID"_s},
        {.Name = u"vq7_Responses"_s,
         .Columns = {u"Line_Reference"_s,
                     u"Control_Reference"_s,
                     u"When_Prepared"_s,
                     u"When_Received"_s,
                     u"Date_Of_Response"_s,
                     u"VRM"_s,
                     u"Enquiry_Reference"_s,
                     u"TORV_ERR_Code"_s,
                     u"Hardcopy_Code"_s,
                     u"Make"_s,
                     u"Model"_s,
                     u"Colour"_s,
                     u"Engine_Capacity"_s,
                     u"Seating_Capacity"_s,
                     u"Taxation_Category"_s,
                     u"VIN"_s,
                     u"Number_Of_Keepers"_s,
                     u"Date_Last_Keeper_Change"_s,
                     u"Date_Of_License_Expiry"_s,
                     u"Date_Of_Theft"_s,
                     u"Date_Of_Recovery"_s,
                     u"Date_Of_Event"_s,
                     u"Date_First_Registered"_s,
                     u"Keeper_Name_Code"_s,
                     u"Keeper_Title_Code"_s,
                     u"Keeper_Name_1"_s,
                     u"Keeper_Name_2"_s,
                     u"Keeper_Address_1"_s,
                     u"Keeper_Address_2"_s,
                     u"Keeper_Address_3"_s,
                     u"Keeper_Address_4"_s,
                     u"Keeper_Post_Town"_s,
                     u"Keeper_Post_Code"_s},
         .NumberedBy = u"Line_Reference"_s,
         .CopiedInto = u"VQ7_Responses"_s,
         .CopyKey = u"VQ7ID"_s},
        {.Name = u"Export_Responses"_s, .Columns = {u"Line_Reference"_s}},
        {.Name = u"Deb_Debit_Statements"_s,
         .Columns = {u"Control_Reference"_s,
                     u"When_Prepared"_s,
                     u"When_Received"_s,
                     u"DEBSTA_Reference"_s,
                     u"Issue_Date"_s,
                     u"Transaction_Date"_s,
                     u"Charge_Period_Start"_s,
                     u"Charge_Period_End"_s,
                     u"Total_Amount_Of_Debit"_s,
                     u"Number_Of_Charges"_s,
                     u"Rate_Of_Charge"_s,
                     u"Total_Amount_Of_Charge"_s,
                     u"TORV_Bank_Account_Number"_s,
                     u"TORV_Bank_Account_Name"_s,
                     u"TORV_Bank_Sort_Code"_s,
                     u"TP_Bank_Account_Number"_s,
                     u"TP_Bank_Account_Name"_s,
                     u"TP_Bank_Sort_Code"_s}},
        {.Name = u"Export_Debit_Statements"_s,
         .Columns = {u"Control_Reference"_s, u"When_Received"_s}},
        {.Name = u"IE_Parameters"_s, .Columns = {u"IE_Account_Code"_s, u"IE_User_ID"_s}},
    };
    return shape;
}

QString PredecessorShapeRefusal(LegacyDatabase &database, CDataBase &installation)
{
    for (const PredecessorTableShape &table : PredecessorShape()) {
        if (!database.HasTable(table.Name))
            return u"it has no table "_s + table.Name;
    }
    // Runs after every table is known to exist, and before the row pass, which reads values by
    // these column names.
    for (const PredecessorTableShape &table : PredecessorShape()) {
        if (QString refusal = MissingColumn(database, table); !refusal.isEmpty())
            return refusal;
    }
    for (const PredecessorTableShape &table : PredecessorShape()) {
        if (QString refusal = RowRefusal(database, installation, table); !refusal.isEmpty())
            return refusal;
    }
    return QString();
}

// True only for a refusal over a key the installation holds; one over numbers too large for a key
// gives false.
bool MeetsInstallationKeys(const QString &refusal)
{
    return refusal.contains(HoldsAlready + u": OXA can be taken over only into"_s);
}

} // namespace Quarn
