/*
 * Checks the tally of a transmission run: counts that add up, fatal texts that grow line by line,
 * and the merges that take an interim tally into another. Two tables of member pointers let one
 * test body go through the fatal texts and the counts, asking after each single change what
 * HaveFatalErrors and HaveWarnings answer. The merge tests fill an interim tally, copy one group
 * of its fields and check both what arrived and what stayed out. No database or file is involved,
 * so a case needs only the objects it makes.
 */
#include "TestMain.h"
#include "store/TransmissionResults.h"

#include <array>
#include <utility>

using namespace Quarn;

namespace {
using T = TransmissionResults;

// The name becomes the tag of the test row, the pointer is the method called on a new tally. The
// size must match the number of entries: with fewer, the rest of the array would be filled with
// null pointers, and the data loop runs over those too.
const std::array<std::pair<const char *, void (T::*)(const QString &)>, 8> FatalTexts{{
    {"FatalVQ3ImportErrorMessage", &T::AppendFatalVQ3ImportErrorMessage},
    {"FatalVQ3ErrorMessage", &T::AppendFatalVQ3ErrorMessage},
    {"FatalVQ7ErrorMessage", &T::AppendFatalVQ7ErrorMessage},
    {"FatalVQ7ExportErrorMessage", &T::AppendFatalVQ7ExportErrorMessage},
    {"FatalDebErrorMessage", &T::AppendFatalDebErrorMessage},
    {"FatalDebExportErrorMessage", &T::AppendFatalDebExportErrorMessage},
    {"FatalSysMsgErrorMessage", &T::AppendFatalSysMsgErrorMessage},
    {"FatalCtlSeedErrorMessage", &T::AppendFatalCtlSeedErrorMessage},
}};

// One count of the tally together with the answer expected from HaveWarnings once it is above
// zero.
struct Count
{
    const char *name;
    // Called on a tally with .* so that one test body serves different counts.
    void (T::*add)(qint32);
    bool warns;
};

// Six of the counts warn, the other twelve do not. VQ3BadFiles is among the twelve: a bad file by
// itself does not make HaveWarnings true.
const std::array<Count, 18> Counts{{
    {"VQ3ImportWarnings", &T::AddVQ3ImportWarnings, true},
    {"VQ3Warnings", &T::AddVQ3Warnings, true},
    {"VQ7Warnings", &T::AddVQ7Warnings, true},
    {"VQ7ExportWarnings", &T::AddVQ7ExportWarnings, true},
    {"DebWarnings", &T::AddDebWarnings, true},
    {"DebExportWarnings", &T::AddDebExportWarnings, true},
    {"VQ3BadFiles", &T::AddVQ3BadFiles, false},
    {"VQ3sImported", &T::AddVQ3sImported, false},
    {"VQ3FilesImported", &T::AddVQ3FilesImported, false},
    {"VQ3sSent", &T::AddVQ3sSent, false},
    {"VQ7sReceived", &T::AddVQ7sReceived, false},
    {"VQ7sExported", &T::AddVQ7sExported, false},
    {"VQ7FilesExported", &T::AddVQ7FilesExported, false},
    {"DebsReceived", &T::AddDebsReceived, false},
    {"DebsExported", &T::AddDebsExported, false},
    {"DebFilesExported", &T::AddDebFilesExported, false},
    {"SystemMessages", &T::AddSystemMessages, false},
    {"CtlSeedMsgs", &T::AddCtlSeedMsgs, false},
}};
} // namespace

class tst_TransmissionResults : public QObject
{
    Q_OBJECT

private slots:
    void newTallyIsClean()
    {
        const TransmissionResults tally;
        QVERIFY(!tally.HaveFatalErrors());
        QVERIFY(!tally.HaveWarnings());
        QVERIFY(!tally.UserCancelled());
        QCOMPARE(tally.VQ3sSent(), 0);
        QCOMPARE(tally.DebsExported(), 0);
        QVERIFY(tally.FatalVQ7ErrorMessage().isEmpty());
    }

    // The methods add a signed amount instead of setting a value: 5 and 3 make 8, -2 takes that
    // down to 6, and 0 changes nothing.
    void countsAreAddedTo()
    {
        TransmissionResults tally;
        tally.AddVQ3sSent(5);
        tally.AddVQ3sSent(3);
        QCOMPARE(tally.VQ3sSent(), 8);
        tally.AddVQ3sSent(-2);
        QCOMPARE(tally.VQ3sSent(), 6);
        tally.AddVQ3sSent(0);
        QCOMPARE(tally.VQ3sSent(), 6);
    }

