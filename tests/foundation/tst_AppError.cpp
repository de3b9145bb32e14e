/*
 * Checks that an AppError remembers where it was raised and that the log line for an unexpected
 * error is built from it. Raised runs a throwing callable and turns whatever escapes into an
 * AppError value, which the tests then take apart. The log test compares the built line with a
 * pattern, then sends the error to the program's log while CapturedLog stands in for Qt's message
 * handler.
 */
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/CollectionErrors.h"

#include <QRegularExpression>

#include <functional>
#include <stdexcept>

using namespace Quarn;
using namespace Qt::StringLiterals;

// QTest passes table cells as QVariant, so an AppError column needs the type declared to the
// meta-type system.
Q_DECLARE_METATYPE(Quarn::AppError)

namespace {

// The lines the program's log received while it lived, with their categories.
class CapturedLog
{
public:
    CapturedLog()
    {
        // The list is static because Qt's handler is a plain function pointer and its lambda
        // cannot capture. It outlives each object, so lines from an earlier data row must be
        // dropped here.
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                s_lines.append(QString::fromUtf8(context.category) + u": "_s + message);
            });
    }
    ~CapturedLog() { qInstallMessageHandler(m_previous); }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    static QStringList Lines() { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

AppError Raised(const std::function<void()> &raise)
{
    try {
        raise();
    } catch (...) {
        // CurrentAppError takes no argument, so it is called while the exception is still being
        // handled.
        return CurrentAppError();
    }
    // A callable that throws nothing yields number 0 and an empty text, which fails the callers'
    // comparisons.
    return AppError(0, QString());
}

} // namespace

class tst_AppError : public QObject
{
    Q_OBJECT

private slots:
    void errorKeepsThePlaceThatRaisedIt()
    {
        int line = 0;
        const AppError error = Raised([&line] {
            const QString text = u"Concurrency prevented update."_s;
            // The throw must stay on the very next line, or the expected number is wrong.
            line = __LINE__ + 1;
            throw AppError(AppErrorOffset::Concurrency, text, u"VQ3"_s);
        });
        QCOMPARE(error.Where().line(), static_cast<std::uint_least32_t>(line));
        QVERIFY(QString::fromUtf8(error.Where().file_name()).endsWith(u"tst_AppError.cpp"_s));
        QVERIFY(
            error.WhereText().contains(u"tst_AppError.cpp:"_s + QString::number(line) + u", "_s));
        // The text the user sees is the description alone, as raised.
        QCOMPARE(error.Description(), u"Concurrency prevented update."_s);
        QCOMPARE(QString::fromStdString(error.what()), u"Concurrency prevented update."_s);
        QCOMPARE(error.Source(), u"VQ3"_s);
        // Concurrency shows as 0x64 above 0x80040000, the number a standard exception gets in the
        // log line test.
        QCOMPARE(error.NumberText(), u"0x80040064"_s);
    }

    // A function that makes an error for its caller records the caller's place.
    void madeErrorTakesThePlaceOfTheCall()
    {
        const int line = __LINE__ + 1;
        const AppError error = Raised([] { throw CollectionKeyError(); });
        QCOMPARE(error.Where().line(), static_cast<std::uint_least32_t>(line));
        QCOMPARE(error.Description(), u"Invalid procedure call or argument"_s);
    }

    void unexpectedErrorLogLine_data()
    {
        QTest::addColumn<AppError>("error");
        QTest::addColumn<QString>("pattern");

        QTest::newRow("with source") << Raised([] {
            throw AppError(AppErrorOffset::LockHeld, u"Held by PC2"_s, u"Lock"_s);
        }) << uR"(^Unexpected error 0x80040078 \(Lock\): Held by PC2 \[raised at \S*tests/foundation/tst_AppError\.cpp:\d+, .*unexpectedErrorLogLine_data.*\]$)"_s;
        // A small positive number is written in decimal, and the brackets with the source vanish
        // when it is empty.
        QTest::newRow("without source")
            << Raised([] { throw AppError(457, u"Duplicate"_s); })
            << uR"(^Unexpected error 457: Duplicate \[raised at \S*tst_AppError\.cpp:\d+, .*\]$)"_s;
        // Not raised by the program: no place to tell.
        QTest::newRow("standard exception") << Raised([] { throw std::out_of_range("index 9"); })
                                            << uR"(^Unexpected error 0x80040000: index 9$)"_s;
    }

    void unexpectedErrorLogLine()
    {
        QFETCH(AppError, error);
        QFETCH(QString, pattern);
        const QRegularExpression expected(pattern);
        QVERIFY2(expected.match(UnexpectedErrorLogLine(error)).hasMatch(),
                 qPrintable(UnexpectedErrorLogLine(error)));

        CapturedLog log;
        LogUnexpectedError(error);
        // Comparing with a list of one entry also proves that the error is logged once.
        QCOMPARE(log.Lines(), QStringList{u"quarn.error: "_s + UnexpectedErrorLogLine(error)});
    }
};

QUARN_TEST_GUILESS_MAIN(tst_AppError)
#include "tst_AppError.moc"
