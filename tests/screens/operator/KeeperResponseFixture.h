#pragma once

#include "ScreenFixture.h"
#include "foundation/FormRegistry.h"
#include "foundation/basDiskFunctions1.h"
#include "records/DebitStatement.h"
#include "records/VQ3.h"
#include "records/VQ7.h"
#include "reference/Enquirer.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace Quarn {

// The screen fixture with stored keeper responses, debit statements and
// sent enquiries, made as the program stores them.
struct KeeperResponseFixture : ScreenFixture
{
    // A response received at 09:00 UTC on the day given (today by default)
    // about a Ford of a person keeper; `fill` changes what the case needs.
    std::shared_ptr<VQ7> StoreResponse(const QString &vrm,
                                       const QString &enquirerId,
                                       const std::function<void(VQ7 &)> &fill = {},
                                       const QDate &received = ScreenNow().date())
    {
        auto response = std::make_shared<VQ7>();
        response->SetDataSource(database);
        response->SetVRM(vrm);
        response->SetEnquirerId(enquirerId);
        // The id AB123 gives the name "Enquirer AB123"; an empty id leaves the name null as well.
        response->SetEnquirerName(enquirerId.isEmpty() ? QString()
                                                       : QStringLiteral("Enquirer ") + enquirerId);
        response->SetEnquiryReference(QStringLiteral("REF-") + vrm);
        response->SetWhenReceived(QDateTime(received, QTime(9, 0), Qt::UTC));
        response->SetDateOfResponse(received);
        response->SetDateOfEvent(QDate(2016, 4, 1));
        response->SetMake(QStringLiteral("FORD"));
        response->SetModel(QStringLiteral("FOCUS"));
        response->SetColour(QStringLiteral("BLUE"));
        response->SetNumberOfKeepers(2);
        response->SetKeeperTitleCode(QStringLiteral("1"));
        response->SetKeeperName1(QStringLiteral("SMITH"));
        response->SetKeeperName2(QStringLiteral("JOHN"));
        response->SetKeeperAddress1(QStringLiteral("1 HIGH STREET"));
        response->SetKeeperPostTown(QStringLiteral("LEEDS"));
        response->SetKeeperPostCode(QStringLiteral("LS1 1AA"));
        response->SetControlReference(5001);
        // Runs after the defaults and before Apply, so what it sets wins and is stored. The
        // parameter defaults to an empty std::function, and calling that would throw.
        if (fill)
            fill(*response);
        response->Apply();
        return response;
    }

    std::shared_ptr<DebitStatement>
    StoreStatement(const QString &enquirerId,
                   const QDate &periodStart,
                   const QDate &periodEnd,
                   qint32 charges,
                   const std::function<void(DebitStatement &)> &fill = {})
    {
        auto statement = std::make_shared<DebitStatement>();
        statement->SetDataSource(database);
        statement->SetEnquirerId(enquirerId);
        statement->SetEnquirerName(enquirerId.isEmpty() ? QString()
                                                        : QStringLiteral("Enquirer ") + enquirerId);
        // Taken from the month in which the period starts: 1 April 2016 gives DEB-201604. Two
        // statements starting in the same month share a reference unless fill changes it.
        statement->SetDEBSTAReference(QStringLiteral("DEB-")
                                      + periodStart.toString(QStringLiteral("yyyyMM")));
        statement->SetChargePeriodStart(periodStart);
        statement->SetChargePeriodEnd(periodEnd);
        // Both dates follow the end of the period: 30 April 2016 gives a transaction on 5 May and
        // an issue on 2 May. Without a valid end both are null.
        statement->SetTransactionDate(periodEnd.isValid() ? periodEnd.addDays(5) : QDate());
        statement->SetIssueDate(periodEnd.isValid() ? periodEnd.addDays(2) : QDate());
        statement->SetWhenPrepared(QDateTime(QDate(2016, 5, 2), QTime(6, 30)));
        statement->SetWhenReceived(QDateTime(QDate(2016, 5, 2), QTime(0, 0)));
        statement->SetNumberOfCharges(charges);
        statement->SetRateOfCharge(25000);
        // Widened before multiplying, because from 85,900 charges on the product no longer fits in
        // 32 bits. The totals are worked out before fill runs, so a case that changes the number
        // or rate there must set them too.
        statement->SetTotalAmountOfDebit(qint64(charges) * 25000);
        statement->SetTotalAmountOfCharge(qint64(charges) * 25000);
        statement->SetTPBankAccountNumber(QStringLiteral("12345678"));
        statement->SetTPBankAccountName(QStringLiteral("PARKING LTD"));
        statement->SetTPBankSortCode(QStringLiteral("20-00-00"));
        statement->SetTORVBankAccountNumber(QStringLiteral("87654321"));
        statement->SetTORVBankAccountName(QStringLiteral("TORV"));
        statement->SetTORVBankSortCode(QStringLiteral("30-00-00"));
        if (fill)
            fill(*statement);
        statement->Apply();
        return statement;
    }

    // An enquiry sent at the moment given.
    void StoreSentEnquiry(const QString &enquirerId, const QDateTime &whenSent)
    {
        VQ3 enquiry;
        enquiry.SetDataSource(database);
        enquiry.SetVRM(QStringLiteral("AB12CDE"));
        enquiry.SetEnquirerId(enquirerId);
        enquiry.SetEnquiryReference(QStringLiteral("REF"));
        enquiry.SetDateOfEvent(QDate(2016, 4, 1));
        enquiry.SetWhenEntered(whenSent);
        enquiry.SetWhenSent(whenSent);
        enquiry.Apply();
    }

    // Changes the caller's own object and then saves it. No data source is set here, unlike in the
    // helpers above, so the enquirer must already carry one.
    void SetExportFolder(const std::shared_ptr<Enquirer> &enquirer, const QString &folder)
    {
        enquirer->SetExportFolder(folder);
        enquirer->Apply();
    }
};

// The main menu, as the screens find it: a loaded window named frmMenu.
struct MainMenuStandIn
{
    // A QPointer turns null if the window is deleted elsewhere first, which leaves the delete in
    // the destructor with nothing to do.
    QPointer<QWidget> menu = new QWidget;

    MainMenuStandIn()
    {
        menu->setObjectName(QStringLiteral("frmMenu"));
        TrackForm(menu);
    }
    ~MainMenuStandIn() { delete menu; }
    // A copy would point at the same window, and whichever of the two was destroyed first would
    // take it from the other.
    MainMenuStandIn(const MainMenuStandIn &) = delete;
    MainMenuStandIn &operator=(const MainMenuStandIn &) = delete;
};

// The save dialog of a screen, answered without a window: it records how it
// was shown and gives the path scripted (empty: cancelled).
class ScriptedFileDialog : public CommonDialog
{
public:
    explicit ScriptedFileDialog(QString answer)
        : m_answer(std::move(answer))
    {}

    int shown = 0;
    QString title;
    QString initDir;
    QString fileName;
    QStringList nameFilters;
    // What happens as the operator confirms the file (another program
    // taking the database at that moment).
    std::function<void()> onAnswer;

protected:
    QString Present(bool /*open*/) override
    {
        // The dialog's settings are noted before onAnswer runs, so they show what the screen had
        // set when it asked. A second showing overwrites them, while the count goes on.
        ++shown;
        title = DialogTitle();
        initDir = InitDir();
        fileName = FileName();
        nameFilters = NameFilters();
        if (onAnswer)
            onAnswer();
        // The answer is not used up: each showing returns the same path.
        return m_answer;
    }

private:
    QString m_answer;
};

} // namespace Quarn
