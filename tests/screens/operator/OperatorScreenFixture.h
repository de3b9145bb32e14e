#pragma once

#include "FreshDatabase.h"
#include "ProgramDatabase.h"
#include "ProgramFolderFixture.h"
#include "ScriptedMessagePresenter.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "reference/User.h"
#include "reference/UserGroup.h"
#include "screens/control/ControlForms.h"
#include "screens/operator/OperatorForms.h"
#include "store/CDataBase.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

namespace Quarn {

// A form of a later screen (the unattended-run screen, the set-up wizard)
// that notes its initialisation in the fixture's list.
class NotedForm : public QWidget, public NamedForm
{
public:
    NotedForm(const QString &name, QStringList &notes, QWidget *owner)
        : QWidget(owner, Qt::Window)
        , m_notes(notes)
    {
        setObjectName(name);
    }
    void InitialiseForm() override { m_notes.append(objectName()); }

private:
    QStringList &m_notes;
};

// A program folder with the shipped database as the program's own, the
// operator's and the close dialogs' forms registered, the screens of later
// issues noting their initialisation, every box answered from a script (and
// those of the automatic mode kept), and the end of the program counted.
struct OperatorScreenFixture
{
    ProgramFolderFixture folder;
    ProgramDatabase program;
    ScriptedMessagePresenter boxes;
    QStringList logged;
    QStringList initialised;
    int ended = 0;

    OperatorScreenFixture()
    {
        folder.WriteSettings();
        RegisterOperatorForms();
        RegisterControlForms();
        for (const QString &name : {QStringLiteral("frmAutoExecute"), QStringLiteral("frmSetup")}) {
            RegisterForm(name, [this, name](QWidget *owner) {
                return new NotedForm(name, initialised, owner);
            });
        }
        SetProgramEnd([this] { ++ended; });
        SetMessageLogSink(
            [this](const MessageBoxRequest &box, MsgBoxAnswer) { logged.append(box.text); });
    }
    ~OperatorScreenFixture()
    {
        UnloadAllForms();
        Flush();
        SetProgramEnd({});
        SetMessageLogSink({});
        RegisterForm(QStringLiteral("frmAutoExecute"), {});
        RegisterForm(QStringLiteral("frmSetup"), {});
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Undecided);
    }
    OperatorScreenFixture(const OperatorScreenFixture &) = delete;
    OperatorScreenFixture &operator=(const OperatorScreenFixture &) = delete;

    CDataBase &Database() { return program.Database(); }

    void SetSetupComplete(bool complete = true)
    {
        Database().Execute(Sql("UPDATE System_Parameters SET SetupComplete=")
                           + Sql::Integer(complete ? 1 : 0));
    }

    // A user in the group; hashing the password takes a moment, so users
    // that never log on have none.
    std::shared_ptr<User> StoredUser(const QString &name,
                                     const QString &groupName,
                                     const QString &password = {},
                                     bool enabled = true)
    {
        auto user = std::make_shared<User>();
        user->SetDataSource(program.Connection());
        user->SetUserName(name);
        user->SetPassword(password);
        user->SetEnabled(enabled);
        user->Apply();
        UserGroup group;
        group.SetDataSource(program.Connection());
        group.LoadByName(groupName);
        group.AddUser(*user);
        return user;
    }

    // Logs the user on as the log-on screen does.
    void LogOn(const std::shared_ptr<User> &user)
    {
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetDataSource(program.Connection());
        CurrentUser->SetUserId(user->UserId());
        CurrentUser->Load();
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const ScriptedMessagePresenter::Box &box : boxes.Boxes())
            texts.append(box.text);
        return texts;
    }

    // Lets the event loop delete the unloaded forms and run the end check.
    static void Flush()
    {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

} // namespace Quarn
