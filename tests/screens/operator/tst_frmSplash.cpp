/*
 * Checks the splash window in its two roles: the start-up screen that hands over to the logon, and
 * the About box. SetLogonOpener gets a lambda that counts into m_opened, so a test can see whether
 * the hand-over took place without a real logon form. The timer is driven by hand through Tick:
 * each tick looks at GoAway and HasError, and once GoAway is set the splash opens the logon, or
 * nothing after an error, and deletes itself.
 */
#include "TestMain.h"
#include "foundation/FormRegistry.h"
#include "foundation/FormUtilities.h"
#include "screens/operator/frmSplash.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

QTimer *Timer(frmSplash &splash)
{
    return splash.findChild<QTimer *>(QStringLiteral("tmrintro"));
}

// One tick of the hand-over timer, as the event loop would deliver it.
void Tick(frmSplash &splash)
{
    // Invoking the signal through the meta-object runs the connected slots before the call
    // returns, so no test has to wait out an interval.
    QVERIFY(QMetaObject::invokeMethod(Timer(splash), "timeout"));
}

} // namespace

class tst_frmSplash : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_opened = 0;
        frmSplash::SetLogonOpener([this] { ++m_opened; });
    }
    // The opener's lambda holds a pointer to this test object, so it is dropped after each test.
    void cleanup() { frmSplash::SetLogonOpener({}); }

    void showsTheVersion()
    {
        frmSplash splash;
        QCOMPARE(splash.findChild<QLabel *>(u"lblVersion"_s)->text(),
                 QStringLiteral("Version 1.27 20th May 2016"));
        // The splash has not been shown, so isVisible would be false for any child; isVisibleTo
        // tells whether the button would appear with its parent.
        QVERIFY(!splash.findChild<QPushButton *>(u"cmdClose"_s)->isVisibleTo(&splash));
        QVERIFY(!splash.GoAway() && !splash.HasError());
    }

    void waitsForStartUpThenHandsOver()
    {
        // Created with new because the splash deletes itself after the hand-over; the QPointer
        // then turns null, which QTRY_VERIFY waits for while events run.
        QPointer<frmSplash> splash = new frmSplash;
        splash->show();
        QVERIFY(Timer(*splash)->isActive());
        QCOMPARE(Timer(*splash)->interval(), frmSplash::FirstTickMilliseconds);

        Tick(*splash);
        QCOMPARE(Timer(*splash)->interval(), frmSplash::LaterTickMilliseconds);
        QVERIFY(Timer(*splash)->isActive());
        QCOMPARE(m_opened, 0);

        splash->SetGoAway(true);
        Tick(*splash);
        QCOMPARE(m_opened, 1);
        QTRY_VERIFY(!splash);
        QVERIFY(!IsFormLoaded(u"frmSplash"_s));
    }

    void failedStartUpOpensNothing()
    {
        QPointer<frmSplash> splash = new frmSplash;
        splash->show();
        splash->SetHasError(true);
        splash->SetGoAway(true);
        Tick(*splash);
        QCOMPARE(m_opened, 0);
        QTRY_VERIFY(!splash);
    }

    void cannotBeClosedDuringStartUp()
    {
        frmSplash splash;
        splash.show();
        QVERIFY(!splash.close());
        QTest::keyClick(&splash, Qt::Key_Escape);
        QVERIFY(splash.isVisible());
    }

    void aboutBoxClosesWithCloseOrEscape()
    {
        frmSplash about;
        about.SetIsAboutBox(true);
        // An About box hands over to nobody, so its timer must not be running.
        QVERIFY(!Timer(about)->isActive());
        about.show();
        QVERIFY(about.findChild<QPushButton *>(u"cmdClose"_s)->isVisible());
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
        about.show();
        QTest::mouseClick(about.findChild<QPushButton *>(u"cmdClose"_s), Qt::LeftButton);
        QVERIFY(!about.isVisible());
        about.show();
        QVERIFY(about.close());
    }

private:
    int m_opened = 0;
};

QUARN_TEST_MAIN(tst_frmSplash)
#include "tst_frmSplash.moc"
