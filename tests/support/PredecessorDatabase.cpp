/*
 * Builds the tables of an older program's database in memory and writes them out either as an
 * SQLite file or as a Jet 4 file. The constructor lays down the schema with no rows; a test then
 * fills, empties or alters the tables by name, and both writers turn the same m_tables into a file
 * without changing it. Rows hold their values by position, in the order of the table's columns,
 * and this order is what ties the schema, the filling and both writers together. Changes made
 * after a write reach a file only through another write.
 */
#include "PredecessorDatabase.h"

#include "FileContents.h"
#include "foundation/EncryptionRoutines.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

JetColumn Long(const char *name)
{
    return {QString::fromLatin1(name), JetType::LongInteger};
}
JetColumn Short(const char *name)
{
    return {QString::fromLatin1(name), JetType::Integer};
}
JetColumn Text(const char *name)
{
    return {QString::fromLatin1(name), JetType::Text};
}
JetColumn Memo(const char *name)
{
    return {QString::fromLatin1(name), JetType::Memo};
}
JetColumn Date(const char *name)
{
    return {QString::fromLatin1(name), JetType::DateTime};
}
JetColumn Flag(const char *name)
{
    return {QString::fromLatin1(name), JetType::Boolean};
}
JetColumn Money(const char *name)
{
    return {QString::fromLatin1(name), JetType::Currency};
}

// The name goes into CREATE TABLE, where SQLite takes no more from it than an affinity: SMALLINT
// gives INTEGER, TEXT(255) gives TEXT, DOUBLE gives REAL, and DATETIME gives NUMERIC. A date bound
// as text stays text, since it does not read as a number.
QString SqlType(JetType type)
{
    switch (type) {
    case JetType::Boolean:
        return u"BIT"_s;
    case JetType::Integer:
        return u"SMALLINT"_s;
    case JetType::LongInteger:
        return u"LONG"_s;
    case JetType::Currency:
        return u"CURRENCY"_s;
    case JetType::Double:
        return u"DOUBLE"_s;
    case JetType::DateTime:
        return u"DATETIME"_s;
    case JetType::Text:
        return u"TEXT(255)"_s;
    case JetType::Ole:
        return u"LONGBINARY"_s;
    case JetType::Memo:
        return u"MEMO"_s;
    }
    // Reached only by a number that is none of the enumerators, as the switch covers them all.
    return u"TEXT"_s;
}

// Never returns. The message belongs to the latest failed call on the handle, so call this before
// using the handle for anything else; the exception keeps its own copy, which outlives the closing
// of the handle.
void Fail(sqlite3 *handle)
{
    throw std::runtime_error(sqlite3_errmsg(handle));
}

// The value's own type is asked before the column's, so a double goes in as it is even in a
// Currency or DateTime column. Only what is left over is read by column type or as a whole number.
void Bind(sqlite3 *handle, sqlite3_stmt *statement, int index, JetType type, const QVariant &value)
{
    int result = SQLITE_OK;
    if (value.isNull()) {
        result = sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::QString) {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the array is gone
        // before the statement is stepped.
        result = sqlite3_bind_text(
            statement, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::QDateTime) {
        // Kept to whole seconds; milliseconds are dropped.
        const QByteArray text = value.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s).toUtf8();
        result = sqlite3_bind_text(
            statement, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::Double) {
        result = sqlite3_bind_double(statement, index, value.toDouble());
    } else if (type == JetType::Currency) {
        // Whole numbers in a Currency column count ten-thousandths: 25000 is stored as 2.5.
        result = sqlite3_bind_double(
            statement, index, static_cast<double>(value.toLongLong()) / 10000.0);
    } else if (value.typeId() == QMetaType::Bool) {
        result = sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
    } else {
        result = sqlite3_bind_int64(statement, index, value.toLongLong());
    }
    if (result != SQLITE_OK)
        Fail(handle);
}

// Quoting lets a name with a space in it, or one that is an SQL keyword, stand as a table or
// column name.
QString Quoted(const QString &name)
{
    return u"\""_s + name + u"\""_s;
}

} // namespace

