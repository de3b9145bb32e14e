#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/VQ7.h"

using namespace Quarn;

namespace {

const QString TwoLineComment = QStringLiteral("Called the keeper.\r\nNo answer.");

// Every stored field of a response, through its getters.
QVariantList Fields(const VQ7 &r)
{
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
    r.SetControlReference(1234);
    r.SetWhenPrepared(QDate(2016, 5, 18));
    r.SetWhenReceived(QDateTime(QDate(2016, 5, 20), QTime(9, 41, 7)));
    r.SetDateOfResponse(QDate(2016, 5, 19));
    r.SetVRM("AB12CDE");
    r.SetTORVERRCode("X");
    r.SetHardcopyCode("1");
    r.SetMake("FORD");
    r.SetModel("FOCUS");
    r.SetColour("BLUE");
    r.SetEngineCapacity("1596");
    r.SetSeatingCapacity("5");
    r.SetTaxationCategory("PLG");
    r.SetVIN("WF0AXXGCDA1234567");
    r.SetNumberOfKeepers(3);
    r.SetDateLastKeeperChange(QDate(2014, 2, 3));
    r.SetDateOfLicenseExpiry(QDate(2016, 11, 30));
    r.SetDateOfTheft(QDate(2015, 1, 2));
    r.SetDateOfRecovery(QDate(2015, 1, 9));
    r.SetDateOfEvent(QDate(2016, 4, 1));
    r.SetDateFirstRegistered(QDate(2010, 3, 1));
    r.SetKeeperNameCode("3");
    r.SetKeeperTitleCode("1");
    r.SetKeeperName1("O'Brien");
    r.SetKeeperName2("Sean");
    r.SetKeeperAddress1("1 High Street");
    r.SetKeeperAddress2("Flat 2");
    r.SetKeeperAddress3("Old Town");
    r.SetKeeperAddress4("Shire");
    r.SetKeeperPostTown("SWANSEA");
    r.SetKeeperPostCode("SA1 1AA");
    r.SetEngine("1.6 PETROL");
    r.SetTitle("MR");
    r.SetDateofExport(QDate(2016, 6, 1));
    r.SetDateofScrap(QDate(2016, 7, 1));
    r.SetCompanyName("Acme Ltd");
    r.SetOtherName("Trading as Acme");
    r.SetComment(TwoLineComment);
    r.SetForAutoExport(true);
    r.SetOxaExportedDate(QDate(2016, 5, 21));
    r.SetEnquirerId("ENQ1");
    r.SetEnquirerName("Enquirer One");
    r.SetEnquiryCode("E01");
    r.SetEnquiryCodeDesc("Parking");
    r.SetIsTest(true);
}

// A stored response with a reference, one save.
std::shared_ptr<VQ7> Stored(const std::shared_ptr<CDataBase> &database)
{
    auto response = std::make_shared<VQ7>();
    response->SetDataSource(database);
    response->SetVRM("AB12CDE");
    response->SetEnquiryReference("REF1");
    response->SetKeeperName1("Smith");
    response->Apply();
    return response;
}

QString StoredText(CDataBase &database, const char *column, const QString &id)
{
    return ColumnText(database, "VQ7_Responses", "VQ7ID", column, id);
}

} // namespace

