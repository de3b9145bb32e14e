#include "TestMain.h"
#include "store/ErrorPersist.h"

using namespace Quarn;

class tst_ErrorPersist : public QObject
{
    Q_OBJECT

private slots:
    void init() { ErrorPersist::Instance().Clear(); }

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
        try {
            try {
                throw AppError(AppErrorOffset::Concurrency,
                               QStringLiteral("Concurrency prevented update."),
                               QStringLiteral("VQ3.Apply"));
            } catch (...) {
                snapshot.Load();
                try {
                    throw AppError(AppErrorOffset::LockHeld, QStringLiteral("clean-up failed"));
                } catch (const AppError &) {
                    // the handler ignores its clean-up's failure
                }
                snapshot.Raise();
            }
            QFAIL("the handler must raise again");
        } catch (const AppError &raised) {
            QCOMPARE(raised.Number(), AppErrorNumber(AppErrorOffset::Concurrency));
            QCOMPARE(raised.Description(), QStringLiteral("Concurrency prevented update."));
            QCOMPARE(raised.Source(), QStringLiteral("VQ3.Apply"));
            QCOMPARE(raised.NumberText(), QStringLiteral("0x80040064"));
        }
    }

    void foreignExceptionsBecomeApplicationErrors()
    {
        try {
            throw std::out_of_range("index 9");
        } catch (...) {
            ErrorPersist::Instance().Load();
        }
        QCOMPARE(ErrorPersist::Instance().Number(), AppErrorBase);
        QCOMPARE(ErrorPersist::Instance().Description(), QStringLiteral("index 9"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ErrorPersist)
#include "tst_ErrorPersist.moc"
