#include "LoadedForms.h"
#include "TestMain.h"
#include "foundation/WorkInProgress.h"
#include "screens/operator/frmWorkInProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

using namespace Quarn;

namespace {

QString LabelText(const char *name)
{
    QWidget *window = LoadedForm(QStringLiteral("frmWorkInProgress"));
    const QLabel *label = window ? window->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<no label>");
}

bool HourglassShown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

class tst_frmWorkInProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallWorkInProgressWindow(); }
    void cleanupTestCase() { SetWorkInProgressWindowFactory({}); }
    void counterShowsAndUnloadsTheWindow();
    void operatorCannotCloseIt();
};

void tst_frmWorkInProgress::counterShowsAndUnloadsTheWindow()
{
    {
        WorkInProgress wip;
        wip.Show(QString());
        QWidget *window = LoadedForm(QStringLiteral("frmWorkInProgress"));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowTitle().isEmpty());
        QVERIFY(window->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!window->isModal());
        QCOMPARE(LabelText("lblWIP"), QStringLiteral("Database Work in Progress"));
        QCOMPARE(LabelText("lblWait"), QStringLiteral("Please wait"));
        const QLabel *message = window->findChild<QLabel *>(QStringLiteral("lblWIP"));
        QVERIFY(message->font().bold());
        QCOMPARE(message->font().pointSize(), 12);
        QVERIFY(HourglassShown());

        wip.Show(QStringLiteral("Data maintenance in progress"), QStringLiteral("Maintenance"));
        QCOMPARE(LoadedForm(QStringLiteral("frmWorkInProgress")), window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Maintenance"));
        wip.UpdateMessage(QStringLiteral("Compacting the database"));
        QCOMPARE(LabelText("lblWIP"), QStringLiteral("Compacting the database"));
    }
    QVERIFY(!LoadedForm(QStringLiteral("frmWorkInProgress")));
    QVERIFY(!HourglassShown());
}

void tst_frmWorkInProgress::operatorCannotCloseIt()
{
    WorkInProgress wip;
    wip.Show(QStringLiteral("Applying schema changes"));
    QWidget *window = LoadedForm(QStringLiteral("frmWorkInProgress"));
    QVERIFY(window);

    QCloseEvent altF4;
    QCoreApplication::sendEvent(window, &altF4);
    QVERIFY(!altF4.isAccepted());
    QVERIFY(!window->close());
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QCOMPARE(LoadedForm(QStringLiteral("frmWorkInProgress")), window);

    wip.Hide();
    QVERIFY(!LoadedForm(QStringLiteral("frmWorkInProgress")));
}

QUARN_TEST_MAIN(tst_frmWorkInProgress)
#include "tst_frmWorkInProgress.moc"
