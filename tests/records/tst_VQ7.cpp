/*
 * Tests how a VQ7 response is saved, reloaded, changed, deleted and written out as tab-separated
 * text. The database tests share one path: connect to a FreshDatabase, save a response with Apply,
 * then check the outcome both through a second object from LoadedById and through the raw column
 * text. The raw reads matter because the object converts some values on the way in and out.
 * SetDataSource comes before the first Apply, and a change counts only if it marks the object
 * dirty.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/VQ7.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Holds one CR LF pair, which the row keeps as a backslash and an n. The round trip test therefore
// sees the text change form in the database and return unchanged.
const QString TwoLineComment = QStringLiteral("Called the keeper.\r\nNo answer.");

// Every stored field of a response, through its getters.
QVariantList Fields(const VQ7 &r)
{
    // Two lists compare equal only if every getter agrees, so a column lost or mixed up in saving
    // shows here. VQ3Controlreference, the time stamp and the error list are not included; the
    // round trip test checks those on their own.
    return {r.ID(),
            r.ControlReference(),
            r.WhenPrepared(),
            r.WhenReceived(),
            r.DateOfResponse(),
            r.VRM(),
            r.EnquiryReference(),
            r.TORVERRCode(),
            r.HardcopyCode(),
            r.Make(),
            r.Model(),
            r.Colour(),
            r.EngineCapacity(),
            r.SeatingCapacity(),
            r.TaxationCategory(),
            r.VIN(),
            r.NumberOfKeepers(),
            r.DateLastKeeperChange(),
            r.DateOfLicenseExpiry(),
            r.DateOfTheft(),
            r.DateOfRecovery(),
            r.DateOfEvent(),
            r.DateFirstRegistered(),
            r.KeeperNameCode(),
            r.KeeperTitleCode(),
            r.KeeperName1(),
            r.KeeperName2(),
            r.KeeperAddress1(),
            r.KeeperAddress2(),
            r.KeeperAddress3(),
            r.KeeperAddress4(),
            r.KeeperPostTown(),
            r.KeeperPostCode(),
            r.Engine(),
            r.Title(),
            r.DateofExport(),
            r.DateofScrap(),
            r.CompanyName(),
            r.OtherName(),
            r.Comment(),
            r.OxaMsgReference(),
            r.ForAutoExport(),
            r.OxaExportedDate(),
            r.EnquirerId(),
            r.EnquirerName(),
            r.EnquiryCode(),
            r.EnquiryCodeDesc(),
            r.IsTest()};
}

// A response with every field given, a distinct value each.
void FillEveryField(VQ7 &r)
{
    // The enquiry reference is left unset on purpose: the round trip test expects the save to make
    // one from the new key. A stored field added to VQ7 needs a line both here and in Fields, or
    // the comparison will not cover it.
    r.SetControlReference(1234);
    r.SetWhenPrepared(QDate(2016, 5, 18));
    // The seconds are not zero, so the tests can tell that the row keeps 09:41:07 while the text
    // line shows only 09:41.
    r.SetWhenReceived(QDateTime(QDate(2016, 5, 20), QTime(9, 41, 7)));
    r.SetDateOfResponse(QDate(2016, 5, 19));
    r.SetVRM(u"AB12CDE"_s);
    r.SetTORVERRCode(u"X"_s);
    r.SetHardcopyCode(u"1"_s);
    r.SetMake(u"FORD"_s);
    r.SetModel(u"FOCUS"_s);
    r.SetColour(u"BLUE"_s);
    r.SetEngineCapacity(u"1596"_s);
    r.SetSeatingCapacity(u"5"_s);
    r.SetTaxationCategory(u"PLG"_s);
    r.SetVIN(u"WF0AXXGCDA1234567"_s);
    r.SetNumberOfKeepers(3);
    r.SetDateLastKeeperChange(QDate(2014, 2, 3));
    r.SetDateOfLicenseExpiry(QDate(2016, 11, 30));
    r.SetDateOfTheft(QDate(2015, 1, 2));
    r.SetDateOfRecovery(QDate(2015, 1, 9));
    r.SetDateOfEvent(QDate(2016, 4, 1));
    r.SetDateFirstRegistered(QDate(2010, 3, 1));
    r.SetKeeperNameCode(u"3"_s);
    r.SetKeeperTitleCode(u"1"_s);
    // The apostrophe is also the SQL string delimiter, so this name checks that quoting survives
    // the save and the reload.
    r.SetKeeperName1(u"O'Brien"_s);
    r.SetKeeperName2(u"Sean"_s);
    r.SetKeeperAddress1(u"1 High Street"_s);
    r.SetKeeperAddress2(u"Flat 2"_s);
    r.SetKeeperAddress3(u"Old Town"_s);
    r.SetKeeperAddress4(u"Shire"_s);
    r.SetKeeperPostTown(u"SWANSEA"_s);
    r.SetKeeperPostCode(u"SA1 1AA"_s);
    r.SetEngine(u"1.6 PETROL"_s);
    r.SetTitle(u"MR"_s);
    r.SetDateofExport(QDate(2016, 6, 1));
    r.SetDateofScrap(QDate(2016, 7, 1));
    r.SetCompanyName(u"Acme Ltd"_s);
    r.SetOtherName(u"Trading as Acme"_s);
    r.SetComment(TwoLineComment);
    r.SetForAutoExport(true);
    r.SetOxaExportedDate(QDate(2016, 5, 21));
    r.SetEnquirerId(u"ENQ1"_s);
    r.SetEnquirerName(u"Enquirer One"_s);
    r.SetEnquiryCode(u"E01"_s);
    r.SetEnquiryCodeDesc(u"Parking"_s);
    r.SetIsTest(true);
}

// A stored response with a reference, one save.
std::shared_ptr<VQ7> Stored(const std::shared_ptr<CDataBase> &database)
{
    // Giving the reference before Apply avoids the second save that would otherwise write a
    // generated one. The setter tests rely on the exact letter case of these three values.
    auto response = std::make_shared<VQ7>();
    response->SetDataSource(database);
    response->SetVRM(u"AB12CDE"_s);
    response->SetEnquiryReference(u"REF1"_s);
    response->SetKeeperName1(u"Smith"_s);
    response->Apply();
    return response;
}

QString StoredText(CDataBase &database, const char *column, const QString &id)
{
    // Reads the column straight from the row, past the VQ7 getters, so the stored form is what
    // gets compared.
    return ColumnText(database, "VQ7_Responses", "VQ7ID", column, id);
}

} // namespace

// Tests that need a database create their own, so key numbers start afresh and rows never carry
// over. A slot ending in _data supplies the rows for the slot of the same name.
class tst_VQ7 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and each data row, so every case
    // starts from the same set time.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    void cleanup() { Clock::Reset(); }

    void savedWithoutReferenceAndReloadedFieldForField()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        VQ7 response;
        response.SetDataSource(database);
        // A new object starts clean, and already has its message reference before anything is set
        // or saved.
        QVERIFY(response.IsNew() && !response.IsDirty());
        QCOMPARE(response.OxaMsgReference().size(), 38);
        QCOMPARE(response.VQ3Controlreference(), -1);
        FillEveryField(response);
        // Errors are held in the object until Apply, which writes them along with the dirty
        // response.
        response.AddError(u"QS101"_s, u"VRM not found"_s);
        response.AddError(u"QS102"_s, u"Date of event in the future"_s);
        response.Apply();

        // The first key in a fresh database is number 1, padded to ten digits after VR. The
        // generated reference is QC3 followed by that key, so it can't exist until the key does.
        QCOMPARE(response.ID(), QStringLiteral("VR0000000001"));
        QCOMPARE(response.EnquiryReference(), QStringLiteral("QC3VR0000000001"));
        QVERIFY(!response.IsNew() && !response.IsDirty() && response.BeenApplied());
        // The reference was given by a second save, whose stamp the row holds.
        QCOMPARE(StoredText(*database, "TmStamp", response.ID()),
                 response.OldTimeStamp().toString());
        QCOMPARE(StoredText(*database, "Comment", response.ID()),
                 QStringLiteral("Called the keeper.\\nNo answer."));
        // A date without a time is stored as midnight of that day.
        QCOMPARE(StoredText(*database, "When_Prepared", response.ID()),
                 QStringLiteral("2016-05-18 00:00:00"));
        QCOMPARE(StoredText(*database, "When_Received", response.ID()),
                 QStringLiteral("2016-05-20 09:41:07"));

        // The lower-case key still finds the row. The field comparison then requires the ID in its
        // stored upper-case form, not as it was asked for.
        auto loaded = LoadedById<VQ7>(database, u"vr0000000001"_s);
        QCOMPARE(Fields(*loaded), Fields(response));
        QCOMPARE(loaded->Comment(), TwoLineComment);
        // BeenApplied tells of an Apply on this very object, so it is false after a mere load.
        QVERIFY(!loaded->IsNew() && !loaded->IsDirty() && !loaded->BeenApplied());
        QCOMPARE(loaded->VQ3Controlreference(), -1);
        QCOMPARE(loaded->GetErrors().Count(), 2);
        // Errors come back in the order they were added, each as code, space and text, joined by
        // CR LF.
        QCOMPARE(loaded->GetErrors().ToString(true),
                 QStringLiteral("QS101 VRM not found\r\nQS102 Date of event in the future"));
    }

    void commentEscaping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("crlf") << "a\r\nb"
                              << "a\\nb"
                              << "a\r\nb";
        // A typed backslash and n is stored exactly like a converted line break, so it reads back
        // as CR LF. The row can't tell the two apart.
        QTest::newRow("typed-backslash-n") << "a\\nb"
                                           << "a\\nb"
                                           << "a\r\nb";
        // Only the CR LF pair is converted; a single LF or CR passes through both ways untouched.
        QTest::newRow("lone-lf") << "a\nb"
                                 << "a\nb"
                                 << "a\nb";
        QTest::newRow("lone-cr") << "a\rb"
                                 << "a\rb"
                                 << "a\rb";
    }
    void commentEscaping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, readBack);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto response = Stored(database);
        response->SetComment(typed);
        response->Apply();
        QCOMPARE(StoredText(*database, "Comment", response->ID()), stored);
        // Loads a second object, since the first still holds the comment as typed and would not
        // show the conversion back.
        QCOMPARE(LoadedById<VQ7>(database, response->ID())->Comment(), readBack);
    }

    void setterRules_data()
    {
        // The field text picks a branch in setterRules; text without a branch would call no setter
        // and so pass as not dirty. The flag states both whether the object becomes dirty and
        // whether Apply rewrites the row.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("dirty");
        // Smith to SMITH is no change for the keeper name, while AB12CDE to ab12cde is one for the
        // VRM. Each setter's way of comparing is fixed by its own row here.
        QTest::newRow("surname-case") << "KeeperName1" << false;
        QTest::newRow("vrm-case") << "VRM" << true;
        QTest::newRow("reference-case") << "EnquiryReference" << true;
        QTest::newRow("enquirer-name-case") << "EnquirerName" << false;
        QTest::newRow("null-date-to-null") << "DateOfTheft-null" << false;
        QTest::newRow("null-date-to-date") << "DateOfTheft-date" << true;
        // An added error does not make the object dirty, so Apply writes nothing and the error
        // stays out of the table.
        QTest::newRow("errors-only") << "AddError" << false;
        QTest::newRow("control-reference-of-batch") << "VQ3Controlreference" << false;
    }
    void setterRules()
    {
        QFETCH(QString, field);
        QFETCH(bool, dirty);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto stored = Stored(database);
        // Stored leaves the enquirer name empty, so it is saved here first; otherwise ACME would
        // be a new value and not a mere change of case.
        stored->SetEnquirerName(u"Acme"_s);
        stored->Apply();
        auto response = LoadedById<VQ7>(database, stored->ID());
        if (field == u"KeeperName1"_s)
            response->SetKeeperName1(u"SMITH"_s);
        else if (field == u"VRM"_s)
            response->SetVRM(u"ab12cde"_s);
        else if (field == u"EnquiryReference"_s)
            response->SetEnquiryReference(u"ref1"_s);
        else if (field == u"EnquirerName"_s)
            response->SetEnquirerName(u"ACME"_s);
        else if (field == u"DateOfTheft-null"_s)
            response->SetDateOfTheft(QVariant());
        else if (field == u"DateOfTheft-date"_s)
            response->SetDateOfTheft(QDate(2016, 1, 1));
        else if (field == u"AddError"_s)
            response->AddError(u"QS1"_s, u"Held, not saved"_s);
        else if (field == u"VQ3Controlreference"_s)
            response->SetVQ3Controlreference(77);
        QCOMPARE(response->IsDirty(), dirty);
        // Must be read before Apply. The stamp changes with each real save, so an equal stamp
        // afterwards proves that the row was left alone.
        const QString stampBefore = StoredText(*database, "TmStamp", stored->ID());
        response->Apply();
        QCOMPARE(StoredText(*database, "TmStamp", stored->ID()) != stampBefore, dirty);
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 0);
    }

    void nullColumnsReadAsDefaults()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Inserted by plain SQL to get a row that VQ7 itself would not write, with only the key
        // and the VRM given.
        database->Execute("INSERT INTO VQ7_Responses (VQ7ID, VRM) VALUES ('VR9', 'X1')");
        auto response = LoadedById<VQ7>(database, u"VR9"_s);
        QVERIFY(!response->IsNew());
        QCOMPARE(response->ControlReference(), 0);
        QCOMPARE(response->NumberOfKeepers(), qint16(0));
        QVERIFY(!response->ForAutoExport() && !response->IsTest());
        QVERIFY(response->DateOfEvent().isNull() && response->OldTimeStamp().isNull());
        // The row supplies no message reference, yet the loaded object still has one of full
        // length.
        QCOMPARE(response->OxaMsgReference().size(), 38);
        // The row had no stamp: the guard asks for none, and the save works.
        response->SetMake(u"VW"_s);
        response->Apply();
        QCOMPARE(StoredText(*database, "Make", u"VR9"_s), QStringLiteral("VW"));

        // An unknown key gives a new, clean object and no failure. Its ID is empty, not the key
        // asked for, so callers have to check IsNew.
        auto missing = LoadedById<VQ7>(database, u"VR404"_s);
        QVERIFY(missing->IsNew() && !missing->IsDirty());
        QCOMPARE(missing->ID(), QString());
    }

    void changedByAnotherComputerFailsAndStaysDirty()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto other = fresh.Connect();
        auto stored = Stored(database);
        // Both copies must be loaded before either is saved, so that they hold the same stamp. The
        // save of theirs then changes the stamp in the row, and mine no longer matches it.
        auto mine = LoadedById<VQ7>(database, stored->ID());
        auto theirs = LoadedById<VQ7>(other, stored->ID());
        theirs->SetComment(u"Theirs"_s);
        theirs->Apply();
        mine->SetComment(u"Mine"_s);
        mine->AddError(u"QS1"_s, u"Not saved either"_s);
        const QVariant stampRead = mine->OldTimeStamp();
        ExpectAppError([&] { mine->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       QStringLiteral("Concurrency prevented update."));
        // A failed save leaves the object as it was: still dirty, not applied, and with the stamp
        // it read. The other computer's comment stays in the row, and the held error is not
        // written.
        QVERIFY(mine->IsDirty() && !mine->BeenApplied());
        QCOMPARE(mine->OldTimeStamp(), stampRead);
        QCOMPARE(StoredText(*database, "Comment", stored->ID()), QStringLiteral("Theirs"));
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 0);
    }

    void deletingRemovesRowAndErrors()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto response = Stored(database);
        response->AddError(u"QS1"_s, u"One"_s);
        // The error alone would not make the object dirty, so a changed field is needed for Apply
        // to store it.
        response->SetMake(u"VW"_s);
        response->Apply();
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 1);
        // With the reference emptied, an ordinary save would generate one. The check below shows
        // that a delete does not.
        response->SetEnquiryReference(QString());
        response->SetIsDeleted(true);
        response->Apply();
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM VQ7_Responses").toInt(), 0);
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 0);
        QCOMPARE(response->GetErrors().Count(), 0);
        QCOMPARE(response->EnquiryReference(), QString());
        // A deleted object counts as applied and no longer as new, even though its row is gone.
        QVERIFY(!response->IsNew() && response->BeenApplied());

        VQ7 never;
        never.SetDataSource(database);
        never.SetIsDeleted(true);
        never.Apply();
        QVERIFY(!never.IsNew() && never.BeenApplied());
        QCOMPARE(never.ID(), QString());
        // KEYVALUE holds the next number to give out. Stored used 1, so 2 shows that deleting the
        // never saved response took no key.
        QCOMPARE(QueryValue(*database, "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='VQ7_Responses'")
                     .toInt(),
                 2);
    }

    void clearingErrorsDeletesTheStoredOnesOnly()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto stored = Stored(database);
        stored->AddError(u"QS1"_s, u"One"_s);
        stored->AddError(u"QS2"_s, u"Two"_s);
        stored->SetMake(u"VW"_s);
        stored->Apply();
        auto response = LoadedById<VQ7>(database, stored->ID());
        QCOMPARE(response->GetErrors().Count(), 2);
        // This third error is still unsaved when the clearing is asked for. It is dropped together
        // with the two stored ones, so both the table and the object end up with none.
        response->AddError(u"QS3"_s, u"Added before the clearing"_s);
        response->SetToDeleteErrors();
        // Unlike AddError, asking for the deletion makes the object dirty, so Apply acts without
        // any field being changed.
        QVERIFY(response->IsDirty());
        response->Apply();
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 0);
        QCOMPARE(response->GetErrors().Count(), 0);
    }

    void predecessorNumberBecomesTheKey()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        VQ7 response;
        response.SetDataSource(database);
        // Setting the number does not make the object dirty, so the reference set next is what
        // causes the save. The key is then built from 41, and the counter moves on to 42.
        response.SetV2AutoIncrementValue(41);
        QVERIFY(!response.IsDirty());
        response.SetEnquiryReference(u"R"_s);
        response.Apply();
        QCOMPARE(response.ID(), QStringLiteral("VR0000000041"));
        QCOMPARE(QueryValue(*database, "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='VQ7_Responses'")
                     .toInt(),
                 42);
    }

    void saveFileLines()
    {
        const QStringList headings = VQ7::ColumnHeadingsToString().split(QLatin1Char('\t'));
        QCOMPARE(headings.size(), 13);
        QCOMPARE(headings.first(), QStringLiteral("Control Reference"));
        QCOMPARE(headings.last(), QStringLiteral("Exported on"));

        VQ7 blank;
        blank.SetVRM(u"AB1"_s);
        // Twelve tabs make thirteen fields, the same count as the headings. An unset control
        // reference prints as 0, while the other unset fields stay empty, which keeps the VRM at
        // index 4.
        QCOMPARE(blank.ColumnsToString(), QStringLiteral("0\t\t\t\tAB1\t\t\t\t\t\t\t\t"));

        VQ7 full;
        FillEveryField(full);
        const QStringList fields = full.ColumnsToString().split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 13);
        QCOMPARE(fields.at(0), QStringLiteral("1234"));
        QCOMPARE(fields.at(1), QStringLiteral("Wednesday, 18 May 2016"));
        // The text line shows the time to the minute, so 09:41:07 loses its seconds.
        QCOMPARE(fields.at(2), QStringLiteral("Friday, 20 May 2016 09:41"));
        QCOMPARE(fields.at(12), QStringLiteral("Saturday, 21 May 2016"));
        QCOMPARE(fields.at(7), QStringLiteral("1"));
    }
};

// The moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file needs
// its generated code compiled in the same unit.
QUARN_TEST_GUILESS_MAIN(tst_VQ7)
#include "tst_VQ7.moc"
