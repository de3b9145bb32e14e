/*
 * Checks the one error snapshot that the whole program shares. A catch block calls Load to copy
 * the exception in flight, the getters then give its number, source and text, and Raise throws it
 * again once the handler has cleaned up. Because the snapshot outlives a test, it is emptied
 * before each one.
 */
#include "TestMain.h"
#include "store/ErrorPersist.h"

#include <QRegularExpression>

using namespace Quarn;

namespace {

// Filled by Capture, which Qt calls through a plain function pointer and so can hold no state of
// its own.
QStringList s_logged;

void Capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    s_logged.append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
}

} // namespace

class tst_ErrorPersist : public QObject
{
    Q_OBJECT

private slots:
    void init() { ErrorPersist::Instance().Clear(); }

    // With no exception in flight, Load replaces the 5 with 0 rather than keeping a stale error.
    void loadOutsideHandlerGivesNoError()
    {
        ErrorPersist::Instance().SetNumber(5);
        ErrorPersist::Instance().Load();
        QCOMPARE(ErrorPersist::Instance().Number(), 0);
        QVERIFY(ErrorPersist::Instance().Source().isEmpty());
        QVERIFY(ErrorPersist::Instance().Description().isEmpty());
    }

    void snapshotSurvivesFailingCleanUp()
    {
        auto &snapshot = ErrorPersist::Instance();
        const QString text = QStringLiteral("Concurrency prevented update.");
        int line = 0;
        try {
            try {
                // The throw must stay on the very next line, or the place compared below is off.
                line = __LINE__ + 1;
                throw AppError(AppErrorOffset::Concurrency, text, QStringLiteral("VQ3.Apply"));
            } catch (...) {
                snapshot.Load();
                try {
                    throw AppError(AppErrorOffset::LockHeld, QStringLiteral("clean-up failed"));
                } catch (const AppError &) {
                    // the handler ignores its clean-up's failure
                }
                // Throws the loaded Concurrency error, not the LockHeld one of the clean-up; if it
                // returned, QFAIL would be reached.
                snapshot.Raise();
            }
            QFAIL("the handler must raise again");
        } catch (const AppError &raised) {
            QCOMPARE(raised.Number(), AppErrorNumber(AppErrorOffset::Concurrency));
            QCOMPARE(raised.Description(), QStringLiteral("Concurrency prevented update."));
            QCOMPARE(raised.Source(), QStringLiteral("VQ3.Apply"));
            QCOMPARE(raised.NumberText(), QStringLiteral("0x80040064"));
            // Raised again, it still tells where it was first raised.
            QCOMPARE(raised.Where().line(), static_cast<std::uint_least32_t>(line));
        }
    }

    // The handlers that take the snapshot are those of errors nobody
    // expected: the program's log gets the error with the place that raised
    // it, while the description stays the text raised.
    void unexpectedErrorIsLoggedWithItsPlace()
    {
        s_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(Capture);
        const QString description = QStringLiteral("Held by PC2");
        int line = 0;
        try {
            line = __LINE__ + 1;
            throw AppError(AppErrorOffset::LockHeld, description, QStringLiteral("Lock"));
        } catch (...) {
            ErrorPersist::Instance().Load();
        }
        // Put back before the first check: a failing QCOMPARE returns at once and would leave
        // Capture installed.
        qInstallMessageHandler(previous);

        QCOMPARE(ErrorPersist::Instance().Description(), QStringLiteral("Held by PC2"));
        QCOMPARE(s_logged.size(), 1);
        // The throw's line goes in at %1. The pattern accepts any folder above tests/ and any
        // spelling of the function around its name.
        const QRegularExpression expected(
            QStringLiteral(R"(^quarn\.error: Unexpected error 0x80040078 \(Lock\): Held by PC2 )"
                           R"(\[raised at \S*tests/store/tst_ErrorPersist\.cpp:%1, )"
                           R"(.*unexpectedErrorIsLoggedWithItsPlace.*\]$)")
                .arg(line));
        QVERIFY2(expected.match(s_logged.constFirst()).hasMatch(),
                 qPrintable(s_logged.constFirst()));
    }

    void foreignExceptionsBecomeApplicationErrors()
    {
        try {
            throw std::out_of_range("index 9");
        } catch (...) {
            // A standard exception carries no application number, so it gets AppErrorBase and
            // keeps its what() text as the description.
            ErrorPersist::Instance().Load();
        }
        QCOMPARE(ErrorPersist::Instance().Number(), AppErrorBase);
        QCOMPARE(ErrorPersist::Instance().Description(), QStringLiteral("index 9"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ErrorPersist)
#include "tst_ErrorPersist.moc"