class tst_VQ7 : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    void cleanup() { Clock::Reset(); }

    void savedWithoutReferenceAndReloadedFieldForField()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        VQ7 response;
        response.SetDataSource(database);
        QVERIFY(response.IsNew() && !response.IsDirty());
        QCOMPARE(response.OxaMsgReference().size(), 38);
        QCOMPARE(response.VQ3Controlreference(), -1);
        FillEveryField(response);
        response.AddError("QS101", "VRM not found");
        response.AddError("QS102", "Date of event in the future");
        response.Apply();

        QCOMPARE(response.ID(), QStringLiteral("VR0000000001"));
        QCOMPARE(response.EnquiryReference(), QStringLiteral("QC3VR0000000001"));
        QVERIFY(!response.IsNew() && !response.IsDirty() && response.BeenApplied());
        // The reference was given by a second save, whose stamp the row holds.
        QCOMPARE(StoredText(*database, "TmStamp", response.ID()),
                 response.OldTimeStamp().toString());
        QCOMPARE(StoredText(*database, "Comment", response.ID()),
                 QStringLiteral("Called the keeper.\\nNo answer."));
        QCOMPARE(StoredText(*database, "When_Prepared", response.ID()),
                 QStringLiteral("2016-05-18 00:00:00"));
        QCOMPARE(StoredText(*database, "When_Received", response.ID()),
                 QStringLiteral("2016-05-20 09:41:07"));

        auto loaded = LoadedById<VQ7>(database, "vr0000000001");
        QCOMPARE(Fields(*loaded), Fields(response));
        QCOMPARE(loaded->Comment(), TwoLineComment);
        QVERIFY(!loaded->IsNew() && !loaded->IsDirty() && !loaded->BeenApplied());
        QCOMPARE(loaded->VQ3Controlreference(), -1);
        QCOMPARE(loaded->GetErrors().Count(), 2);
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
        QTest::newRow("typed-backslash-n") << "a\\nb"
                                           << "a\\nb"
                                           << "a\r\nb";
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
        QCOMPARE(LoadedById<VQ7>(database, response->ID())->Comment(), readBack);
    }

    void setterRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("surname-case") << "KeeperName1" << false;
        QTest::newRow("vrm-case") << "VRM" << true;
        QTest::newRow("reference-case") << "EnquiryReference" << true;
        QTest::newRow("enquirer-name-case") << "EnquirerName" << false;
        QTest::newRow("null-date-to-null") << "DateOfTheft-null" << false;
        QTest::newRow("null-date-to-date") << "DateOfTheft-date" << true;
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
        stored->SetEnquirerName("Acme");
        stored->Apply();
        auto response = LoadedById<VQ7>(database, stored->ID());
        if (field == "KeeperName1")
            response->SetKeeperName1("SMITH");
        else if (field == "VRM")
            response->SetVRM("ab12cde");
        else if (field == "EnquiryReference")
            response->SetEnquiryReference("ref1");
        else if (field == "EnquirerName")
            response->SetEnquirerName("ACME");
        else if (field == "DateOfTheft-null")
            response->SetDateOfTheft(QVariant());
        else if (field == "DateOfTheft-date")
            response->SetDateOfTheft(QDate(2016, 1, 1));
        else if (field == "AddError")
            response->AddError("QS1", "Held, not saved");
        else if (field == "VQ3Controlreference")
            response->SetVQ3Controlreference(77);
        QCOMPARE(response->IsDirty(), dirty);
        const QString stampBefore = StoredText(*database, "TmStamp", stored->ID());
        response->Apply();
        QCOMPARE(StoredText(*database, "TmStamp", stored->ID()) != stampBefore, dirty);
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 0);
    }

    void nullColumnsReadAsDefaults()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->Execute("INSERT INTO VQ7_Responses (VQ7ID, VRM) VALUES ('VR9', 'X1')");
        auto response = LoadedById<VQ7>(database, "VR9");
        QVERIFY(!response->IsNew());
        QCOMPARE(response->ControlReference(), 0);
        QCOMPARE(response->NumberOfKeepers(), qint16(0));
        QVERIFY(!response->ForAutoExport() && !response->IsTest());
        QVERIFY(response->DateOfEvent().isNull() && response->OldTimeStamp().isNull());
        QCOMPARE(response->OxaMsgReference().size(), 38);
        // The row had no stamp: the guard asks for none, and the save works.
        response->SetMake("VW");
        response->Apply();
        QCOMPARE(StoredText(*database, "Make", "VR9"), QStringLiteral("VW"));

        auto missing = LoadedById<VQ7>(database, "VR404");
        QVERIFY(missing->IsNew() && !missing->IsDirty());
        QCOMPARE(missing->ID(), QString());
    }

    void changedByAnotherComputerFailsAndStaysDirty()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto other = fresh.Connect();
        auto stored = Stored(database);
        auto mine = LoadedById<VQ7>(database, stored->ID());
        auto theirs = LoadedById<VQ7>(other, stored->ID());
        theirs->SetComment("Theirs");
        theirs->Apply();
        mine->SetComment("Mine");
        mine->AddError("QS1", "Not saved either");
        const QVariant stampRead = mine->OldTimeStamp();
        ExpectAppError([&] { mine->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       QStringLiteral("Concurrency prevented update."));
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
        response->AddError("QS1", "One");
        response->SetMake("VW");
        response->Apply();
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 1);
        response->SetEnquiryReference(QString());
        response->SetIsDeleted(true);
        response->Apply();
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM VQ7_Responses").toInt(), 0);
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 0);
        QCOMPARE(response->GetErrors().Count(), 0);
        QCOMPARE(response->EnquiryReference(), QString());
        QVERIFY(!response->IsNew() && response->BeenApplied());

        VQ7 never;
        never.SetDataSource(database);
        never.SetIsDeleted(true);
        never.Apply();
        QVERIFY(!never.IsNew() && never.BeenApplied());
        QCOMPARE(never.ID(), QString());
        QCOMPARE(QueryValue(*database, "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='VQ7_Responses'")
                     .toInt(),
                 2);
    }

    void clearingErrorsDeletesTheStoredOnesOnly()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto stored = Stored(database);
        stored->AddError("QS1", "One");
        stored->AddError("QS2", "Two");
        stored->SetMake("VW");
        stored->Apply();
        auto response = LoadedById<VQ7>(database, stored->ID());
        QCOMPARE(response->GetErrors().Count(), 2);
        response->AddError("QS3", "Added before the clearing");
        response->SetToDeleteErrors();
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
        response.SetV2AutoIncrementValue(41);
        QVERIFY(!response.IsDirty());
        response.SetEnquiryReference("R");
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
        blank.SetVRM("AB1");
        QCOMPARE(blank.ColumnsToString(), QStringLiteral("0\t\t\t\tAB1\t\t\t\t\t\t\t\t"));

        VQ7 full;
        FillEveryField(full);
        const QStringList fields = full.ColumnsToString().split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 13);
        QCOMPARE(fields.at(0), QStringLiteral("1234"));
        QCOMPARE(fields.at(1), QStringLiteral("Wednesday, 18 May 2016"));
        QCOMPARE(fields.at(2), QStringLiteral("Friday, 20 May 2016 09:41"));
        QCOMPARE(fields.at(12), QStringLiteral("Saturday, 21 May 2016"));
        QCOMPARE(fields.at(7), QStringLiteral("1"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_VQ7)
#include "tst_VQ7.moc"