    void fatalTextsAppendOnNewLines()
    {
        TransmissionResults tally;
        // Empty text appended to empty text adds no line break. Otherwise a stage that reports no
        // error would leave a text that is not empty, and the run would count as failed.
        tally.AppendFatalVQ7ErrorMessage(QString());
        QVERIFY(tally.FatalVQ7ErrorMessage().isEmpty());
        QVERIFY(!tally.HaveFatalErrors());

        tally.AppendFatalVQ7ErrorMessage(QStringLiteral("first"));
        tally.AppendFatalVQ7ErrorMessage(QStringLiteral("second"));
        // The line break is put before the new text and only when there is text already, so the
        // first one starts without a break.
        QCOMPARE(tally.FatalVQ7ErrorMessage(), QStringLiteral("first\r\nsecond"));
        // Once text is held, even an empty addition brings its line break. The merges append in
        // the same way, which is why their texts can end in breaks.
        tally.AppendFatalVQ7ErrorMessage(QString());
        QCOMPARE(tally.FatalVQ7ErrorMessage(), QStringLiteral("first\r\nsecond\r\n"));
        QVERIFY(tally.HaveFatalErrors());
    }

    // Every fatal text counts, also those no stage reports into.
    void anyFatalTextIsFatal_data()
    {
        // The row carries the index into FatalTexts, so an entry added to the table is tested
        // without a change here.
        QTest::addColumn<int>("which");
        for (int which = 0; which < int(FatalTexts.size()); ++which)
            QTest::newRow(FatalTexts[which].first) << which;
    }

    void anyFatalTextIsFatal()
    {
        QFETCH(int, which);
        TransmissionResults tally;
        (tally.*FatalTexts[which].second)(QStringLiteral("failed"));
        // A single text is enough for a fatal error, and it must not show up as a warning as well.
        QVERIFY(tally.HaveFatalErrors());
        QVERIFY(!tally.HaveWarnings());
    }

