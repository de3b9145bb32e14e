#pragma once

#include "AdminFixture.h"
#include "foundation/FormRegistry.h"
#include "reference/RepairEnquirerDefaults.h"
#include "screens/admin/frmParameters.h"
#include "store/SysParameters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace Quarn {

// Admin Functions over a database whose settings pass every check of the
// save: a company name, one enquirer with its folders and defaults, the
// administrator dealing with it. The screen is opened as the main menu
// opens it, under the administration lock.
struct ParametersFixture : AdminFixture
{
    QTemporaryDir folders;

    ParametersFixture()
    {
        StoredEnquirer(QStringLiteral("AB123"),
                       QStringLiteral("Acme Parking"),
                       {{QStringLiteral("P"), true}, {QStringLiteral("Q")}},
                       folders.filePath(QStringLiteral("acme-in")),
                       QStringLiteral("INT1"));
        database->Execute(Sql("UPDATE ENQUIRER SET ExportFolder=")
                          + Sql::Text(folders.filePath(QStringLiteral("acme-out"))));
        GrantEnquirersToAdministrators();
        database->Execute("UPDATE System_Parameters SET Party_Name='Acme Group', "
                          "RunningInTestMode=0");
    }

    // Every stored enquirer to the administrators, as a download does.
    void GrantEnquirersToAdministrators()
    {
        Enquirers enquirers;
        enquirers.SetDataSource(database);
        enquirers.Load();
        RepairEnquirerDefaults(enquirers);
        enquirers.Apply();
    }

    // The stored system parameters, read afresh.
    SysParameters Stored()
    {
        SysParameters parameters;
        parameters.SetDataSource(database);
        parameters.Load();
        return parameters;
    }

    QPointer<frmParameters> Open()
    {
        CommsLock lock;
        lock.AquireAdminLock(AdminName, database);
        QWidget *form = LoadForm(QStringLiteral("frmParameters"));
        InitialiseLoadedForm(form);
        form->show();
        return qobject_cast<frmParameters *>(form);
    }
};

template<class T>
T *Find(QWidget *form, const QString &name)
{
    T *control = form->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

inline QLineEdit *Box(QWidget *form, const QString &name)
{
    return Find<QLineEdit>(form, name);
}

inline QComboBox *List(QWidget *form, const QString &name)
{
    return Find<QComboBox>(form, name);
}

inline QCheckBox *Tick(QWidget *form, const QString &name)
{
    return Find<QCheckBox>(form, name);
}

// Clicks a check box on its tick, where a person clicks: a box stretched
// across its row takes no click beyond its caption.
inline void ClickTick(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

inline void Click(QWidget *form, const QString &buttonName)
{
    QTest::mouseClick(Find<QPushButton>(form, buttonName), Qt::LeftButton);
}

inline QTabWidget *Tabs(QWidget *form)
{
    return Find<QTabWidget>(form, QStringLiteral("sstParameters"));
}

// Chooses the item of a combo box as the user does, so that the user-only
// signal fires.
inline void Choose(QComboBox *list, int index)
{
    list->setCurrentIndex(index);
    emit list->activated(index);
}

inline QStringList Lines(const QListWidget *list)
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines.append(list->item(row)->text());
    return lines;
}

} // namespace Quarn
