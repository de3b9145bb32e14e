#pragma once

#include "FreshDatabase.h"
#include "reference/Enquirer.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "reference/UserGroup.h"
#include "store/CDataBase.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace Quarn {

// A shipped database and helpers that store reference rows through the
// classes under test, so every row a test reads was written as the program
// writes it.
struct ReferenceFixture
{
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database = fresh.Connect();

    std::shared_ptr<Enquirer>
    StoredEnquirer(const QString &id, const QString &name, const QStringList &reasonCodes = {})
    {
        auto enquirer = std::make_shared<Enquirer>();
        enquirer->SetDataSource(database);
        enquirer->SetEnquirerId(id);
        enquirer->SetName(name);
        for (const QString &code : reasonCodes) {
            auto reason = std::make_shared<EnquiryReason>();
            reason->SetEnquirerId(id);
            reason->SetEnquiryCode(code);
            reason->SetDescription(QStringLiteral("Reason ") + code);
            enquirer->EnquiryReasons()->Add(reason);
        }
        enquirer->Apply();
        return enquirer;
    }

    // A user; hashing a password takes a noticeable moment, so tests that do
    // not log on leave it out.
    std::shared_ptr<User>
    StoredUser(const QString &name, const QString &password = {}, bool enabled = true)
    {
        auto user = std::make_shared<User>();
        user->SetDataSource(database);
        user->SetUserName(name);
        user->SetPassword(password);
        user->SetEnabled(enabled);
        user->Apply();
        return user;
    }

    std::shared_ptr<User> LoadedUser(const QString &userId,
                                     const std::shared_ptr<CDataBase> &through = nullptr)
    {
        auto user = std::make_shared<User>();
        user->SetDataSource(through ? through : database);
        user->SetUserId(userId);
        user->Load();
        return user;
    }

    void Join(const User &user, const QString &groupName)
    {
        UserGroup group;
        group.SetDataSource(database);
        group.LoadByName(groupName);
        group.AddUser(user);
    }

    QVariant Scalar(const Sql &query) { return QueryValue(*database, query); }
    QStringList Column(const Sql &query) { return QueryColumn(*database, query); }
    int Count(const Sql &query) { return Scalar(query).toInt(); }
};

} // namespace Quarn
