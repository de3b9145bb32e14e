/*
 * Sets up the program-wide state a screen test runs on and takes it down again. Building a
 * ScreenFixture connects a fresh database and publishes it through CurrentDatabase; StoredEnquirer
 * writes enquirers to it, and LogOn gives a user those named by id and publishes that user through
 * CurrentUser. These globals are shared, so two fixtures must not live at once, and enquirers have
 * to be stored before the LogOn that names them.
 */
#pragma once

#include "FreshDatabase.h"
#include "foundation/ApplicationSettings.h"
#include "platform/Clock.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <memory>

namespace Quarn {

// The moment the screen tests run at: Friday 20 May 2016, 13:00.
inline QDateTime ScreenNow()
{
    return QDateTime(QDate(2016, 5, 20), QTime(13, 0));
}

// A shipped database as the program's own (CurrentDatabase), the clock fixed
// at ScreenNow and the program-wide settings put back afterwards; stored
// enquirers and a logged-on user made as the program makes them.
struct ScreenFixture
{
    struct Reason
    {
        QString code;
        bool isDefault = false;
    };

    // Declared before database, which is initialised from it; members go in reverse order, so the
    // fixture's own pointer is dropped before fresh.
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database = fresh.Connect();

    ScreenFixture()
    {
        CurrentDatabase = database;
        Clock::SetNow(ScreenNow());
        ApplicationSettings::ReleaseInstance();
    }
    ~ScreenFixture()
    {
        // The body runs before the members are destroyed, so the globals let go of the database
        // and user while fresh still exists.
        CurrentDatabase.reset();
        CurrentUser.reset();
        Clock::Reset();
        ApplicationSettings::ReleaseInstance();
    }
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    std::shared_ptr<Enquirer> StoredEnquirer(const QString &id,
                                             const QString &name,
                                             const QList<Reason> &reasons = {},
                                             const QString &importFolder = {},
                                             const QString &intermediaryId = {})
    {
        auto enquirer = std::make_shared<Enquirer>();
        enquirer->SetDataSource(database);
        enquirer->SetEnquirerId(id);
        enquirer->SetName(name);
        enquirer->SetIntermediaryId(intermediaryId);
        enquirer->SetImportFolder(importFolder);
        enquirer->SetIsEnabled(true);
        for (const Reason &row : reasons) {
            auto reason = std::make_shared<EnquiryReason>();
            reason->SetEnquirerId(id);
            reason->SetEnquiryCode(row.code);
            // Code "12" is described as "Reason 12".
            reason->SetDescription(QStringLiteral("Reason ") + row.code);
            reason->SetIsDefault(row.isDefault);
            reason->SetIsEnabled(true);
            enquirer->EnquiryReasons()->Add(reason);
        }
        // One Apply after the loop: the reasons are handed over with their enquirer and not
        // applied singly.
        enquirer->Apply();
        return enquirer;
    }

    // The logged-on user, stored, dealing with the enquirers given.
    void LogOn(const QStringList &enquirerIds, const QString &userName = QStringLiteral("OPERATOR"))
    {
        auto user = std::make_shared<User>();
        user->SetDataSource(database);
        user->SetUserName(userName);
        user->SetEnabled(true);
        auto permitted = std::make_shared<Enquirers>();
        permitted->SetDataSource(database);
        // The ids go in as one text: "A1" and "B2" become "A1,B2".
        permitted->LoadByIds(enquirerIds.join(QLatin1Char(',')));
        user->ReplaceEnquirers(permitted);
        user->Apply();
        user->Load();
        CurrentUser = user;
    }
};

} // namespace Quarn
