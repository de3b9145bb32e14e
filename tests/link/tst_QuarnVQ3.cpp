/*
 * Runs SendVehicleEnquiriesToQuarnServer against a real database and a server double, then checks
 * what the server received, what the database holds and what was logged. Each test builds its own
 * TransmissionFixture, stores waiting enquiries in it, arranges the server's answers where the
 * usual acceptance is not wanted, and only then starts the sending. An enquiry stored with control
 * reference 0 has no reference yet and takes the next number of a counter; any other value is a
 * reference it keeps when it goes again. Stored enquiries are read afresh after a run, because the
 * objects made beforehand hold the values from before it. Tests of a second run pass a new
 * TransmissionResults, while the server's list of requests goes on growing.
 */
#include "FreshDatabase.h"
#include "QuarnServerDouble.h"
#include "RecordQueries.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "TransmissionFixture.h"
#include "link/QuarnVQ3.h"
#include "platform/Clock.h"
#include "records/VQ3.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"
#include "store/SysParameters.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

// Gives QVariant a metatype for the scripted answer, which is how the "answer" column of
// rejectedBatch_data is stored and fetched. The macro specialises a global template, so it stands
// outside every namespace and spells the type's full name.
Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// Each "VQ3Enquiry" the server received, as its control reference, ":" and
// its number of enquiries, whatever it answered.
QStringList BatchesOf(const QuarnServerDouble &server)
{
    // The list covers the server's whole life, not one run. After two runs it holds the batches of
    // both in order of arrival, so a test either compares the full sequence or checks that the
    // size has not grown.
    QStringList batches;
    for (const ReceivedRequest &request : server.RequestsOf(QStringLiteral("VQ3Enquiry")))
        batches.append(
            QStringLiteral("%1:%2").arg(request.controlReference).arg(request.enquiries.size()));
    return batches;
}

// Another computer changes the enquiry's reason while the server has the
// first request of the run.
void ChangeElsewhereDuringFirstRequest(TransmissionFixture &run,
                                       QObject *context,
                                       const QString &id)
{
    // The second connection is opened while the lambda is being made, before the run starts, and
    // the lambda owns it from then on. Call this before the sending, or the first request goes by
    // unnoticed.
    QObject::connect(&run.Server(),
                     &QuarnServerDouble::RequestReceived,
                     context,
                     [other = run.File().Connect(), id](int index) {
                         // The edit must happen once. With a batch size of 1 the second request
                         // carries the edited enquiry itself, and an edit at that moment is a
                         // different case: the one in which the batch's save is refused.
                         if (index == 0)
                             EditElsewhere<VQ3>(other, id, [](VQ3 &theirs) {
                                 theirs.SetEnquiryCode(u"THEIRS"_s);
                             });
                     });
}

// Builds the part of a warning reply that concerns one enquiry; several results can be joined and
// passed to ScriptedAnswer::Warn as one reply. The texts go in unescaped, so callers must pass
// none with markup characters such as "&" or "<".
QString
WarningElement(const QString &vrm, const QString &reference, const QList<ServerError> &errors)
{
    QString xml = QStringLiteral("<VQ7Response><VQ3><VRM>") + vrm
                  + QStringLiteral("</VRM><EnquiryReference>") + reference
                  + QStringLiteral("</EnquiryReference></VQ3>");
    // Each error gets an ErrorMessage element of its own, in the order given. An empty list leaves
    // an element that names the enquiry but no error.
    for (const ServerError &error : errors)
        xml += QStringLiteral("<ErrorMessage><ErrorCode>") + error.code
               + QStringLiteral("</ErrorCode><ErrorDescription>") + error.description
               + QStringLiteral("</ErrorDescription></ErrorMessage>");
    return xml + QStringLiteral("</VQ7Response>");
}

// Records each box with whether a database transaction was open when it came.
class TransactionWatchingPresenter : public IMessagePresenter
{
public:
    // Takes over as the presenter on construction and keeps the one it displaced. Objects of this
    // class must therefore be destroyed in the reverse order of their making, which local
    // variables do by themselves.
    TransactionWatchingPresenter() { m_previous = InstallMessagePresenter(this); }
    // Restoring in the destructor also covers a failed check: QCOMPARE and QVERIFY return from the
    // test at once, and without this the next test would show its boxes through a destroyed
    // object.
    ~TransactionWatchingPresenter() override { InstallMessagePresenter(m_previous); }

    MsgBoxAnswer Present(const MessageBoxRequest &box) override
    {
        texts.append(box.text);
        // With no current database this records false, the same as a database without an open
        // transaction.
        inTransaction.append(CurrentDatabase && CurrentDatabase->IsInTransaction());
        // Answering with the box's own default lets the run continue without anyone at the screen.
        return box.DefaultAnswer();
    }

    // Both lists grow by one entry for each box, so the same index in each describes the same box.
    QStringList texts;
    QList<bool> inTransaction;

private:
    IMessagePresenter *m_previous = nullptr;
};

} // namespace

