#pragma once

#include "ScreenFixture.h"
#include "ScriptedMessagePresenter.h"
#include "foundation/basDiskFunctions1.h"
#include "records/BlackListedVRM.h"
#include "records/VQ3.h"
#include "screens/operator/frmVQ3.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace Quarn {

// One stored enquiry of a screen test.
struct EnquiryRow
{
    QString vrm;
    QString enquirerId = {};
    QDate dateOfEvent = QDate(2016, 4, 1);
    QDateTime whenEntered = QDateTime(QDate(2016, 5, 20), QTime(9, 0));
    QDateTime whenSent = {};
    qint32 responseReceived = 0;
    QString error = {};
    bool isTest = false;
    QString reference = {};
    QString enquirerName = {};
};

// A file dialog that answers from a list, without a window, and notes the
// folder it was opened in and the marker and import files it saw there.
class ScriptedFileDialog : public CommonDialog
{
public:
    QStringList answers;
    QStringList initialFolders;
    QStringList markersSeen;
    QStringList importFilesSeen;
    int shown = 0;
    // What happens as the operator confirms the file (another program
    // taking the database at that moment).
    std::function<void()> onAnswer;

protected:
    QString Present(bool /*open*/) override
    {
        ++shown;
        initialFolders << InitDir();
        markersSeen << ListRegularFiles(InitDir(), {QStringLiteral("*.$$$")});
        importFilesSeen << ListRegularFiles(InitDir(), {QStringLiteral("*.IMP")});
        if (onAnswer)
            onAnswer();
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// The vehicle enquiries screen over a seeded database, the clock at
// ScreenNow (Friday 20 May 2016, 13:00). Acme Parking (AB123: reasons 01PK,
// the default, and 02TR) and Castle Debt (CD456: 03AB) are the operator's;
// Fenland Fleet (EF789) is not.
struct VQ3ScreenFixture : ScreenFixture
{
    ScriptedMessagePresenter boxes;
    QTemporaryDir folders;
    ScriptedFileDialog *fileDialog = nullptr;

    VQ3ScreenFixture(bool seed = true)
    {
        frmVQ3::ResetSortDirections();
        if (!seed)
            return;
        StoredEnquirer(QStringLiteral("AB123"),
                       QStringLiteral("Acme Parking"),
                       {{QStringLiteral("01PK"), true}, {QStringLiteral("02TR"), false}},
                       folders.filePath(QStringLiteral("acme")));
        StoredEnquirer(QStringLiteral("CD456"),
                       QStringLiteral("Castle Debt"),
                       {{QStringLiteral("03AB"), true}},
                       folders.filePath(QStringLiteral("castle")),
                       QStringLiteral("X12"));
        StoredEnquirer(QStringLiteral("EF789"), QStringLiteral("Fenland Fleet"));
        LogOn({QStringLiteral("AB123"), QStringLiteral("CD456")});
    }

    // The seeded enquiries: waiting, sent, with an error, answered, another
    // enquirer's and one of the test mode.
    void SeedEnquiries()
    {
        Stored({.vrm = QStringLiteral("AB12CDE"),
                .enquirerId = QStringLiteral("AB123"),
                .dateOfEvent = QDate(2016, 4, 3),
                .enquirerName = QStringLiteral("Acme Parking")});
        Stored({.vrm = QStringLiteral("XY34ZZZ"),
                .enquirerId = QStringLiteral("CD456"),
                .dateOfEvent = QDate(2016, 4, 1),
                .whenEntered = QDateTime(QDate(2016, 5, 19), QTime(23, 59, 59)),
                .whenSent = QDateTime(QDate(2016, 5, 20), QTime(10, 0))});
        Stored({.vrm = QStringLiteral("AB61AAA"),
                .enquirerId = QStringLiteral("AB123"),
                .dateOfEvent = QDate(2016, 4, 2),
                .whenEntered = QDateTime(QDate(2016, 5, 10), QTime(9, 0)),
                .error = QStringLiteral("VRM not recognised")});
        Stored({.vrm = QStringLiteral("MN11OPQ"),
                .dateOfEvent = QDate(2016, 3, 30),
                .whenEntered = QDateTime(QDate(2016, 5, 14), QTime(0, 0)),
                .whenSent = QDateTime(QDate(2016, 5, 15), QTime(10, 0)),
                .responseReceived = 1});
        Stored({.vrm = QStringLiteral("ZZ00ZZZ"), .enquirerId = QStringLiteral("EF789")});
        Stored({.vrm = QStringLiteral("TE57AAA"), .isTest = true});
    }

    std::shared_ptr<VQ3> Stored(const EnquiryRow &row)
    {
        auto enquiry = std::make_shared<VQ3>();
        enquiry->SetDataSource(database);
        enquiry->SetVRM(row.vrm);
        enquiry->SetEnquirerId(row.enquirerId);
        enquiry->SetEnquirerName(row.enquirerName);
        enquiry->SetDateOfEvent(row.dateOfEvent.isValid() ? QVariant(row.dateOfEvent) : QVariant());
        enquiry->SetWhenEntered(row.whenEntered);
        enquiry->SetDateOfEnquiry(row.whenEntered.date());
        if (row.whenSent.isValid()) {
            enquiry->SetWhenPrepared(row.whenSent.addSecs(-60));
            enquiry->SetWhenSent(row.whenSent);
        }
        enquiry->SetResponseReceived(row.responseReceived);
        enquiry->SetEnquiryReference(row.reference.isEmpty() ? QStringLiteral("REF-") + row.vrm
                                                             : row.reference);
        enquiry->SetIsTest(row.isTest);
        if (!row.error.isEmpty())
            enquiry->AddError(QStringLiteral("OX501"), row.error);
        enquiry->Apply();
        return enquiry;
    }

    void Blacklisted(const QString &vrm, const QString &reason)
    {
        BlackListedVRM entry;
        entry.SetDataSource(database);
        entry.SetVRM(vrm);
        entry.SetReason(reason);
        entry.Apply();
    }

    // The screen as the menu opens it: loaded, initialised, shown, active.
    std::unique_ptr<frmVQ3> Open()
    {
        auto screen = std::make_unique<frmVQ3>();
        auto dialog = std::make_unique<ScriptedFileDialog>();
        fileDialog = dialog.get();
        screen->SetImportDialog(std::move(dialog));
        screen->InitialiseForm();
        screen->show();
        screen->activateWindow();
        if (!QTest::qWaitForWindowActive(screen.get()))
            qWarning("the screen never became active");
        return screen;
    }

    // The texts of the boxes shown so far ("prompt" or "prompt\rdetail"),
    // then forgets them.
    QStringList TakeBoxes()
    {
        QStringList texts;
        for (const auto &box : boxes.Boxes())
            texts << box.text;
        boxes.Clear();
        return texts;
    }
};

// Controls of the screen by name.
template<class T = QWidget>
T *Control(QWidget *screen, const QString &name)
{
    T *control = screen->findChild<T *>(name);
    if (!control)
        qWarning("no control %s", qPrintable(name));
    return control;
}

inline QTableView *Grid(QWidget *screen)
{
    return Control<QTableView>(screen, QStringLiteral("grdVQ3"));
}

// The grid's rows as "VRM date", the blank row as " ".
inline QStringList GridRows(QWidget *screen)
{
    QStringList rows;
    const QAbstractItemModel *model = Grid(screen)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 1).data().toString() + QLatin1Char(' ')
                    + model->index(row, 2).data().toString();
    return rows;
}

inline QString Text(QWidget *screen, const QString &name)
{
    if (auto *box = screen->findChild<QLineEdit *>(name))
        return box->text();
    if (auto *label = screen->findChild<QLabel *>(name))
        return label->text();
    if (auto *button = screen->findChild<QPushButton *>(name))
        return button->text();
    return Control<QGroupBox>(screen, name)->title();
}

inline void Click(QWidget *screen, const QString &name)
{
    auto *button = Control<QAbstractButton>(screen, name);
    if (!button->isEnabled() || !button->isVisible())
        qWarning("%s cannot be clicked", qPrintable(name));
    // A radio button or check box takes clicks on its indicator and text
    // only.
    const bool indicator =
        qobject_cast<QRadioButton *>(button) || qobject_cast<QCheckBox *>(button);
    QTest::mouseClick(button,
                      Qt::LeftButton,
                      {},
                      indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

// Selects a grid row as the operator does, with the mouse.
inline void ClickRow(QWidget *screen, int row)
{
    QTableView *grid = Grid(screen);
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

inline void ClickHeading(QWidget *screen, int x)
{
    QHeaderView *header = Grid(screen)->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Replaces a box's text by typing, as the operator does.
inline void Type(QWidget *screen, const QString &name, const QString &text)
{
    auto *box = Control<QLineEdit>(screen, name);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace Quarn