PredecessorDatabase::PredecessorDatabase()
{
    // The order of the columns is also the order of the values in a row. The empty braces that end
    // each table are its rows.
    m_tables = {
        {u"transmission_log"_s,
         {Long("Log_Sequence"),
          Date("Time_Of_Event"),
          Long("Run_Number"),
          Short("Event_Code"),
          Memo("Event_Text")},
         {}},
        {u"System_Parameters"_s,
         {Text("Party_Code"),
          Text("Party_Name"),
          Text("Password"),
          Long("VQ3_Control_Reference"),
          Short("VQ3_Maintenance_Term"),
          Text("VQ3_Maintenance_Period"),
          Short("VQ7_Maintenance_Term"),
          Text("VQ7_Maintenance_Period"),
          Short("DEB_Maintenance_Term"),
          Text("DEB_Maintenance_Period"),
          Short("TransLog_Maintenance_Term"),
          Text("TransLog_Maintenance_Period")},
         {}},
        {u"vq3_enquiries"_s,
         {Long("Line_Reference"),
          Date("When_Entered"),
          Date("Date_Of_Enquiry"),
          Text("VRM"),
          Date("Date_Of_Event"),
          Text("Enquiry_Reference"),
          Flag("Hardcopy_Response"),
          Long("Control_Reference"),
          Date("When_Prepared"),
          Date("When_Sent"),
          Long("Response_Received"),
          Flag("Auto_Import"),
          Flag("Auto_Response_Exported")},
         {}},
        {u"vq7_Responses"_s,
         {Long("Line_Reference"),
          Long("Control_Reference"),
          Date("When_Prepared"),
          Date("When_Received"),
          Date("Date_Of_Response"),
          Text("VRM"),
          Text("Enquiry_Reference"),
          Text("TORV_ERR_Code"),
          Text("Hardcopy_Code"),
          Text("Make"),
          Text("Model"),
          Text("Colour"),
          Text("Engine_Capacity"),
          Text("Seating_Capacity"),
          Text("Taxation_Category"),
          Text("VIN"),
          Short("Number_Of_Keepers"),
          Date("Date_Last_Keeper_Change"),
          Date("Date_Of_License_Expiry"),
          Date("Date_Of_Theft"),
          Date("Date_Of_Recovery"),
          Date("Date_Of_Event"),
          Date("Date_First_Registered"),
          Text("Keeper_Name_Code"),
          Text("Keeper_Title_Code"),
          Text("Keeper_Name_1"),
          Text("Keeper_Name_2"),
          Text("Keeper_Address_1"),
          Text("Keeper_Address_2"),
          Text("Keeper_Address_3"),
          Text("Keeper_Address_4"),
          Text("Keeper_Post_Town"),
          Text("Keeper_Post_Code")},
         {}},
        {u"Export_Responses"_s, {Long("Line_Reference")}, {}},
        {u"Deb_Debit_Statements"_s,
         {Long("Control_Reference"),
          Date("When_Prepared"),
          Date("When_Received"),
          Text("DEBSTA_Reference"),
          Date("Issue_Date"),
          Date("Transaction_Date"),
          Date("Charge_Period_Start"),
          Date("Charge_Period_End"),
          Money("Total_Amount_Of_Debit"),
          Long("Number_Of_Charges"),
          Money("Rate_Of_Charge"),
          Money("Total_Amount_Of_Charge"),
          Text("TORV_Bank_Account_Number"),
          Text("TORV_Bank_Account_Name"),
          Text("TORV_Bank_Sort_Code"),
          Text("TP_Bank_Account_Number"),
          Text("TP_Bank_Account_Name"),
          Text("TP_Bank_Sort_Code")},
         {}},
        {u"Export_Debit_Statements"_s, {Long("Control_Reference"), Date("When_Received")}, {}},
        {u"IE_Parameters"_s, {Text("IE_Account_Code"), Text("IE_User_ID")}, {}},
    };
}

// Compares names with case, so "VQ3_enquiries" does not find "vq3_enquiries". The reference points
// into m_tables, so changes made through it are changes to the database.
JetTable &PredecessorDatabase::Table(const QString &name)
{
    for (JetTable &table : m_tables) {
        if (table.Name == name)
            return table;
    }
    throw std::invalid_argument("no such predecessor table");
}

// Columns that are not named in the values get an invalid QVariant, which is written as a null.
void PredecessorDatabase::Add(const QString &table, const QVariantMap &values)
{
    JetTable &target = Table(table);
    QVariantList row;
    qsizetype used = 0;
    for (const JetColumn &column : std::as_const(target.Columns)) {
        row.append(values.value(column.Name));
        if (values.contains(column.Name))
            ++used;
    }
    // Catches a misspelt name: with two values given and one of them matching no column, used is 1
    // against a size of 2. The throw comes before the row is added, so the table stays as it was.
    if (used != values.size())
        throw std::invalid_argument("a value for a column the table does not have");
    target.Rows.push_back(row);
}

