#include "ScreenChecks.h"
#include "ScreenTable.h"
#include "TestMain.h"
#include "foundation/QtMessagePresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// What a window manager's title bar may take from a window's placement.
constexpr int TitleBarAllowance = 14;

QString SizeName(QSize screen)
{
    return u"%1x%2"_s.arg(screen.width()).arg(screen.height());
}

// Under a real display with QUARN_SCREEN_SHOTS naming a folder, each window
// is photographed as the checks saw it, for a person to look at.
void TakeScreenShot(const QString &name, QSize screen)
{
    const QString folder = qEnvironmentVariable("QUARN_SCREEN_SHOTS");
    if (folder.isEmpty() || QGuiApplication::platformName() == u"offscreen"_s)
        return;
    QTest::qWait(600);
    QProcess::execute(
        u"import"_s,
        {u"-window"_s, u"root"_s, folder + u"/"_s + name + u"-"_s + SizeName(screen) + u".png"_s});
}

} // namespace

// Every window of the program on the small and the wide screen, filled with
// the longest values and many rows.
class tst_ScreenLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LongValueScreens> m_screens;

    static const ScreenRow &Row(const QString &name)
    {
        static const QList<ScreenRow> table = ScreenTable();
        for (const ScreenRow &row : table) {
            if (row.name == name)
                return row;
        }
        qFatal("no row %s", qPrintable(name));
    }

private slots:
    void initTestCase() { m_screens = std::make_unique<LongValueScreens>(); }
    void cleanupTestCase() { m_screens.reset(); }
    void cleanup() { m_screens->CloseEveryWindow(); }

    void everyRegisteredFormHasARow()
    {
        QStringList missing;
        const QList<ScreenRow> table = ScreenTable();
        const QStringList registered = RegisteredFormNames();
        for (const QString &name : registered) {
            if (std::none_of(table.cbegin(), table.cend(), [&](const ScreenRow &row) {
                    return row.name == name;
                }))
                missing << name;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    }

    void fitsTheScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("knownFault");
        // On a screen of one of the two sizes only that size is checked: the
        // windows are bounded by the screen they open on.
        const QSize primary = QGuiApplication::primaryScreen()->size();
        const bool onSmall = primary != WideScreen;
        const bool onWide = primary != SmallScreen;
        for (const ScreenRow &row : ScreenTable()) {
            if (onSmall)
                QTest::addRow("%s-%s", qPrintable(row.name), qPrintable(SizeName(SmallScreen)))
                    << row.name << SmallScreen << row.faultAtSmall;
            if (onWide)
                QTest::addRow("%s-%s", qPrintable(row.name), qPrintable(SizeName(WideScreen)))
                    << row.name << WideScreen << row.faultAtWide;
        }
    }

    void fitsTheScreen()
    {
        QFETCH(QString, name);
        QFETCH(QSize, screen);
        QFETCH(QString, knownFault);

        const QPointer<QWidget> form = Row(name).open();
        QVERIFY2(form,
                 qPrintable(name + u" did not open: "_s + m_screens->boxes.Boxes().value(0).text));
        ShowWithin(form, screen);
        TakeScreenShot(name, screen);

        const QStringList faults =
            ScreenFitFaults(form, screen) + LayoutFaults(form) + ListsThatDoNotGrow(form);
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Continue);
        QVERIFY2(faults.isEmpty(), qPrintable(u"\n  "_s + faults.join(u"\n  "_s)));
    }

    // A work screen opens centred on the main menu that opens it, as far as
    // the screen lets it.
    void workScreensOpenCentredOnTheMenu_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : {u"frmVQ3"_s, u"frmVQ7"_s, u"frmDEB"_s})
            QTest::newRow(qPrintable(name)) << name;
    }

    void workScreensOpenCentredOnTheMenu()
    {
        QFETCH(QString, name);
        QWidget menu;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        menu.setGeometry(QRect(QPoint(0, 0), QSize(600, 400)));
        menu.move(available.center() - menu.rect().center());
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QPointer<QWidget> form = LoadForm(name, &menu);
        QVERIFY(form);
        InitialiseLoadedForm(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QRect shown = form->frameGeometry();
        const QPoint centred =
            menu.frameGeometry().center() - QPoint(shown.width() / 2, shown.height() / 2);
        // Kept on the screen, its top left corner first.
        const QPoint expected(
            std::max(available.left(),
                     std::min(centred.x(), available.right() + 1 - shown.width())),
            std::max(available.top(),
                     std::min(centred.y(), available.bottom() + 1 - shown.height())));
        TakeScreenShot(name + u"-over-the-menu"_s, QGuiApplication::primaryScreen()->size());
        // A window manager's title bar, unknown until the window is shown,
        // may move it down by its height.
        QVERIFY2(std::abs(shown.x() - expected.x()) <= 2
                     && std::abs(shown.y() - expected.y()) <= 2 * TitleBarAllowance,
                 qPrintable(u"at %1,%2, not %3,%4"_s.arg(shown.x())
                                .arg(shown.y())
                                .arg(expected.x())
                                .arg(expected.y())));
        QVERIFY(shown.topLeft() != available.topLeft() || shown.width() >= available.width());
    }

    void messageBoxesAreReadable_data()
    {
        QTest::addColumn<QString>("name");
        for (const ScreenRow &row : ScreenTable())
            QTest::newRow(qPrintable(row.name)) << row.name;
    }

    // The boxes a window owns are as readable as those of the application.
    void messageBoxesAreReadable()
    {
        QFETCH(QString, name);

        const QPointer<QWidget> form = Row(name).open();
        QVERIFY(form);
        form->show();
        for (MsgBoxStyle style : {MsgBoxStyle::Information, MsgBoxStyle::Critical}) {
            MessageBoxRequest request;
            request.title = u"Quarn"_s;
            request.text = u"The User Name or Password you entered is incorrect."_s;
            request.style = style;
            const std::unique_ptr<QMessageBox> box = QtMessagePresenter::MakeBox(request, form);
            box->show();
            QApplication::processEvents();
            const QColor background = box->palette().color(box->backgroundRole());
            const QList<QLabel *> labels = box->findChildren<QLabel *>();
            for (const QLabel *label : labels) {
                if (label->text().isEmpty() || !label->isVisible())
                    continue;
                const QColor text = label->palette().color(label->foregroundRole());
                const double ratio = ContrastRatio(text, background);
                QVERIFY2(
                    ratio >= 4.5,
                    qPrintable(u"%1 on %2: %3"_s.arg(text.name(), background.name()).arg(ratio)));
            }
            box->hide();
        }
    }
};

QUARN_TEST_MAIN(tst_ScreenLayout)
#include "tst_ScreenLayout.moc"