// Qt Test calls every private slot as a test of its own, except that a slot named with "_data"
// fills the table for the slot it is named after, which then runs once for each row.
class TestQuarnVQ3 : public QObject
{
    Q_OBJECT

private slots:
    // A row's storedReferences has one entry for each enquiry to store. The expected batches are
    // written as BatchesOf writes them, in order of arrival, and counter is the last reference
    // handed out, counting from 0 before the run.
    void batches_data()
    {
        QTest::addColumn<QList<int>>("storedReferences");
        QTest::addColumn<int>("batchSize");
        QTest::addColumn<QStringList>("batches");
        QTest::addColumn<int>("counter");
        // The enquiries prepared in an earlier run (whose reply was lost):
        // they keep their time of preparation. None when empty.
        QTest::addColumn<QList<bool>>("preparedBefore");

        // Five enquiries in twos make batches of 2, 2 and 1. Each needs a new reference, so 1, 2
        // and 3 are taken and the counter ends at 3.
        AddRow("five-new-in-twos",
               QList<int>{0, 0, 0, 0, 0},
               2,
               QStringList{u"1:2"_s, u"2:2"_s, u"3:1"_s},
               3,
               QList<bool>{});
        // Enquiries that waited again go under the reference they had.
        AddRow("new-then-seven",
               QList<int>{0, 0, 7, 7},
               99,
               QStringList{u"1:2"_s, u"7:2"_s},
               1,
               QList<bool>{});
        // A stored batch size of 0 must not be taken literally, as it would give empty batches.
        // All three enquiries fit into one batch of up to 99.
        AddRow("no-batch-size-means-99",
               QList<int>{0, 0, 0},
               0,
               QStringList{u"1:3"_s},
               1,
               QList<bool>{});
        // A smaller batch size than before cuts reference 7 in two: the server
        // has seen 7 once, so the rest goes under a new reference.
        AddRow("seven-cut-in-two",
               QList<int>{7, 7, 7},
               2,
               QStringList{u"7:2"_s, u"1:1"_s},
               1,
               QList<bool>{});
        // The cut depends on the number of enquiries alone, not on who was prepared before: two
        // stay under 7 and two go under 1. The first and last keep their earlier time, whichever
        // batch they land in.
        AddRow("seven-cut-in-two-some-prepared-before",
               QList<int>{7, 7, 7, 7},
               2,
               QStringList{u"7:2"_s, u"1:2"_s},
               1,
               QList<bool>{true, false, false, true});
        // An enquiry prepared before but holding reference 0 shares a batch with new ones. Its
        // earlier time neither splits the batch nor is overwritten.
        AddRow("new-some-prepared-before",
               QList<int>{0, 0, 0},
               99,
               QStringList{u"1:3"_s},
               1,
               QList<bool>{false, true, false});
    }

