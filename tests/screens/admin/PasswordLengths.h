#pragma once

#include "reference/User.h"
#include "screens/operator/frmLogon.h"

#include <QLineEdit>
#include <QtTest>

namespace Quarn {

// The lengths every box that sets a password is tried with: below, at and
// beyond the most the log-on takes.
inline void AddPasswordLengthRows()
{
    QTest::addColumn<int>("length");
    for (const int length : {14, 15, 16, 18})
        QTest::newRow(qPrintable(QString::number(length))) << length;
}

// Keys for a password of the length that also keeps the server's rule
// (a digit, a capital and a small letter) from the eighth key on.
inline QString PasswordKeys(int length)
{
    return QStringLiteral("Abcdefg1hijklmnopqrstu").left(length);
}

// What the log-on screen's password box holds when the keys are typed.
inline QString TypedAtLogon(const QString &keys)
{
    frmLogon logon;
    auto *box = logon.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
    QTest::keyClicks(box, keys);
    return box->text();
}

// Whether the log-on lets the user in when the keys are typed there.
inline bool LogonAccepts(const std::shared_ptr<CDataBase> &database,
                         const QString &userName,
                         const QString &keys)
{
    User user;
    user.SetDataSource(database);
    user.LoadByUserNameAndPassword(userName, TypedAtLogon(keys));
    return !user.IsNew();
}

} // namespace Quarn
