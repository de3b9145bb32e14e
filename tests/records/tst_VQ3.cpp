/*
 * Checks the enquiry record through its life: new, saved, reloaded, changed and deleted, together
 * with the errors it carries. Setters hold values in memory and mark the record as changed when a
 * value counts as different; Apply then writes the row and its errors, supplies the key and a
 * missing reference, and refuses if another connection has saved in between. Reloading into a
 * second object, or reading the tables by SQL, keeps what is held apart from what is stored. The
 * remaining tests match enquiries to a VQ7 response and compare the XML request and the
 * tab-separated lines, which are built from memory.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/VQ3.h"
#include "records/VQ7.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Passed to ClearValidatableErrors as the codes it may clear, separated by commas.
const QString ClientCodes =
    QStringLiteral("OX500,OX501,OX502,OX503,OX504,OX505,OX506,OX507,OX508,OX509");

// Puts the fields in one fixed order so that two enquiries can be compared at once. A field
// missing here goes unchecked by the reload test, so a new one belongs both here and in
// FillEveryField.
QVariantList Fields(const VQ3 &e)
{
    return {e.ID(),
            e.WhenEntered(),
            e.DateOfEnquiry(),
            e.VRM(),
            e.DateOfEvent(),
            e.EnquiryReference(),
            e.HardcopyResponse(),
            e.ControlReference(),
            e.WhenPrepared(),
            e.WhenSent(),
            e.ResponseReceived(),
            e.AutoImport(),
            e.AutoResponseExported(),
            e.SkipVRMValidation(),
            e.OxaMsgReference(),
            e.IntermediaryId(),
            e.EnquirerId(),
            e.EnquirerName(),
            e.EnquiryCode(),
            e.EnquiryCodeDesc(),
            e.IsTest()};
}

// EnquiryReference is left unset, because the first test checks the reference that Apply makes
// from the key.
void FillEveryField(VQ3 &e)
{
    e.SetWhenEntered(QDateTime(QDate(2016, 5, 20), QTime(9, 15, 30)));
    e.SetDateOfEnquiry(QDate(2016, 5, 20));
    // The setter removes the blanks and raises the letters, which gives AB12CDE.
    e.SetVRM(u" ab12 cde "_s);
    e.SetDateOfEvent(QDate(2016, 4, 1));
    e.SetHardcopyResponse(true);
    e.SetControlReference(812);
    // Prepared and sent lie one second apart, so a mix-up of the two would show when the fields
    // are compared.
    e.SetWhenPrepared(QDateTime(QDate(2016, 5, 20), QTime(10, 0, 1)));
    e.SetWhenSent(QDateTime(QDate(2016, 5, 20), QTime(10, 0, 2)));
    e.SetResponseReceived(1);
    e.SetAutoImport(true);
    e.SetAutoResponseExported(true);
    e.SetSkipVRMValidation(true);
    e.SetIntermediaryId(u"INT1"_s);
    e.SetEnquirerId(u"ENQ1"_s);
    e.SetEnquirerName(u"Enquirer One"_s);
    e.SetEnquiryCode(u"E01"_s);
    e.SetEnquiryCodeDesc(u"Parking"_s);
    e.SetIsTest(true);
}

// Saves a small enquiry and returns the very object that was saved, now with its key. Tests that
// need the state as stored load a second object by that key.
std::shared_ptr<VQ3> Stored(const std::shared_ptr<CDataBase> &database,
                            const QString &vrm = u"AB12CDE"_s,
                            const QString &reference = u"REF1"_s)
{
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetDataSource(database);
    enquiry->SetVRM(vrm);
    enquiry->SetEnquiryReference(reference);
    enquiry->SetDateOfEvent(QDate(2016, 4, 1));
    enquiry->Apply();
    return enquiry;
}

QString StoredText(CDataBase &database, const char *column, const QString &id)
{
    return ColumnText(database, "VQ3_Enquiries", "VQ3ID", column, id);
}

} // namespace

class tst_VQ3 : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    void cleanup() { Clock::Reset(); }

    void savedWithoutReferenceAndReloadedFieldForField()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        VQ3 enquiry;
        enquiry.SetDataSource(database);
        // New and changed are separate states: an untouched enquiry is new but has nothing to
        // save.
        QVERIFY(enquiry.IsNew() && !enquiry.IsDirty() && enquiry.ID().isEmpty());
        // The message reference exists before the first save. Its 38 characters are the length of
        // a GUID in braces, 36 and 2.
        QCOMPARE(enquiry.OxaMsgReference().size(), 38);
        FillEveryField(enquiry);
        QCOMPARE(enquiry.VRM(), QStringLiteral("AB12CDE"));
        enquiry.AddError(u"OX501"_s, u"Invalid VRM"_s);
        enquiry.AddError(u"QS200"_s, u"Server warning"_s);
        enquiry.Apply();

        QCOMPARE(enquiry.ID(), QStringLiteral("VQ0000000001"));
        // No reference was given, so the save forms one from QC3: and the new key.
        QCOMPARE(enquiry.EnquiryReference(), QStringLiteral("QC3:VQ0000000001"));
        QVERIFY(!enquiry.IsNew() && !enquiry.IsDirty() && enquiry.BeenApplied());
        // The object holds the stamp of the row it has just written, so it can be changed and
        // saved again without a reload, as other tests do with the enquiry from Stored.
        QCOMPARE(StoredText(*database, "TmStamp", enquiry.ID()), enquiry.OldTimeStamp().toString());
        // A date is stored with a midnight time behind it, which text comparisons on this column
        // have to expect.
        QCOMPARE(StoredText(*database, "Date_Of_Event", enquiry.ID()),
                 QStringLiteral("2016-04-01 00:00:00"));
        // The save reloaded the errors: they are held under their keys now.
        QVERIFY(enquiry.Errors().Exists(u"ME0000000001"_s)
                && enquiry.Errors().Exists(u"ME0000000002"_s));

        // The key is asked for in small letters and still found; the comparison of fields then
        // shows that ID gives the stored spelling.
        auto loaded = LoadedById<VQ3>(database, u"vq0000000001"_s);
        QCOMPARE(Fields(*loaded), Fields(enquiry));
        // BeenApplied tells of a save by this very object, so it is false after a mere load.
        QVERIFY(!loaded->IsNew() && !loaded->IsDirty() && !loaded->BeenApplied());
        QCOMPARE(loaded->Errors().ToString(true),
                 QStringLiteral("OX501 Invalid VRM\r\nQS200 Server warning"));
        // The message reference is what ties the error rows to their enquiry.
        QCOMPARE(loaded->Errors().Item(1)->OxaMsgReference(), enquiry.OxaMsgReference());
    }

    void unchangedOrNewDeletedWritesNothing()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto stored = Stored(database);
        auto loaded = LoadedById<VQ3>(database, stored->ID());
        const QString stamp = StoredText(*database, "TmStamp", stored->ID());
        // Nothing was set since the load, so Apply has nothing to write and BeenApplied stays
        // false.
        loaded->Apply();
        QVERIFY(!loaded->BeenApplied());
        QCOMPARE(StoredText(*database, "TmStamp", stored->ID()), stamp);

        VQ3 gone;
        gone.SetDataSource(database);
        gone.SetVRM(u"X1"_s);
        // Changed but not yet stored, then marked as deleted: there is no row to remove and none
        // to insert. Apply settles the flags and uses up neither key nor reference.
        gone.SetIsDeleted(true);
        gone.Apply();
        QVERIFY(!gone.IsNew() && gone.BeenApplied() && gone.IsDeleted());
        QVERIFY(gone.EnquiryReference().isEmpty() && gone.ID().isEmpty());
        // The one row is the enquiry saved at the start of the test.
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 1);
    }

    void deletingRemovesRowAndErrors()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto enquiry = Stored(database);
        enquiry->AddError(u"QS1"_s, u"One"_s);
        enquiry->AddError(u"QS2"_s, u"Two"_s);
        // No field has changed since the first save; the added errors alone give this Apply
        // something to write.
        enquiry->Apply();
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 2);
        auto loaded = LoadedById<VQ3>(database, enquiry->ID());
        loaded->SetIsDeleted(true);
        // The errors go with the enquiry; left behind, they would hang on a message reference that
        // no enquiry carries.
        loaded->Apply();
        QCOMPARE(QueryValue(*database, "SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 0);
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 0);
        QCOMPARE(loaded->Errors().Count(), 0);
        QVERIFY(loaded->IsDeleted() && !loaded->IsNew());
    }

    void setterRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QString>("held");
        QTest::newRow("vrm-same") << "VRM"
                                  << "AB12CDE" << false << "AB12CDE";
        // The new text is compared as typed, before it is normalised, so the enquiry counts as
        // changed although it ends up holding the same AB12CDE.
        QTest::newRow("vrm-normalised-to-same") << "VRM"
                                                << " ab12 cde " << true << "AB12CDE";
        QTest::newRow("vrm-other") << "VRM"
                                   << "AB12CDF" << true << "AB12CDF";
        // For the enquiry code and the enquirer id a change of letter case alone is nothing to
        // save, though the new spelling is held.
        QTest::newRow("code-case") << "EnquiryCode"
                                   << "e01" << false << "e01";
        QTest::newRow("enquirer-case") << "EnquirerId"
                                       << "enq1" << false << "enq1";
        // For the name and the reference, letter case does count as a change.
        QTest::newRow("name-case") << "EnquirerName"
                                   << "ACME" << true << "ACME";
        QTest::newRow("reference-case") << "EnquiryReference"
                                        << "ref1" << true << "ref1";
        // A date typed or imported is read by the validation's rules, not here.
        QTest::newRow("date-text-as-given") << "DateOfEvent"
                                            << "01/04/2016" << true << "01/04/2016";
    }
    void setterRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, dirty);
        QFETCH(QString, held);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto stored = Stored(database);
        stored->SetEnquiryCode(u"E01"_s);
        stored->SetEnquirerId(u"ENQ1"_s);
        stored->SetEnquirerName(u"Acme"_s);
        stored->Apply();
        // Loaded afresh, so IsDirty reflects just the one setter called below.
        auto enquiry = LoadedById<VQ3>(database, stored->ID());
        // Stays empty if no branch knows the field, and the last comparison then fails. A data row
        // for another field needs its own branch here.
        QString read;
        if (field == u"VRM"_s) {
            enquiry->SetVRM(value);
            read = enquiry->VRM();
        } else if (field == u"EnquiryCode"_s) {
            enquiry->SetEnquiryCode(value);
            read = enquiry->EnquiryCode();
        } else if (field == u"EnquirerId"_s) {
            enquiry->SetEnquirerId(value);
            read = enquiry->EnquirerId();
        } else if (field == u"EnquirerName"_s) {
            enquiry->SetEnquirerName(value);
            read = enquiry->EnquirerName();
        } else if (field == u"EnquiryReference"_s) {
            enquiry->SetEnquiryReference(value);
            read = enquiry->EnquiryReference();
        } else if (field == u"DateOfEvent"_s) {
            enquiry->SetDateOfEvent(value);
            read = enquiry->DateOfEvent().toString();
        }
        QCOMPARE(enquiry->IsDirty(), dirty);
        QCOMPARE(read, held);
    }

    void clientErrorsAreClearedAndServerErrorsKept()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto stored = Stored(database);
        // Kept in small letters, yet cleared as OX503, since the codes are compared without regard
        // to case.
        stored->AddError(u"ox503"_s, u"Client, in small letters"_s);
        stored->AddError(u"QS100"_s, u"Server"_s);
        // An error without a code is cleared as well, although the list of codes does not mention
        // it, which leaves one of the three.
        stored->AddError(QString(), u"No code"_s);
        stored->Apply();
        auto enquiry = LoadedById<VQ3>(database, stored->ID());
        QCOMPARE(enquiry->Errors().Count(), 3);
        enquiry->ClearValidatableErrors(ClientCodes);
        // Clearing errors marks the enquiry itself as changed, though none of its own fields was
        // set.
        QVERIFY(enquiry->IsDirty());
        enquiry->Apply();
        QCOMPARE(QueryColumn(*database, "SELECT ErrorCode FROM OXA_MSG_ERROR"),
                 QStringList{u"QS100"_s});
        QCOMPARE(enquiry->Errors().Count(), 1);
    }

    void clearingAllErrors()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto stored = Stored(database);
        stored->AddError(u"QS1"_s, u"One"_s);
        stored->Apply();

        // Nothing held: the enquiry is saved, and no error row goes.
        auto empty = Stored(database, u"ZZ9"_s, u"R9"_s);
        // Asking for deletion is a change even with no errors held. The row that must survive
        // belongs to the other enquiry.
        empty->SetToDeleteErrors();
        QVERIFY(empty->IsDirty());
        empty->Apply();
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 1);

        auto enquiry = LoadedById<VQ3>(database, stored->ID());
        // Deleting the errors can be asked for alongside a field setter and is carried out by the
        // same Apply.
        enquiry->SetToDeleteErrors();
        enquiry->SetWhenPrepared(QVariant());
        enquiry->Apply();
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 0);
        QCOMPARE(enquiry->Errors().Count(), 0);
    }

    void changedByAnotherComputerFailsAndWritesNothing()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto other = fresh.Connect();
        auto stored = Stored(database);
        // Both copies are read before either is saved, each over its own connection.
        auto mine = LoadedById<VQ3>(database, stored->ID());
        auto theirs = LoadedById<VQ3>(other, stored->ID());
        theirs->SetEnquiryCode(u"T1"_s);
        theirs->Apply();
        mine->SetEnquiryCode(u"M1"_s);
        // Added so that the refused save has an error row it could leave behind; the count below
        // shows that none is written.
        mine->AddError(u"OX500"_s, u"Would be stored with the row"_s);
        ExpectAppError([&] { mine->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       QStringLiteral("Concurrency prevented update."));
        // After the refusal the change is still held and still marked as unsaved.
        QVERIFY(mine->IsDirty() && !mine->BeenApplied());
        QCOMPARE(StoredText(*database, "EnquiryCode", stored->ID()), QStringLiteral("T1"));
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 0);
        // Told of the change, the screen reloads and sees the other's save.
        mine->Load();
        // The reload drops M1 and the mark of an unsaved change along with it.
        QCOMPARE(mine->EnquiryCode(), QStringLiteral("T1"));
        QVERIFY(!mine->IsDirty());
    }

    void loadOfAMissingKeyLeavesABlankEnquiry()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // A missing row raises no error. It is told by IsNew and by the empty key, as the key
        // asked for is not kept.
        auto enquiry = LoadedById<VQ3>(database, u"VQ404"_s);
        QVERIFY(enquiry->IsNew() && !enquiry->IsDirty());
        QVERIFY(enquiry->ID().isEmpty());
        QCOMPARE(enquiry->OxaMsgReference().size(), 38);
    }

    void enquiryAnsweredByAResponse_data()
    {
        QTest::addColumn<qint32>("batch");
        QTest::addColumn<bool>("notYetAutoExported");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("found");
        // Batch 0 stands for any batch, so more than one enquiry fits. The test asks that one was
        // found and leaves open which.
        QTest::newRow("any-batch-test-or-live") << 0 << false << true << "LIVE-OR-TEST";
        QTest::newRow("named-batch") << 7 << false << true << "B7";
        QTest::newRow("unknown-batch") << 9 << false << true << "";
        // EXPORTED drops out by its export flag. B7, a test enquiry that was not imported
        // automatically, drops out too, which leaves AUTO.
        QTest::newRow("not-yet-auto-exported") << 0 << true << true << "AUTO";
        // Without a date of event the response matches nothing, even though VRM and reference
        // agree.
        QTest::newRow("no-date-of-event") << 0 << false << false << "";
    }
    void enquiryAnsweredByAResponse()
    {
        QFETCH(qint32, batch);
        QFETCH(bool, notYetAutoExported);
        QFETCH(bool, withDate);
        QFETCH(QString, found);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Stores enquiries that agree in VRM, reference and date of event and differ in batch and
        // flags, so these alone decide which one is found. The key returned leads back to a name.
        const auto store =
            [&](qint32 controlReference, bool isTest, bool autoImport, bool exported) {
                auto e = std::make_shared<VQ3>();
                e->SetDataSource(database);
                e->SetVRM(u"AB1"_s);
                // The quote has to come through the matching query as part of the value.
                e->SetEnquiryReference(u"R'1"_s);
                e->SetDateOfEvent(QDate(2016, 4, 1));
                e->SetControlReference(controlReference);
                e->SetIsTest(isTest);
                e->SetAutoImport(autoImport);
                e->SetAutoResponseExported(exported);
                e->Apply();
                return e->ID();
            };
        QMap<QString, QString> names;
        names[store(7, true, false, false)] = u"B7"_s;
        names[store(8, false, true, true)] = u"EXPORTED"_s;
        names[store(8, false, true, false)] = u"AUTO"_s;
        VQ7 response;
        response.SetVRM(u"AB1"_s);
        response.SetEnquiryReference(u"R'1"_s);
        if (withDate)
            response.SetDateOfEvent(QDate(2016, 4, 1));
        // The batch travels inside the response, whereas the restriction to enquiries not yet
        // exported is an argument of the load.
        response.SetVQ3Controlreference(batch);
        VQ3 enquiry;
        enquiry.SetDataSource(database);
        enquiry.LoadByMatchedVQ7(response, notYetAutoExported);
        // An empty expectation means the enquiry stays blank; LIVE-OR-TEST accepts whichever was
        // found; other names are looked up by the key that was loaded.
        if (found.isEmpty()) {
            QVERIFY(enquiry.IsNew() && enquiry.ID().isEmpty());
        } else if (found == u"LIVE-OR-TEST"_s) {
            QVERIFY(!enquiry.IsNew());
        } else {
            QCOMPARE(names.value(enquiry.ID()), found);
        }
    }

    void requestFragment_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QVariant>("dateOfEvent");
        QTest::addColumn<QString>("xml");
        // An unset date of enquiry still gets its empty element, while the elements from
        // EnquirerId on are left out when they have no value or are false.
        QTest::newRow("dates-and-vrm")
            << false << QVariant(QDate(2016, 4, 1))
            << "<VQ3><DateOfEvent>2016-04-01</DateOfEvent><DateOfEnquiry></DateOfEnquiry>"
               "<VRM>AB12CDE</VRM></VQ3>";
        // Between them the values hold the five characters XML escapes: &, <, >, the quotation
        // mark and the apostrophe.
        QTest::newRow("every-element-escaped")
            << true << QVariant(QDate(2016, 4, 1))
            << "<VQ3><DateOfEvent>2016-04-01</DateOfEvent><DateOfEnquiry>2016-05-20"
               "</DateOfEnquiry><VRM>AB12CDE</VRM><EnquirerId>E&amp;1</EnquirerId>"
               "<EnquiryCode>&lt;C&gt;</EnquiryCode><EnquiryReference>Smith &amp; Sons "
               "&quot;1&quot;</EnquiryReference><IntermediaryId>I&apos;1</IntermediaryId>"
               "<SkipVRMValidation>true</SkipVRMValidation></VQ3>";
        // A date is written in four digits of year, two of month and of day,
        // whatever the year; a date held as its text is read first.
        const auto dateOnly = [](const char *date) {
            // Everything around the date is the same as in the first row, so the cases below
            // differ in the date alone.
            return QStringLiteral("<VQ3><DateOfEvent>") + QLatin1StringView(date)
                   + QStringLiteral("</DateOfEvent><DateOfEnquiry></DateOfEnquiry>"
                                    "<VRM>AB12CDE</VRM></VQ3>");
        };
        QTest::newRow("early-year-padded")
            << false << QVariant(QDate(987, 1, 2)) << dateOnly("0987-01-02");
        QTest::newRow("last-day-of-year-9999")
            << false << QVariant(QDate(9999, 12, 31)) << dateOnly("9999-12-31");
        // Four digits are the least a year gets and not a limit: 987 is padded to 0987, while
        // 12345 keeps its five.
        QTest::newRow("year-past-9999")
            << false << QVariant(QDate(12345, 6, 7)) << dateOnly("12345-06-07");
        QTest::newRow("text-as-given")
            << false << QVariant(u"2016-04-01"_s) << dateOnly("2016-04-01");
        // Text that cannot be read as a date gives an empty element, and the rest of the fragment
        // is still written.
        QTest::newRow("unreadable-text") << false << QVariant(u"1 April"_s) << dateOnly("");
    }
    void requestFragment()
    {
        QFETCH(bool, full);
        QFETCH(QVariant, dateOfEvent);
        QFETCH(QString, xml);
        // No data source is set, since the fragment is built from the fields in memory.
        VQ3 enquiry;
        enquiry.SetVRM(u"AB12CDE"_s);
        enquiry.SetDateOfEvent(dateOfEvent);
        if (full) {
            enquiry.SetDateOfEnquiry(QDate(2016, 5, 20));
            enquiry.SetEnquirerId(u"E&1"_s);
            enquiry.SetEnquiryCode(u"<C>"_s);
            enquiry.SetEnquiryReference(u"Smith & Sons \"1\""_s);
            enquiry.SetIntermediaryId(u"I'1"_s);
            enquiry.SetSkipVRMValidation(true);
        }
        QCOMPARE(enquiry.GetQuarnMessageXmlString(), xml);
    }

    void saveFileLines()
    {
        const QStringList headings = VQ3::ColumnHeadingsToString().split(QLatin1Char('\t'));
        // Headings and lines must have the same number of columns, 16, or values would stand under
        // the wrong heading.
        QCOMPARE(headings.size(), 16);
        QCOMPARE(headings.at(1), QStringLiteral("Date OfEnquiry"));
        QCOMPARE(headings.at(13), QStringLiteral("EnquirerName"));

        VQ3 waiting;
        waiting.SetVRM(u"AB1"_s);
        waiting.SetWhenEntered(QDateTime(QDate(2016, 5, 20), QTime(9, 0)));
        waiting.SetEnquiryReference(u"R1"_s);
        // Empty fields keep their tabs, the trailing ones too: 15 tabs make 16 fields, with N at
        // position 5, 0 at position 6 and No at 9 and 10. The entry time of 9:00 is not written.
        QCOMPARE(waiting.ColumnsToString(),
                 QStringLiteral("Friday, 20 May 2016\t\tAB1\t\tR1\tN\t0\t\t\tNo\tNo\t\t\t\t\t"));

        VQ3 sent;
        FillEveryField(sent);
        const QStringList fields = sent.ColumnsToString().split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 16);
        QCOMPARE(fields.at(5), QStringLiteral("Y"));
        // This column has the time as well, cut to the minute: the seconds set in FillEveryField
        // do not appear.
        QCOMPARE(fields.at(7), QStringLiteral("Friday, 20 May 2016 10:00"));
        // Positions 9 and 10 are written as Yes or No, while position 5 uses Y or N.
        QCOMPARE(fields.at(9), QStringLiteral("Yes"));
        QCOMPARE(fields.at(10), QStringLiteral("Yes"));
        QCOMPARE(fields.at(15), QStringLiteral("Parking"));
    }

    void predecessorNumberBecomesTheKey()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        VQ3 enquiry;
        enquiry.SetDataSource(database);
        // A number carried over this way is used for the key in place of the next one in turn: 41,
        // filled up to ten digits behind VQ.
        enquiry.SetV2AutoIncrementValue(41);
        enquiry.SetVRM(u"AB1"_s);
        enquiry.Apply();
        QCOMPARE(enquiry.ID(), QStringLiteral("VQ0000000041"));
        QCOMPARE(enquiry.EnquiryReference(), QStringLiteral("QC3:VQ0000000041"));
        // The counter has to move past the number used. Had it stayed lower, a later new enquiry
        // could be given 41 again.
        QCOMPARE(QueryValue(*database, "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='VQ3_Enquiries'")
                     .toInt(),
                 42);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_VQ3)
#include "tst_VQ3.moc"