    // Checks the same run from four sides: the requests at the server, the counter and totals, the
    // stored enquiries, and the log.
    void batches()
    {
        QFETCH(QList<int>, storedReferences);
        QFETCH(int, batchSize);
        QFETCH(QStringList, batches);
        QFETCH(int, counter);
        QFETCH(QList<bool>, preparedBefore);

        TransmissionFixture run;
        run.SetBatchSize(static_cast<qint16>(batchSize));
        // A full day back, so that a time kept from the earlier run cannot be confused with one
        // set by this run. The checks after the sending compare with Clock::Now() for equality and
        // so rely on the clock giving the same time throughout the test.
        const QDateTime earlier = Clock::Now().addDays(-1);
        // A list shorter than the number of enquiries is allowed: those beyond its end, or all of
        // them when it is empty, count as not prepared.
        const auto wasPrepared = [&](int i) {
            return i < preparedBefore.size() && preparedBefore[i];
        };
        QStringList ids;
        for (int i = 0; i < storedReferences.size(); ++i) {
            const auto enquiry = run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                                       QStringLiteral("REF%1").arg(i),
                                                       QDate(2024, 3, 14),
                                                       storedReferences.at(i));
            // The time has to be stored with Apply before the sending starts, because the run
            // works from the database and not from this object.
            if (wasPrepared(i)) {
                enquiry->SetWhenPrepared(earlier);
                enquiry->Apply();
            }
            ids.append(enquiry->ID());
        }

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        QCOMPARE(BatchesOf(run.Server()), batches);
        // Joining the violations into the failure message shows what the server objected to, which
        // a bare count would hide.
        QVERIFY2(run.Server().Violations().isEmpty(),
                 qPrintable(run.Server().Violations().join(QLatin1Char('\n'))));
        QCOMPARE(run.ControlReferenceCounter(), counter);
        QCOMPARE(run.Results().VQ3sSent(), storedReferences.size());
        QVERIFY(run.Results().FatalVQ3ErrorMessage().isEmpty());
        // Collects the distinct references stored after the run. Their number must equal the
        // number of batches: for "seven-cut-in-two" the set is 7 and 1, and it would shrink to 7
        // alone if the rest had wrongly kept the old reference.
        QSet<int> sentUnder;
        for (int i = 0; i < ids.size(); ++i) {
            const auto enquiry = run.Enquiry(ids.at(i));
            QCOMPARE(enquiry->WhenSent().toDateTime(), Clock::Now());
            QCOMPARE(enquiry->WhenPrepared().toDateTime(), wasPrepared(i) ? earlier : Clock::Now());
            sentUnder.insert(enquiry->ControlReference());
        }
        QCOMPARE(sentUnder.size(), batches.size());
        QVERIFY(!run.Database().IsInTransaction());
        const QString count = QString::number(storedReferences.size());
        // The whole list is compared, so an additional or missing line fails as surely as a wrong
        // one.
        QCOMPARE(run.Lines(32),
                 QStringList({u"Checking for Vehicle Enquiries to send to QUARN service"_s,
                              count + u" Vehicle Enquiries ready for sending"_s,
                              count + u" Vehicle Enquiries sent"_s,
                              u"No Vehicle Enquiries returned from server with warnings"_s}));
        const QStringList details = run.Lines(64);
        QCOMPARE(details.first(), QStringLiteral("Quarn Vehicle Keeper Request"));
        // The reference is cut from the expected batch: "7:2" gives "7". Only the first batch's
        // line is looked for here.
        QVERIFY(details.contains(QStringLiteral("All VQ3 Enquiries with Control Reference ")
                                 + batches.first().section(QLatin1Char(':'), 0, 0)
                                 + u" accepted by QUARN service"_s));
    }

    // Batches read one at a time among enquiries that do not go (sent
    // before, of an unknown enquirer): each waiting enquiry goes once, in
    // the batch whose reference it keeps, those never sent first.
    void everyWaitingEnquiryGoesOnce()
    {
        // Of the 20 enquiries, five are stored as sent (1, 5, 9, 13, 17) and number 7 has an
        // enquirer that is not stored. That leaves 14 waiting: 12 without a reference, and numbers
        // 10 and 14 under reference 7.
        TransmissionFixture run;
        run.SetBatchSize(3);
        run.AddEnquirer(u"ENQ01"_s, u"Acme"_s);
        QStringList waitingIds;
        for (int i = 0; i < 20; ++i) {
            const QString vrm = QStringLiteral("AB%1CDE").arg(10 + i);
            const QString reference = QStringLiteral("R%1").arg(i);
            // The order of these branches matters. Number 7 also satisfies i % 4 == 3, so it must
            // be picked out before the last branch, which would give it the stored enquirer ENQ01
            // and make it sendable.
            if (i % 4 == 1)
                run.AddSentEnquiry(vrm, reference, 50);
            else if (i == 7)
                run.AddWaitingEnquiry(vrm, reference, QDate(2024, 3, 14), 0, u"ENQ99"_s);
            else
                waitingIds.append(run.AddWaitingEnquiry(vrm,
                                                        reference,
                                                        QDate(2024, 3, 14),
                                                        i == 10 || i == 14 ? 7 : 0,
                                                        i % 4 == 3 ? u"ENQ01"_s : QString())
                                      ->ID());
        }
        // R2 is one of the 12 new enquiries, so the warning falls in a full batch and its
        // neighbours there must still be marked as sent.
        run.Server().State().WarnEnquiry(u"R2"_s, {{u"QS500"_s, u"Invalid VRM"_s}});

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        // The 12 new enquiries fill four batches of three under 1 to 4, then the two under 7
        // follow. The warned one is not counted as sent, hence 13 out of 14.
        QCOMPARE(BatchesOf(run.Server()),
                 QStringList({u"1:3"_s, u"2:3"_s, u"3:3"_s, u"4:3"_s, u"7:2"_s}));
        QCOMPARE(run.Results().VQ3sSent(), 13);
        QCOMPARE(run.Results().VQ3Warnings(), 1);
        QVERIFY(run.Results().FatalVQ3ErrorMessage().isEmpty());
        QStringList received;
        // A repeated reference would overwrite its entry in this hash without a trace. Doubles are
        // therefore looked for in the list of received references, and the hash serves only to
        // compare control references.
        QHash<QString, qint32> receivedUnder;
        for (const ReceivedEnquiry &enquiry : run.Server().State().EnquiriesReceived()) {
            received.append(enquiry.enquiryReference);
            receivedUnder.insert(enquiry.enquiryReference, enquiry.controlReference);
        }
        QCOMPARE(received.size(), waitingIds.size());
        for (const QString &id : std::as_const(waitingIds)) {
            const auto stored = run.Enquiry(id);
            QCOMPARE(received.count(stored->EnquiryReference()), 1);
            QCOMPARE(stored->ControlReference(), receivedUnder.value(stored->EnquiryReference()));
            // Compares two truth values, so it checks both directions: R2 must have no time of
            // sending, and every other waiting enquiry must have one.
            QCOMPARE(stored->WhenSent().isNull(), stored->EnquiryReference() == u"R2"_s);
        }

        // The second run finds nothing to send: R2 is held back by its error and number 7 by its
        // unknown enquirer. The five batches counted are still those of the first run.
        TransmissionResults again;
        SendVehicleEnquiriesToQuarnServer(run.Log(), again);
        QCOMPARE(BatchesOf(run.Server()).size(), 5);
        QCOMPARE(again.VQ3sSent(), 0);
    }

    // A run stopped by a rejected batch leaves the batches before it sent;
    // the next run sends the rest, the rejected batch under its reference.
    void stoppedRunResumesWithoutSendingTwice()
    {
        TransmissionFixture run;
        run.SetBatchSize(2);
        for (int i = 0; i < 7; ++i)
            run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                  QStringLiteral("R%1").arg(i));
        // Scripted answers are used up in order, one for each request of this kind. The first
        // batch is accepted and the second rejected; once the script is empty the server accepts
        // again, as the second run needs.
        run.Server().Script(ScriptedAnswer::Ack(), u"VQ3Enquiry"_s);
        run.Server().Script(ScriptedAnswer::Error({{u"QS102"_s, u"Invalid user"_s}}),
                            u"VQ3Enquiry"_s);

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());
        // Seven enquiries in twos would make four batches, but the run ends at the rejected second
        // one. The last two batches were never posted and took no reference, so the counter stands
        // at 2.
        QCOMPARE(BatchesOf(run.Server()), QStringList({u"1:2"_s, u"2:2"_s}));
        QCOMPARE(run.Results().VQ3sSent(), 2);
        QCOMPARE(run.ControlReferenceCounter(), 2);

        TransmissionResults again;
        SendVehicleEnquiriesToQuarnServer(run.Log(), again);
        // The first two entries belong to the first run. The second run sends the three enquiries
        // without a reference as 3:2 and 4:1, then the rejected pair again as 2:2, which makes the
        // five counted below.
        QCOMPARE(BatchesOf(run.Server()),
                 QStringList({u"1:2"_s, u"2:2"_s, u"3:2"_s, u"4:1"_s, u"2:2"_s}));
        QCOMPARE(again.VQ3sSent(), 5);
        QVERIFY(again.FatalVQ3ErrorMessage().isEmpty());
        // Asks the table itself rather than the totals of the run, so an enquiry that was counted
        // but not stored as sent would show up here.
        QCOMPARE(
            QueryValue(run.Database(), "SELECT COUNT(*) FROM VQ3_Enquiries WHERE When_Sent IS NULL")
                .toInt(),
            0);
    }

    void nothingToSend()
    {
        TransmissionFixture run;
        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());
        QCOMPARE(run.Lines(64), QStringList(u"Quarn Vehicle Keeper Request"_s));
        QCOMPARE(run.Lines(32),
                 QStringList({u"Checking for Vehicle Enquiries to send to QUARN service"_s,
                              u"There are no Vehicle Enquiries to send"_s}));
        // Looks at requests of every kind, not only those BatchesOf picks out: with nothing
        // waiting, the server is not contacted at all.
        QVERIFY(run.Server().Requests().isEmpty());
        QCOMPARE(run.Results().VQ3sSent(), 0);
    }

    // Only enquiries of the stored enquirers (or of none) are sent.
    void enquiriesOfUnknownEnquirersWait()
    {
        TransmissionFixture run;
        run.AddEnquirer(QStringLiteral("ENQ01"), QStringLiteral("Acme"));
        const auto known = run.AddWaitingEnquiry(
            u"AB10CDE"_s, u"R1"_s, QDate(2024, 3, 14), 0, QStringLiteral("ENQ01"));
        // ENQ99 is never added as an enquirer, so this enquiry stays out of the batch, while the
        // one for ENQ01 goes without it.
        const auto unknown = run.AddWaitingEnquiry(
            u"AB11CDE"_s, u"R2"_s, QDate(2024, 3, 14), 0, QStringLiteral("ENQ99"));
        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());
        QCOMPARE(run.Server().State().EnquiriesReceived().size(), 1);
        QCOMPARE(run.Server().State().EnquiriesReceived().first().enquirerId,
                 QStringLiteral("ENQ01"));
        QVERIFY(!run.Enquiry(known->ID())->WhenSent().isNull());
        QVERIFY(run.Enquiry(unknown->ID())->WhenSent().isNull());
    }

    // A stored enquiry holding a character that no XML document may hold
    // (stored before such values were refused, or its errors cleared) is
    // held back with an error of its own; the rest of the batch is a
    // document the server can read, and goes.
    void unsendableEnquiryIsHeldBack()
    {
        TransmissionFixture run;
        const auto good = run.AddWaitingEnquiry(QStringLiteral("AB10CDE"), QStringLiteral("R1"));
        // U+0001 is outside the characters of XML 1.0, which does not allow it even as a character
        // reference. Escaping cannot help, so the enquiry has to be left out of the document.
        const auto bad = run.AddWaitingEnquiry(
            QStringLiteral("AB") + QChar(0x01) + QStringLiteral("CD"), QStringLiteral("R2"));
        const auto other = run.AddWaitingEnquiry(QStringLiteral("AB12CDE"), QStringLiteral("R3"));
        // The row of the enquiry held back, all but its time stamp: saved
        // with its error, it keeps every value it held.
        const auto rowOf = [](const QString &id) {
            // Reads the row with plain SQL instead of through the record class, so that the
            // comparison covers every column, including those the test does not name.
            auto rows = CurrentDatabase->OpenRecordSet("SELECT * FROM VQ3_Enquiries WHERE VQ3ID="
                                                       + Sql::Text(id));
            QVariantList values;
            for (int column = 0; column < rows->ColumnCount(); ++column) {
                // The time stamp changes when the row is saved, so it is the one column that may
                // differ.
                if (rows->ColumnName(column) != u"TmStamp"_s)
                    values << rows->Value(column);
            }
            CurrentDatabase->CloseRecordSet(rows);
            return values;
        };
        const QVariantList stored = rowOf(bad->ID());

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());
        // An equal row means the enquiry took neither the batch's control reference nor a time of
        // preparation. It also shows that the new error is kept outside this row.
        QCOMPARE(rowOf(bad->ID()), stored);

        QVERIFY2(run.Server().Violations().isEmpty(),
                 qPrintable(run.Server().Violations().join(QLatin1Char('\n'))));
        // The batch shrinks to the two good enquiries and still goes under reference 1; the one
        // held back uses up no reference.
        QCOMPARE(BatchesOf(run.Server()), QStringList({u"1:2"_s}));
        QCOMPARE(run.Results().VQ3sSent(), 2);
        QVERIFY(!run.Enquiry(good->ID())->WhenSent().isNull());
        QVERIFY(!run.Enquiry(other->ID())->WhenSent().isNull());
        const auto held = run.Enquiry(bad->ID());
        QVERIFY(held->WhenSent().isNull());
        QCOMPARE(held->Errors().Count(), 1);
        // Items are numbered from 1, so with a count of 1 this is the only error.
        QCOMPARE(held->Errors().Item(1)->ErrorCode(), QStringLiteral("OX500"));
        // The logged line shows "?" in place of the control character, so the log stays readable.
        QCOMPARE(run.Lines(256),
                 QStringList(u"VRM AB?CD,VRM holds a character that cannot be sent to the QUARN "
                             u"service"_s));

        // Its error keeps it out of the next sending.
        TransmissionResults again;
        SendVehicleEnquiriesToQuarnServer(run.Log(), again);
        QCOMPARE(BatchesOf(run.Server()).size(), 1);
    }

    void warnedEnquiriesWaitWithTheirErrors()
    {
        TransmissionFixture run;
        run.SetBatchSize(5);
        QStringList ids;
        for (int i = 0; i < 7; ++i)
            ids.append(run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                             QStringLiteral("REF%1").arg(i))
                           ->ID());
        // The reference is given in lower case while the stored one is REF1. The warning must
        // still find its enquiry, as the check of its error count below confirms.
        run.Server().State().WarnEnquiry(u"ref1"_s, {{u"QS500"_s, u"Invalid VRM"_s}});
        run.Server().State().WarnEnquiry(
            u"REF3"_s, {{u"QS504"_s, u"Invalid date of event"_s}, {u"QS999"_s, u"Other"_s}});

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        QCOMPARE(BatchesOf(run.Server()), QStringList({u"1:5"_s, u"2:2"_s}));
        QCOMPARE(run.Results().VQ3sSent(), 5);
        // Counts enquiries, not errors: REF1 has one error and REF3 two, yet the total is 2. The
        // other five of the seven are sent.
        QCOMPARE(run.Results().VQ3Warnings(), 2);
        QVERIFY(run.Results().FatalVQ3ErrorMessage().isEmpty());
        const auto warned = run.Enquiry(ids.at(3));
        QVERIFY(warned->WhenSent().isNull());
        // A warned enquiry loses its time of preparation but keeps the control reference it went
        // under.
        QVERIFY(warned->WhenPrepared().isNull());
        QCOMPARE(warned->ControlReference(), 1);
        QCOMPARE(warned->Errors().Count(), 2);
        QCOMPARE(run.Enquiry(ids.at(1))->Errors().Count(), 1);
        QVERIFY(!run.Enquiry(ids.at(0))->WhenSent().isNull());
        const QStringList details = run.Lines(64);
        QVERIFY(details.contains(u"2 VQ3 Enquiries with Control Reference 1 had warnings"_s));
        // Each error has a line of its own under the same VRM, so REF3, stored with AB13CDE,
        // appears twice.
        QVERIFY(details.contains(u"VRM AB13CDE,Invalid date of event"_s));
        QVERIFY(details.contains(u"VRM AB13CDE,Other"_s));
        QVERIFY(
            run.Lines(32).contains(u"2 Vehicle Enquiries returned from server with warnings"_s));

        // Their errors keep them out of the next sending.
        TransmissionResults again;
        SendVehicleEnquiriesToQuarnServer(run.Log(), again);
        QCOMPARE(BatchesOf(run.Server()).size(), 2);
        QCOMPARE(again.VQ3sSent(), 0);
    }

    void warningWithoutResponsesRejectsTheBatch()
    {
        TransmissionFixture run;
        run.SetBatchSize(2);
        for (int i = 0; i < 3; ++i)
            run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                  QStringLiteral("R%1").arg(i));
        // The reply reports warnings but names no enquiry, so there is nothing to tie an error to.
        // The batch cannot be taken as accepted either.
        run.Server().Script(ScriptedAnswer::Warn(), u"VQ3Enquiry"_s);

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        // Three enquiries in twos would need two requests. Only one came, so the sending stopped,
        // although no fatal message is recorded for it.
        QCOMPARE(run.Server().RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        QCOMPARE(run.Results().VQ3sSent(), 0);
        QCOMPARE(run.Results().VQ3Warnings(), 0);
        QVERIFY(run.Results().FatalVQ3ErrorMessage().isEmpty());
        QVERIFY(run.Lines(64).contains(u"0 VQ3 Enquiries with Control Reference 1 had warnings"_s));
        QVERIFY(run.Lines(256).isEmpty());
        QCOMPARE(QueryValue(run.Database(),
                            "SELECT COUNT(*) FROM VQ3_Enquiries WHERE When_Sent IS NULL AND "
                            "When_Prepared IS NULL")
                     .toInt(),
                 2);
    }

    // A rejected batch waits again under its reference and stops the
    // sending; the next run sends it again under the same reference.
    void rejectedBatch_data()
    {
        // The lines expected in errorLines are compared whole and in order, including the leading
        // space in one of them. The fatal text has its own column because it differs in kind: a
        // rejection gives a general pointer to the log, a lost connection gives the failure itself
        // without its code.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QStringList>("errorLines");
        QTest::addColumn<QString>("fatal");
        AddRow("rejected",
               ScriptedAnswer::Error({{u"QS102"_s, u"Invalid user"_s}, {u"QS103"_s, u"Locked"_s}}),
               QStringList({u"QS102:Invalid user"_s,
                            u"QS103:Locked"_s,
                            u" All VQ3 Enquiries in Control Reference 1 were rejected"_s}),
               u"QUARN Service reported errors - please see log of details"_s);
        // No reply is no rejection: nothing was refused, the batch goes again.
        AddRow("connection-lost",
               ScriptedAnswer::CloseWithoutAnswer(),
               QStringList({u"OX001:Connection to QUARN service failed (No reply came on the "
                            u"connection; the request is not sent a second time)"_s,
                            u"No answer to the VQ3 Enquiries in Control Reference 1: they are "
                            "sent again by the next run"_s}),
               u"Connection to QUARN service failed (No reply came on the connection; the "
               "request is not sent a second time)"_s);
    }

    void rejectedBatch()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, errorLines);
        QFETCH(QString, fatal);
        TransmissionFixture run;
        run.SetBatchSize(2);
        for (int i = 0; i < 3; ++i)
            run.AddWaitingEnquiry(QStringLiteral("AB%1CDE").arg(10 + i),
                                  QStringLiteral("R%1").arg(i));
        // Scripted for one request only, so the second run below meets a server that accepts.
        run.Server().Script(answer, u"VQ3Enquiry"_s);

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        QCOMPARE(run.Server().RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        QCOMPARE(run.Lines(256), errorLines);
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(), fatal);
        QCOMPARE(run.Results().VQ3sSent(), 0);
        // A batch takes its reference as it goes: the one never sent has none.
        QCOMPARE(run.ControlReferenceCounter(), 1);
        // The pair in the failed batch keeps reference 1 in both cases, and the third enquiry
        // still has 0. The sort makes the result independent of the order in which the rows were
        // stored.
        QCOMPARE(QueryColumn(run.Database(),
                             "SELECT Control_Reference FROM VQ3_Enquiries WHERE When_Sent IS NULL "
                             "ORDER BY Control_Reference"),
                 QStringList({u"0"_s, u"1"_s, u"1"_s}));

        // Those never sent go first, by control reference.
        TransmissionResults again;
        SendVehicleEnquiriesToQuarnServer(run.Log(), again);
        // The first entry is the failed attempt. In the second run the enquiry with 0 sorts ahead
        // of the pair with 1 and takes the next number, 2; the pair then goes again under 1
        // without moving the counter.
        QCOMPARE(BatchesOf(run.Server()), QStringList({u"1:2"_s, u"2:1"_s, u"1:2"_s}));
        QCOMPARE(run.ControlReferenceCounter(), 2);
        QCOMPARE(again.VQ3sSent(), 3);
    }

    void transportFailureIsLogged()
    {
        TransmissionFixture run;
        run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        // Stopped after the fixture is set up and before the sending, so the connection itself is
        // refused and no request arrives.
        run.Server().Stop();
        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());
        // The log can name reference 1 although the server received nothing, because the batch has
        // its reference before the connection is tried.
        QCOMPARE(run.Lines(256),
                 QStringList({u"OX001:Connection to QUARN service failed (Connection refused)"_s,
                              u"No answer to the VQ3 Enquiries in Control Reference 1: they "
                              "are sent again by the next run"_s}));
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(),
                 u"Connection to QUARN service failed (Connection refused)"_s);
    }

    // The counter step is stored before the batch is posted, and no
    // transaction is open while the server has it.
    void referenceIsCommittedBeforeThePost()
    {
        TransmissionFixture run;
        const auto enquiry = run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        // A separate connection sees only what has been committed. The run's own connection would
        // also show changes still waiting in its transaction, and the test would prove nothing.
        const auto other = run.File().Connect();
        // The starting values are all wrong on purpose for the checks below: should the server
        // never report a request, each of them fails instead of passing by default.
        qint32 counterSeen = -1;
        QString referenceSeen;
        bool transactionOpen = true;
        connect(&run.Server(), &QuarnServerDouble::RequestReceived, this, [&](int) {
            counterSeen =
                QueryValue(*other, "SELECT VQ3_Control_Reference FROM System_Parameters").toInt();
            referenceSeen = QueryValue(*other,
                                       "SELECT Control_Reference FROM VQ3_Enquiries WHERE VQ3ID="
                                           + Sql::Text(enquiry->ID()))
                                .toString();
            // Asked of the connection that does the sending, since the other one cannot tell
            // whether a transaction is open there.
            transactionOpen = run.Database().IsInTransaction();
        });

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        QCOMPARE(counterSeen, 1);
        QCOMPARE(referenceSeen, QStringLiteral("1"));
        QVERIFY(!transactionOpen);
        QCOMPARE(run.Results().VQ3sSent(), 1);
    }

    // An unmatched reference is recorded; only an operator sees a box, and
    // only once the batch is stored.
    void unmatchedReference_data()
    {
        QTest::addColumn<bool>("interactive");
        AddRow("interactive", true);
        AddRow("automatic", false);
    }

    void unmatchedReference()
    {
        QFETCH(bool, interactive);
        TransmissionFixture run(interactive ? RunningMode::Interactive : RunningMode::Automatic);
        run.SetBatchSize(2);
        const auto first = run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        run.AddWaitingEnquiry(u"AB11CDE"_s, u"R2"_s);
        run.AddWaitingEnquiry(u"AB12CDE"_s, u"R3"_s);
        // The first element names R1 in lower case and must be matched all the same; the second
        // names a reference that no stored enquiry has. The script covers the first batch only, so
        // the second is answered as usual.
        run.Server().Script(
            ScriptedAnswer::Warn(
                WarningElement(u"AB10CDE"_s, u"r1"_s, {{u"QS500"_s, u"Invalid VRM"_s}})
                + WarningElement(u"ZZ99ZZZ"_s, u"NOSUCH"_s, {{u"QS500"_s, u"Invalid VRM"_s}})),
            u"VQ3Enquiry"_s);
        TransactionWatchingPresenter boxes;
        QStringList loggedBoxes;
        // Catches any box that is passed to the message log, so that the test can show this one is
        // not recorded there as well.
        SetMessageLogSink(
            [&](const MessageBoxRequest &box, MsgBoxAnswer) { loggedBoxes.append(box.text); });

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());
        // Removed before the first check. A failed check returns at once and would leave the sink
        // holding a reference to the destroyed loggedBoxes.
        SetMessageLogSink({});

        const QString text = QStringLiteral("Unable to match Enquiry Reference from QUARN Service");
        QCOMPARE(run.Lines(256), QStringList(text + u": NOSUCH"_s));
        // The unmatched reference is recorded as the fatal message, yet it does not stop the run
        // as a rejected batch does.
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(), text + u": NOSUCH"_s);
        // The sending goes on.
        QCOMPARE(BatchesOf(run.Server()), QStringList({u"1:2"_s, u"2:1"_s}));
        // Only R1 was matched, but the element with the unknown reference counts as a warning too.
        QCOMPARE(run.Results().VQ3Warnings(), 2);
        QCOMPARE(run.Results().VQ3sSent(), 1);
        QCOMPARE(run.Enquiry(first->ID())->Errors().Count(), 1);
        // The box breaks the line with a carriage return where the log has a colon and a space, so
        // the two texts are compared separately.
        QCOMPARE(boxes.texts, interactive ? QStringList(text + u"\rNOSUCH"_s) : QStringList());
        QCOMPARE(boxes.inTransaction, interactive ? QList<bool>{false} : QList<bool>());
        QVERIFY(loggedBoxes.isEmpty());
    }

    // Only the batch being sent is read: an enquiry of a later batch that
    // another computer changes meanwhile goes as they left it.
    void enquiryChangedElsewhereGoesAsChanged()
    {
        TransmissionFixture run;
        // One enquiry in each batch puts R2 in the second one, which has not been read yet when
        // the other computer changes it during the first request.
        run.SetBatchSize(1);
        run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        const auto later = run.AddWaitingEnquiry(u"AB11CDE"_s, u"R2"_s);
        ChangeElsewhereDuringFirstRequest(run, this, later->ID());

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        QCOMPARE(BatchesOf(run.Server()), QStringList({u"1:1"_s, u"2:1"_s}));
        QCOMPARE(run.Server().State().EnquiriesReceived().at(1).enquiryCode, u"THEIRS"_s);
        QCOMPARE(run.Results().VQ3sSent(), 2);
        QVERIFY(run.Results().FatalVQ3ErrorMessage().isEmpty());
        const auto stored = run.Enquiry(later->ID());
        QCOMPARE(stored->EnquiryCode(), QStringLiteral("THEIRS"));
        // Saving the time of sending succeeds because the enquiry was read after the change was
        // made. Had it been read at the start of the run, this save would meet a row changed
        // since.
        QCOMPARE(stored->WhenSent().toDateTime(), Clock::Now());
        QCOMPARE(stored->ControlReference(), 2);
        QVERIFY(!run.Database().IsInTransaction());
    }

    // An enquiry another computer changes while the server has its batch:
    // whatever the reply, the batch's save is refused as a whole (nothing of
    // it stored, their change kept), after the reply was logged as ever.
    void enquiryChangedElsewhereWhileTheServerHasItsBatch_data()
    {
        QTest::addColumn<int>("reply"); // 0 accepted, 1 warned, 2 rejected
        QTest::addColumn<QString>("loggedLine");
        AddRow("accepted",
               0,
               u"All VQ3 Enquiries with Control Reference 1 accepted by QUARN service"_s);
        AddRow("warned", 1, u"VRM AB10CDE,Invalid VRM"_s);
        AddRow("rejected", 2, u" All VQ3 Enquiries in Control Reference 1 were rejected"_s);
    }
    void enquiryChangedElsewhereWhileTheServerHasItsBatch()
    {
        QFETCH(int, reply);
        QFETCH(QString, loggedLine);
        TransmissionFixture run;
        // No batch size is set, and both enquiries go in one batch, so a change to one puts the
        // save of both at stake.
        const auto first = run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        const auto changed = run.AddWaitingEnquiry(u"AB11CDE"_s, u"R2"_s);
        // An accepted reply needs no preparation. The warning names R1, the enquiry that is not
        // changed elsewhere, so its error would be stored if the batch were saved row by row.
        if (reply == 1)
            run.Server().State().WarnEnquiry(u"R1"_s, {{u"QS500"_s, u"Invalid VRM"_s}});
        if (reply == 2)
            run.Server().Script(ScriptedAnswer::Error({{u"QS102"_s, u"Invalid user"_s}}),
                                u"VQ3Enquiry"_s);
        ChangeElsewhereDuringFirstRequest(run, this, changed->ID());

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        QCOMPARE(BatchesOf(run.Server()), QStringList{u"1:2"_s});
        QVERIFY(run.Results().FatalVQ3ErrorMessage().contains(u"Concurrency prevented update."_s));
        // Searches the lines of every level, because the expected line is a detail in two of the
        // rows and an error in the third.
        QVERIFY(run.LinesAfter(0).contains(loggedLine));
        QCOMPARE(run.Enquiry(changed->ID())->EnquiryCode(), QStringLiteral("THEIRS"));
        // The unchanged enquiry is checked like the changed one: it too has no time of sending and
        // no error, which shows that the save was undone for the whole batch.
        for (const auto &enquiry : {first, changed}) {
            const auto stored = run.Enquiry(enquiry->ID());
            QVERIFY(stored->WhenSent().isNull());
            QCOMPARE(stored->Errors().Count(), 0);
            // The reference survives because it was committed before the post, in a step separate
            // from the refused save. The other computer's edit was made on top of it and kept it.
            QCOMPARE(stored->ControlReference(), 1);
        }
        QVERIFY(!run.Database().IsInTransaction());
    }

    void databaseErrorIsRecorded()
    {
        TransmissionFixture run;
        run.AddWaitingEnquiry(u"AB10CDE"_s, u"R1"_s);
        // Takes away a table the sending depends on, so the run fails in the database before any
        // request is made.
        run.Database().Execute("DROP TABLE OXA_MSG_ERROR");

        SendVehicleEnquiriesToQuarnServer(run.Log(), run.Results());

        const QStringList errors = run.Lines(256);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(u"OXA_MSG_ERROR"_s), qPrintable(errors.first()));
        // The one logged error and the fatal message must be the same text, so the caller sees the
        // cause without reading the log.
        QCOMPARE(run.Results().FatalVQ3ErrorMessage(), errors.first());
        // The failure must not leave a transaction open on the connection, where later work would
        // fall into it.
        QVERIFY(!run.Database().IsInTransaction());
        QVERIFY(run.Server().Requests().isEmpty());
    }
};

// The class carries Q_OBJECT but is declared in a source file, not a header, so its .moc file has
// to be included here, after the class, for the slots to be found and linked.
QUARN_TEST_GUILESS_MAIN(TestQuarnVQ3)
#include "tst_QuarnVQ3.moc"