    // The expected answer travels with the index, so the table stays the one place that says which
    // counts warn.
    void onlyWarningCountsWarn_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("warns");
        for (int which = 0; which < int(Counts.size()); ++which)
            QTest::newRow(Counts[which].name) << which << Counts[which].warns;
    }

    void onlyWarningCountsWarn()
    {
        QFETCH(int, which);
        QFETCH(bool, warns);
        TransmissionResults tally;
        (tally.*Counts[which].add)(2);
        // Exactly one count is above zero here, so the answer can come from no other field.
        QCOMPARE(tally.HaveWarnings(), warns);
        // Counts do not make a run fatal, however they are classed; only texts do.
        QVERIFY(!tally.HaveFatalErrors());
    }

    void mergingAddsAppendsAndTakesTheCancelFlag()
    {
        TransmissionResults run;
        // The run holds texts and a set cancel flag before the merge, so that appending can be
        // told from replacing, and a flag that is taken over from one that is kept.
        run.AppendFatalVQ3ErrorMessage(QStringLiteral("send failed"));
        run.AppendFatalVQ3ImportErrorMessage(QStringLiteral("import failed"));
        run.SetUserCancelled(true);

        TransmissionResults interim;
        interim.AddVQ3sImported(4);
        interim.AddVQ3FilesImported(1);
        interim.AddVQ3ImportWarnings(2);
        interim.AddVQ3BadFiles(1);
        interim.AddVQ3sSent(3);
        interim.AddVQ3Warnings(1);
        interim.AddVQ7sReceived(9); // not an enquiry count: stays out of this merge

        // Merged twice on purpose: a merge that replaced would leave 4 imported, one that adds
        // gives 4 + 4 = 8.
        run.CopyVQ3Results(interim);
        run.CopyVQ3Results(interim);
        QCOMPARE(run.VQ3sImported(), 8);
        QCOMPARE(run.VQ3FilesImported(), 2);
        QCOMPARE(run.VQ3ImportWarnings(), 4);
        QCOMPARE(run.VQ3BadFiles(), 2);
        QCOMPARE(run.VQ3sSent(), 6);
        QCOMPARE(run.VQ3Warnings(), 2);
        QCOMPARE(run.VQ7sReceived(), 0);
        // An interim tally without texts still starts a new line on each text held.
        QCOMPARE(run.FatalVQ3ErrorMessage(), QStringLiteral("send failed\r\n\r\n"));
        QCOMPARE(run.FatalVQ3ImportErrorMessage(), QStringLiteral("import failed\r\n\r\n"));
        // The flag is overwritten, not combined: the interim tally was not cancelled, so the run's
        // own true is lost. A caller that needs the earlier flag has to keep it before merging.
        QVERIFY(!run.UserCancelled());
    }

    void responseAndStatementMergesTakeTheirOwnFields()
    {
        // Nearly every field gets a number or text of its own, so a merge that mixed up two fields
        // would show a wrong value instead of passing by chance.
        TransmissionResults interim;
        interim.AddVQ7sReceived(1);
        interim.AddVQ7Warnings(2);
        interim.AddVQ7sExported(3);
        interim.AddVQ7FilesExported(4);
        interim.AddVQ7ExportWarnings(5);
        interim.AppendFatalVQ7ErrorMessage(QStringLiteral("vq7"));
        interim.AppendFatalVQ7ExportErrorMessage(QStringLiteral("vq7 export"));
        interim.AddDebsReceived(6);
        interim.AddDebWarnings(7);
        interim.AddDebsExported(8);
        interim.AddDebFilesExported(9);
        interim.AddDebExportWarnings(10);
        interim.AppendFatalDebErrorMessage(QStringLiteral("deb"));
        interim.AppendFatalDebExportErrorMessage(QStringLiteral("deb export"));
        interim.AddSystemMessages(11);
        interim.AddCtlSeedMsgs(12);
        interim.AppendFatalSysMsgErrorMessage(QStringLiteral("sys"));
        interim.AppendFatalCtlSeedErrorMessage(QStringLiteral("seed"));
        // Belongs to neither of the two merges below, and must therefore stay 0 in both results.
        interim.AddVQ3sSent(13);
        interim.SetUserCancelled(true);

        TransmissionResults responses;
        responses.CopyVQ7Results(interim);
        QCOMPARE(responses.VQ7sReceived(), 1);
        QCOMPARE(responses.VQ7Warnings(), 2);
        QCOMPARE(responses.VQ7sExported(), 3);
        QCOMPARE(responses.VQ7FilesExported(), 4);
        QCOMPARE(responses.VQ7ExportWarnings(), 5);
        // The receiving text was empty, so no line break stands before the appended one.
        QCOMPARE(responses.FatalVQ7ErrorMessage(), QStringLiteral("vq7"));
        QCOMPARE(responses.FatalVQ7ExportErrorMessage(), QStringLiteral("vq7 export"));
        // The statement fields of the same interim tally are filled with 6 to 10, yet none may
        // arrive through the response merge.
        QCOMPARE(responses.DebsReceived(), 0);
        QVERIFY(responses.FatalDebErrorMessage().isEmpty());
        // Here the flag goes from false to true, the opposite direction to the enquiry merge.
        QVERIFY(responses.UserCancelled());

        TransmissionResults statements;
        statements.CopyDebResults(interim);
        QCOMPARE(statements.DebsReceived(), 6);
        QCOMPARE(statements.DebWarnings(), 7);
        QCOMPARE(statements.DebsExported(), 8);
        QCOMPARE(statements.DebFilesExported(), 9);
        QCOMPARE(statements.DebExportWarnings(), 10);
        QCOMPARE(statements.FatalDebErrorMessage(), QStringLiteral("deb"));
        QCOMPARE(statements.FatalDebExportErrorMessage(), QStringLiteral("deb export"));
        QCOMPARE(statements.VQ7sReceived(), 0);
        QVERIFY(statements.UserCancelled());

        // No merge carries the system-message and seeding fields.
        for (const TransmissionResults *merged : {&responses, &statements}) {
            // The interim tally holds 11 and 12 in these two counts and a text for each, so a zero
            // here means left out, not merely empty at the source.
            QCOMPARE(merged->SystemMessages(), 0);
            QCOMPARE(merged->CtlSeedMsgs(), 0);
            QVERIFY(merged->FatalSysMsgErrorMessage().isEmpty());
            QVERIFY(merged->FatalCtlSeedErrorMessage().isEmpty());
            QCOMPARE(merged->VQ3sSent(), 0);
        }
    }
};

// The slots are found through the meta-object, whose moc code is included below because the class
// has no header.
QUARN_TEST_GUILESS_MAIN(tst_TransmissionResults)
#include "tst_TransmissionResults.moc"
