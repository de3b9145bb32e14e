/*
 * Gives each batch test a database of its own, a fixed clock and program-wide settings that start
 * unloaded. Constructing the fixture points the globals at its connection, and destroying it
 * clears them again. In between, the helpers store enquirers, enquiries, blacklist entries and
 * parameters through that same connection, and the queries at the end read the results back.
 * Enquirers are stored before a user who deals with them logs on, because the user's list is
 * loaded by id.
 */
#pragma once

#include "FreshDatabase.h"
#include "foundation/ApplicationSettings.h"
#include "platform/Clock.h"
#include "records/BlackListedVRM.h"
#include "records/VQ3.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "store/SysParameters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace Quarn {

// The moment every batch test runs at: Friday 20 May 2016, 13:00.
inline QDateTime BatchNow()
{
    // No time zone is given, so this is local time.
    return QDateTime(QDate(2016, 5, 20), QTime(13, 0));
}

// One enquiry reason for StoredEnquirer, which supplies the enquirer's id and enables the reason.
// A row with only a code has a cut-off of 0 and is not the default.
struct ReasonRow
{
    QString code;
    qint16 cutOff = 0;
    bool isDefault = false;
};

// A shipped database made the program's own (CurrentDatabase), the clock
// fixed at BatchNow and the program-wide settings put back afterwards.
struct BatchFixture
{
    // Must stay declared before the connection, whose initializer calls it. Members are destroyed
    // in reverse order, so the fixture's hold on the connection goes first.
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database = fresh.Connect();

    BatchFixture()
    {
        CurrentDatabase = database;
        Clock::SetNow(BatchNow());
        ApplicationSettings::ReleaseInstance();
    }
    ~BatchFixture()
    {
        // The globals share ownership, so they let go here, before the members themselves are
        // destroyed.
        CurrentDatabase.reset();
        CurrentUser.reset();
        Clock::Reset();
        ApplicationSettings::ReleaseInstance();
    }
    // A copy's destructor would clear the globals while the first fixture still relied on them.
    BatchFixture(const BatchFixture &) = delete;
    BatchFixture &operator=(const BatchFixture &) = delete;

    std::shared_ptr<Enquirer> StoredEnquirer(const QString &id,
                                             const QString &name,
                                             const QString &intermediaryId,
                                             const QList<ReasonRow> &reasons,
                                             const QString &importFolder = {})
    {
        auto enquirer = std::make_shared<Enquirer>();
        enquirer->SetDataSource(database);
        enquirer->SetEnquirerId(id);
        enquirer->SetName(name);
        enquirer->SetIntermediaryId(intermediaryId);
        enquirer->SetImportFolder(importFolder);
        enquirer->SetIsEnabled(true);
        for (const ReasonRow &row : reasons) {
            auto reason = std::make_shared<EnquiryReason>();
            reason->SetEnquirerId(id);
            reason->SetEnquiryCode(row.code);
            // The description follows from the code: "A" is stored as "Reason A".
            reason->SetDescription(QStringLiteral("Reason ") + row.code);
            reason->SetDateOfEventCutOff(row.cutOff);
            reason->SetIsDefault(row.isDefault);
            reason->SetIsEnabled(true);
            enquirer->EnquiryReasons()->Add(reason);
        }
        enquirer->Apply();
        return enquirer;
    }

    void StoredEnquiry(const QString &vrm,
                       const QString &enquirerId,
                       const QDate &dateOfEvent,
                       const QString &reference,
                       bool isTest = false)
    {
        VQ3 enquiry;
        enquiry.SetDataSource(database);
        enquiry.SetVRM(vrm);
        enquiry.SetEnquirerId(enquirerId);
        // The event is stored at midnight of its day, with no time of day to affect comparisons.
        enquiry.SetDateOfEvent(QDateTime(dateOfEvent, QTime(0, 0)));
        enquiry.SetEnquiryReference(reference);
        enquiry.SetIsTest(isTest);
        enquiry.Apply();
    }

    void Blacklisted(const QString &vrm, const QString &reason)
    {
        BlackListedVRM entry;
        entry.SetDataSource(database);
        entry.SetVRM(vrm);
        entry.SetReason(reason);
        entry.Apply();
    }

    // The logged-on user, dealing with the enquirers given.
    void LogOn(const QStringList &enquirerIds)
    {
        auto user = std::make_shared<User>();
        user->SetDataSource(database);
        user->SetUserName(QStringLiteral("IMPORTER"));
        user->SetEnabled(true);
        auto permitted = std::make_shared<Enquirers>();
        permitted->SetDataSource(database);
        // The ids go in as one comma-separated string, so "3" and "7" become "3,7".
        permitted->LoadByIds(enquirerIds.join(QLatin1Char(',')));
        user->ReplaceEnquirers(permitted);
        user->Apply();
        user->Load();
        CurrentUser = user;
    }

    // Settings the program reads only from its settings file, written there
    // and read again: lines such as "AutomateImport=Yes" of [System].
    void Settings(const QStringList &systemKeys)
    {
        const QString path = settingsFolder.filePath(QStringLiteral("Quarn.ini"));
        QFile file(path);
        // A failed check returns from this helper only, so the calling test carries on without the
        // settings. Truncating means a second call replaces the earlier keys in the file.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[System]\r\n" + systemKeys.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        // Closing flushes the buffered text, so that the load below finds the whole file.
        file.close();
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetV2IniLocation(path);
        settings.Load();
    }

    // Changes the stored system parameters.
    void Parameters(const std::function<void(SysParameters &)> &change)
    {
        SysParameters parameters;
        parameters.SetDataSource(database);
        // Loaded first, so that the callback starts from the stored values and changes only what
        // it sets. The callback must not be empty, nor keep the reference, which is to a local
        // object.
        parameters.Load();
        change(parameters);
        parameters.Apply();
    }

    QVariant Scalar(const Sql &query) { return QueryValue(*database, query); }
    QStringList Column(const Sql &query) { return QueryColumn(*database, query); }

    QTemporaryDir settingsFolder;
};

} // namespace Quarn