void PredecessorDatabase::Clear(const QString &table)
{
    Table(table).Rows.clear();
}

// Rows already added keep their values, as these are held by position; a later Add must use the
// new name.
void PredecessorDatabase::RenameColumn(const QString &table,
                                       const QString &column,
                                       const QString &name)
{
    for (JetColumn &candidate : Table(table).Columns) {
        if (candidate.Name == column) {
            candidate.Name = name;
            return;
        }
    }
    throw std::invalid_argument("no such predecessor column");
}

void PredecessorDatabase::WriteSqlite(const QString &path) const
{
    // An old file has to go first, or CREATE TABLE would fail on the tables it already holds.
    QFile::remove(path);
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(),
                        &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        // A failed open can still hand back a handle that must be closed; closing a null one does
        // nothing.
        sqlite3_close(handle);
        throw std::runtime_error("cannot create the predecessor database");
    }
    // Closes the handle on the normal way out and when Fail throws. It is set up only after the
    // open succeeded, so the handle is not closed twice.
    struct Closer
    {
        sqlite3 *handle;
        ~Closer() { sqlite3_close(handle); }
    } closer{handle};
    for (const JetTable &table : m_tables) {
        QStringList columns;
        QStringList places;
        for (const JetColumn &column : table.Columns) {
            columns.append(Quoted(column.Name) + u" "_s + SqlType(column.Type));
            places.append(u"?"_s);
        }
        const QByteArray create =
            (u"CREATE TABLE "_s + Quoted(table.Name) + u" ("_s + columns.join(u", "_s) + u")"_s)
                .toUtf8();
        if (sqlite3_exec(handle, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(handle);
        // The INSERT names no columns, so values land by position, with one placeholder for each
        // column.
        const QByteArray insert = (u"INSERT INTO "_s + Quoted(table.Name) + u" VALUES ("_s
                                   + places.join(u", "_s) + u")"_s)
                                      .toUtf8();
        for (const QVariantList &row : table.Rows) {
            sqlite3_stmt *statement = nullptr;
            // Prepared afresh for each row, so no reset or clearing of earlier bindings is needed.
            // Without a transaction around the loop each row is committed by itself, and a failure
            // midway leaves the earlier ones in the file.
            if (sqlite3_prepare_v2(handle, insert.constData(), -1, &statement, nullptr)
                != SQLITE_OK)
                Fail(handle);
            // SQLite counts placeholders from 1, so the value at 0 goes to place 1.
            for (qsizetype i = 0; i < row.size(); ++i)
                Bind(handle,
                     statement,
                     static_cast<int>(i) + 1,
                     table.Columns.at(i).Type,
                     row.at(i));
            const int stepped = sqlite3_step(statement);
            // Finalized before the result is looked at, so that a failed row leaves no statement
            // open. It reports the error of the step again, so Fail still finds the right message.
            sqlite3_finalize(statement);
            // An INSERT without RETURNING yields no rows, so success is SQLITE_DONE.
            if (stepped != SQLITE_DONE)
                Fail(handle);
        }
    }
}

// The text is fixed and names OXA.MDB whatever path the database is written to. It takes nothing
// from the tables.
void PredecessorDatabase::WriteSettingsFile(const QString &folder)
{
    WriteFileContents(folder + u"/oxa.ini"_s,
                      "[system]\r\nOptions=\r\n[database]\r\ndatabase=+OXA.MDB\r\n");
}

// The password is stored as ScrambleText gives it, not as plain text. The columns left out, such
// as the maintenance terms, are null. Each call adds another row, and it throws once one of these
// four columns has been renamed.
void PredecessorDatabase::AddParty()
{
    Add(u"System_Parameters"_s,
        {{u"Party_Code"_s, u"PARTY01"_s},
         {u"Party_Name"_s, u"Acme Parking Ltd"_s},
         {u"Password"_s, ScrambleText(u"Secret12"_s)},
         {u"VQ3_Control_Reference"_s, 4242}});
}

void PredecessorDatabase::WriteJet(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot create the Jet database");
    // Throws std::invalid_argument when a table exceeds the format's limits; the file has been
    // emptied by then.
    const QByteArray bytes = WriteJet4Database(m_tables);
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the Jet database");
}

} // namespace Quarn
