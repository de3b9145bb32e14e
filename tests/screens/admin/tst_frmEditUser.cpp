/*
 * Drives the user editor form through its own child widgets and checks what a save leaves in the
 * database. Before each test init() builds a new fixture database with two enquirers; a test then
 * usually gets an editor from Editor(), fills controls found by object name and clicks cmdOk. A
 * ScriptedMessagePresenter created before the click records the message boxes, so a refusal can be
 * compared by its text. What was stored is read back through the fixture, apart from the User
 * object the editor worked on. The last two tests start from the user panel functions, which
 * create the form themselves.
 */
#include "AdminFixture.h"
#include "ModalDriver.h"
#include "PasswordLengths.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "reference/UserGroups.h"
#include "screens/admin/OxaUtils.h"
#include "screens/admin/frmEditUser.h"

#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Looks a child up by both type and object name. A miss ends the whole test program through qFatal
// with the name in the message, so callers can use the result without a null check.
template<class T>
T *Control(QWidget *form, const QString &name)
{
    T *control = form->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

QLineEdit *Box(QWidget *form, const QString &name)
{
    return Control<QLineEdit>(form, name);
}

// The index is part of the object name, so 2 looks up "optUGroup(2)". In the tests 0 goes with
// System Users, 1 with Administrators, 2 with Managers and 3 with Normal Users.
QRadioButton *Option(QWidget *form, int index)
{
    return Control<QRadioButton>(form, u"optUGroup(%1)"_s.arg(index));
}

QListWidget *EnquirerList(QWidget *form)
{
    return Control<QListWidget>(form, u"lstEnquirers"_s);
}

// Sets the state on the item itself and not by a click, so it also works while the form is not
// shown. The row must exist, because item() gives null outside the list. With the enquirers from
// init(), row 0 is Acme Parking (AB123) and row 1 is Castle Debt (CD456).
void Tick(QWidget *form, int row, bool ticked = true)
{
    EnquirerList(form)->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Returns the captions as displayed, such as "Acme Parking (AB123)", in list order. The fixture's
// EnquirersOf gives bare codes such as "AB123", so the two results cannot be compared directly.
QStringList Ticked(QWidget *form)
{
    QStringList ticked;
    for (int row = 0; row < EnquirerList(form)->count(); ++row) {
        if (EnquirerList(form)->item(row)->checkState() == Qt::Checked)
            ticked.append(EnquirerList(form)->item(row)->text());
    }
    return ticked;
}

// A real mouse click and not a call to the form, so the button's enabled state and its connection
// are tested as well.
void Save(QWidget *form)
{
    QTest::mouseClick(Control<QPushButton>(form, u"cmdOk"_s), Qt::LeftButton);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each data row.
// That is why several tests can store a user with the same name, CLERK, without a clash.
class tst_frmEditUser : public QObject
{
    Q_OBJECT

private slots:
    // CD456 is stored first although the tests expect Acme Parking at row 0, so a list shown in
    // the order of storing would fail. The collection is loaded after both enquirers are stored,
    // and it needs its data source before Load().
    void init()
    {
        m_fixture = std::make_unique<AdminFixture>();
        m_fixture->StoredEnquirer(u"CD456"_s, u"Castle Debt"_s);
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s);
        m_enquirers = std::make_shared<Enquirers>();
        m_enquirers->SetDataSource(m_fixture->database);
        m_enquirers->Load();
    }
    // The collection was given the fixture's database, so it is released before the fixture.
    void cleanup()
    {
        m_enquirers.reset();
        m_fixture.reset();
    }

    // A new user: empty boxes, "Yes", Normal Users, nothing ticked; saved
    // trimmed, in the one chosen group, with the ticked enquirers.
    void addingAUser()
    {
        // A User that was never loaded is what the editor takes for a new user.
        auto user = std::make_shared<User>();
        auto editor = Editor(user);
        QCOMPARE(editor->windowTitle(), u"EDIT USER"_s);
        QCOMPARE(Box(editor.get(), u"txtUserName"_s)->text(), QString());
        QCOMPARE(Control<QComboBox>(editor.get(), u"cboEnabled"_s)->currentText(), u"Yes"_s);
        QVERIFY(Option(editor.get(), 3)->isChecked());
        // System Users is shown among the groups but cannot be chosen for a new user.
        QVERIFY(!Option(editor.get(), 0)->isEnabled());
        QCOMPARE(EnquirerList(editor.get())->item(0)->text(), u"Acme Parking (AB123)"_s);
        QCOMPARE(Ticked(editor.get()), QStringList());
        for (const QString &name : {u"txtPassword"_s, u"txtConfirmPassword"_s}) {
            QLineEdit *box = Box(editor.get(), name);
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            // The mask character comes from the style, which may pick a bullet by default. Passing
            // the box lets a style that treats this widget specially give its answer, which must
            // be an asterisk.
            QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                     int(u'*'));
        }

        Box(editor.get(), u"txtUserName"_s)->setText(u" NEWBIE "_s);
        Box(editor.get(), u"txtPassword"_s)->setText(u"Pass1"_s);
        Box(editor.get(), u"txtConfirmPassword"_s)->setText(u"Pass1"_s);
        Box(editor.get(), u"txtDescription"_s)->setText(u" New clerk "_s);
        Option(editor.get(), 2)->setChecked(true);
        // Row 1 is Castle Debt, which is why the last check of this test expects the code CD456.
        Tick(editor.get(), 1);
        // Has to exist before the click, since the boxes to be counted are raised while the save
        // runs.
        ScriptedMessagePresenter boxes;
        Save(editor.get());

        QCOMPARE(boxes.Boxes().size(), 0);
        QVERIFY(editor->isHidden());
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        // This looks at the object in memory; the checks on the reloaded user below prove that the
        // row was written too.
        QVERIFY(user->BeenApplied());
        const auto stored = m_fixture->Reloaded(u"NEWBIE"_s);
        QVERIFY(stored);
        QCOMPARE(stored->UserName(), u"NEWBIE"_s);
        QCOMPARE(stored->Description(), u"New clerk"_s);
        QVERIFY(stored->Enabled());
        QVERIFY(stored->CheckPassword(u"Pass1"_s));
        QCOMPARE(m_fixture->GroupsOf(u"NEWBIE"_s), QStringList{u"Managers"_s});
        QCOMPARE(m_fixture->EnquirersOf(u"NEWBIE"_s), QStringList{u"CD456"_s});
    }

    // Each row breaks one rule and meets the others, so the box and the focused control can be
    // traced to that rule.
    void refusedNewUser_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("focus");
        QTest::newRow("blank-name") << u"   "_s << u"Pass1"_s << u"Pass1"_s << u"d"_s << true
                                    << u"User Name cannot be blank."_s << u"txtUserName"_s;
        // The fixture database already holds the administrator, and the lower-case spelling must
        // still count as the same name.
        QTest::newRow("name-in-use-other-case")
            << u"admin"_s << u"Pass1"_s << u"Pass1"_s << u"d"_s << true
            << u"This user name is already being used."_s << u"txtUserName"_s;
        // The two blank entries equal each other, so this row can fail only for being blank and
        // not for a wrong confirmation.
        QTest::newRow("blank-password") << u"NEWBIE"_s << u"  "_s << u"  "_s << u"d"_s << true
                                        << u"Password cannot be blank."_s << u"txtPassword"_s;
        QTest::newRow("no-confirmation")
            << u"NEWBIE"_s << u"Pass1"_s << QString() << u"d"_s << true
            << u"Password does not match the confirmed password"_s << u"txtConfirmPassword"_s;
        // "Pass1" and "pass1" differ only in case: passwords are compared case sensitively, while
        // user names are not.
        QTest::newRow("confirmation-case")
            << u"NEWBIE"_s << u"Pass1"_s << u"pass1"_s << u"d"_s << true
            << u"Password does not match the confirmed password"_s << u"txtConfirmPassword"_s;
        QTest::newRow("blank-description")
            << u"NEWBIE"_s << u"Pass1"_s << u"Pass1"_s << u" "_s << true
            << u"Description cannot be blank."_s << u"txtDescription"_s;
        // The false reaches Tick(), which leaves row 0 unchecked, so the new user has no enquirer
        // at all.
        QTest::newRow("no-enquirer")
            << u"NEWBIE"_s << u"Pass1"_s << u"Pass1"_s << u"d"_s << false
            << u"The user must be able to deal with at least one enquirer."_s << u"lstEnquirers"_s;
    }
    void refusedNewUser()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, description);
        QFETCH(bool, ticked);
        QFETCH(QString, refusal);
        QFETCH(QString, focus);
        auto user = std::make_shared<User>();
        auto editor = Editor(user);
        // Shown so that isVisible() below means something: a refused save leaves the dialog open,
        // while an accepted one hides it.
        editor->show();
        Box(editor.get(), u"txtUserName"_s)->setText(name);
        Box(editor.get(), u"txtPassword"_s)->setText(password);
        Box(editor.get(), u"txtConfirmPassword"_s)->setText(confirmation);
        Box(editor.get(), u"txtDescription"_s)->setText(description);
        Tick(editor.get(), 0, ticked);
        ScriptedMessagePresenter boxes;
        Save(editor.get());

        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text, refusal);
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Information);
        // focusWidget() may be null, and the next line dereferences it, so this check comes first.
        QVERIFY(editor->focusWidget());
        QCOMPARE(editor->focusWidget()->objectName(), focus);
        QVERIFY(editor->isVisible());
        QVERIFY(!user->BeenApplied());
        // A new fixture starts with two users, the administrator and AUTOEXECUTE. A count of 3
        // would mean that the refused user had been written after all.
        QCOMPARE(QueryValue(*m_fixture->database, "SELECT COUNT(*) FROM USERS").toInt(), 2);
    }

    // A stored password is never shown; an empty box keeps it and needs no
    // confirmation.
    void editingWithoutAPassword()
    {
        // The enquirer is given by its code here and comes back below as the caption of a ticked
        // row.
        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        auto user = m_fixture->Reloaded(u"CLERK"_s);
        auto editor = Editor(user);
        QCOMPARE(Box(editor.get(), u"txtPassword"_s)->text(), QString());
        QVERIFY(Box(editor.get(), u"txtPassword"_s)->isEnabled());
        QCOMPARE(Ticked(editor.get()), QStringList{u"Acme Parking (AB123)"_s});
        QVERIFY(Option(editor.get(), 3)->isChecked());

        Box(editor.get(), u"txtDescription"_s)->setText(u"Counter clerk"_s);
        Tick(editor.get(), 1);
        ScriptedMessagePresenter boxes;
        // Blanks typed are no password.
        Box(editor.get(), u"txtPassword"_s)->setText(u"  "_s);
        // Both boxes hold the same two blanks, so the refusal is about the blank password. An
        // empty box means "keep the old one", but typed blanks do not.
        Box(editor.get(), u"txtConfirmPassword"_s)->setText(u"  "_s);
        Save(editor.get());
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text, u"Password cannot be blank."_s);
        QVERIFY(!user->BeenApplied());

        Box(editor.get(), u"txtPassword"_s)->clear();
        Box(editor.get(), u"txtConfirmPassword"_s)->clear();
        Save(editor.get());
        // The count still includes the box from the refused save, so 1 means that the second save
        // raised none.
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(user->BeenApplied());
        const auto stored = m_fixture->Reloaded(u"CLERK"_s);
        QCOMPARE(stored->Description(), u"Counter clerk"_s);
        // "Secret1" is never typed in this test. It is the password the fixture gave the user, and
        // it must survive a save with empty password boxes.
        QVERIFY(stored->CheckPassword(u"Secret1"_s));
        // The outer parentheses are needed because the preprocessor would otherwise take the comma
        // between the braces as the start of another macro argument.
        QCOMPARE(m_fixture->EnquirersOf(u"CLERK"_s), (QStringList{u"AB123"_s, u"CD456"_s}));
    }

    // No two users share a name, in any letter case, also by renaming.
    void renamingToAnotherUsersName_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("other-users-name") << u"boss"_s << false;
        // The search for a clash has to leave out the user being edited; otherwise a change of
        // letter case in one's own name would be refused.
        QTest::newRow("own-name-other-case") << u"clerk"_s << true;
        QTest::newRow("free-name") << u"TELLER"_s << true;
    }
    // CLERK is renamed while BOSS exists. "boss" meets BOSS in another case and is refused,
    // "clerk" meets only the edited user itself, and "TELLER" meets nobody.
    void renamingToAnotherUsersName()
    {
        QFETCH(QString, newName);
        QFETCH(bool, accepted);
        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        m_fixture->StoredUser(u"BOSS"_s, u"Managers"_s, {u"AB123"_s});
        auto user = m_fixture->Reloaded(u"CLERK"_s);
        auto editor = Editor(user);
        Box(editor.get(), u"txtUserName"_s)->setText(newName);
        ScriptedMessagePresenter boxes;
        Save(editor.get());

        if (accepted) {
            QCOMPARE(boxes.Boxes().size(), 0);
            QVERIFY(m_fixture->Reloaded(newName));
        } else {
            QCOMPARE(boxes.Boxes().size(), 1);
            QCOMPARE(boxes.Boxes().at(0).text, u"This user name is already being used."_s);
            // After a refusal the user must still be found under the old name.
            QVERIFY(m_fixture->Reloaded(u"CLERK"_s));
        }
    }

    // The only enabled administrator keeps its group and stays enabled,
    // even when the locked controls were changed.
    void onlyEnabledAdministrator()
    {
        // The fixture's own administrator is the only one here, because this test stores no
        // further users.
        auto admin = m_fixture->Reloaded(AdminName);
        auto editor = Editor(admin);
        QCOMPARE(Control<QLabel>(editor.get(), u"lblEnabledUserWarning"_s)->text(),
                 u"This is the only enabled Admin user so it cannot be disabled"_s);
        QVERIFY(!Control<QComboBox>(editor.get(), u"cboEnabled"_s)->isEnabled());
        for (int index = 0; index <= 3; ++index)
            QVERIFY(!Option(editor.get(), index)->isEnabled());
        QVERIFY(Option(editor.get(), 1)->isChecked());
        // With an enquirer ticked, the rule that asks for at least one cannot be the reason the
        // saves below are refused.
        Tick(editor.get(), 0);

        ScriptedMessagePresenter boxes;
        // Disabling a combo box blocks the user's input but not setCurrentIndex(), so the test can
        // get past the lock and reach the check made on saving. Index 1 stands for disabled and
        // index 0 for enabled.
        Control<QComboBox>(editor.get(), u"cboEnabled"_s)->setCurrentIndex(1);
        Save(editor.get());
        // Enabled is put back before the group is changed. The second save then breaks only the
        // group rule, and the second box must be the one about the group.
        Control<QComboBox>(editor.get(), u"cboEnabled"_s)->setCurrentIndex(0);
        Option(editor.get(), 2)->setChecked(true);
        Save(editor.get());
        QCOMPARE(boxes.Boxes().size(), 2);
        QCOMPARE(boxes.Boxes().at(0).text, u"You cannot disable the only Admin user"_s);
        QCOMPARE(boxes.Boxes().at(1).text, u"You cannot change the group of the only Admin user"_s);
        QCOMPARE(m_fixture->GroupsOf(AdminName), QStringList{u"Administrators"_s});
    }

    // With a second enabled administrator the first can be moved away.
    void secondAdministratorFreesTheFirst()
    {
        // BOSS has to be stored before the editor is built, because the state of the locked
        // controls is checked straight afterwards.
        m_fixture->StoredUser(u"BOSS"_s, u"Administrators"_s, {u"AB123"_s});
        auto admin = m_fixture->Reloaded(AdminName);
        auto editor = Editor(admin);
        QVERIFY(Control<QComboBox>(editor.get(), u"cboEnabled"_s)->isEnabled());
        QCOMPARE(Control<QLabel>(editor.get(), u"lblEnabledUserWarning"_s)->text(),
                 u"Disabled users cannot log on"_s);
        // The group and the enabled state change in the same save. For a sole administrator either
        // change would be refused.
        Option(editor.get(), 3)->setChecked(true);
        Control<QComboBox>(editor.get(), u"cboEnabled"_s)->setCurrentIndex(1);
        Tick(editor.get(), 0);
        ScriptedMessagePresenter boxes;
        Save(editor.get());
        QCOMPARE(boxes.Boxes().size(), 0);
        QCOMPARE(m_fixture->GroupsOf(AdminName), QStringList{u"Normal Users"_s});
        QVERIFY(!m_fixture->Reloaded(AdminName)->Enabled());
    }

    // A member of "System Users" is shown read-only.
    void systemUserIsReadOnly()
    {
        // AUTOEXECUTE comes with the fixture database; the test does not store it.
        auto scheduler = m_fixture->Reloaded(u"AUTOEXECUTE"_s);
        auto editor = Editor(scheduler);
        QVERIFY(Option(editor.get(), 0)->isChecked());
        QVERIFY(!Control<QPushButton>(editor.get(), u"cmdOk"_s)->isEnabled());
        QVERIFY(!Box(editor.get(), u"txtUserName"_s)->isEnabled());
        QVERIFY(!Box(editor.get(), u"txtPassword"_s)->isEnabled());
        QVERIFY(!EnquirerList(editor.get())->isEnabled());
        QVERIFY(!Control<QComboBox>(editor.get(), u"cboEnabled"_s)->isEnabled());
        // The description is tested for being read-only where the other boxes are tested for being
        // disabled. Text in a read-only box can still be selected and copied.
        QVERIFY(Box(editor.get(), u"txtDescription"_s)->isReadOnly());
        // The scheduler user may not change its password either.
        QVERIFY(Box(editor.get(), u"txtConfirmPassword"_s)->isHidden());
        QVERIFY(Control<QLabel>(editor.get(), u"lblConfirmPassword"_s)->isHidden());
    }

    // A user in several groups shows as Normal Users; saving leaves it in
    // the chosen one alone.
    void severalGroupsBecomeOne()
    {
        auto user = m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        UserGroup managers;
        managers.SetDataSource(m_fixture->database);
        managers.LoadByName(u"Managers"_s);
        // Adds the second membership through the group and not through the editor, so CLERK is now
        // in Normal Users and Managers.
        managers.AddUser(*user);
        // The editor gets a user loaded after AddUser(), not the object from before the second
        // group was added.
        auto editor = Editor(m_fixture->Reloaded(u"CLERK"_s));
        QVERIFY(Option(editor.get(), 3)->isChecked());
        // Managers is already one of the two groups, so the save has to remove Normal Users.
        // Merely adding the chosen group would leave both and fail the last check.
        Option(editor.get(), 2)->setChecked(true);
        Save(editor.get());
        QCOMPARE(m_fixture->GroupsOf(u"CLERK"_s), QStringList{u"Managers"_s});
    }

    // Cancel and the close box give the user its loaded values back.
    void cancelRestoresTheUser()
    {
        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        auto user = m_fixture->Reloaded(u"CLERK"_s);
        auto editor = Editor(user);
        editor->show();
        // The change is made on the shared User and not in a box. Its return to "CLERK
        // description", the text the fixture stored, shows that cancelling restores the object
        // itself.
        user->SetDescription(u"changed in memory"_s);
        QTest::mouseClick(Control<QPushButton>(editor.get(), u"cmdCancel"_s), Qt::LeftButton);
        QCOMPARE(user->Description(), u"CLERK description"_s);
        QVERIFY(!user->BeenApplied());

        // A second editor on the same User shows that the object can still be edited after a
        // cancel, and lets the close box be tested from the same starting values.
        auto closed = Editor(user);
        closed->show();
        user->SetDescription(u"changed again"_s);
        closed->close();
        QCOMPARE(user->Description(), u"CLERK description"_s);
    }

    // However many keys are typed, the password saved is one the log-on
    // takes whole, or nothing is saved.
    void passwordLengths_data() { AddPasswordLengthRows(); }
    void passwordLengths()
    {
        QFETCH(int, length);
        const QString keys = PasswordKeys(length);
        auto user = std::make_shared<User>();
        auto editor = Editor(user);
        Box(editor.get(), u"txtUserName"_s)->setText(u"LONGPASS"_s);
        // The keys are sent one by one as a user would type them, so a box that stops accepting
        // keys at some length is covered too.
        QTest::keyClicks(Box(editor.get(), u"txtPassword"_s), keys);
        QTest::keyClicks(Box(editor.get(), u"txtConfirmPassword"_s), keys);
        Box(editor.get(), u"txtDescription"_s)->setText(u"Long password"_s);
        Tick(editor.get(), 0);
        ScriptedMessagePresenter boxes;
        Save(editor.get());
        // Two endings are accepted. Either no user is stored and at least one box was shown, or
        // the user is stored and the log-on accepts the full key sequence. A password cut short
        // only on saving would fail the second.
        if (!m_fixture->Reloaded(u"LONGPASS"_s)) {
            QVERIFY(!boxes.Boxes().isEmpty());
            return;
        }
        QVERIFY(LogonAccepts(m_fixture->database, u"LONGPASS"_s, keys));
    }

    // Esc closes the editor at once when nothing was typed; over typed
    // entries it asks first, and No keeps them. The Cancel button drops them
    // without a word.
    void escapeAsksBeforeDroppingEntries_data()
    {
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("closeBy");
        // The answers travel as int and are cast back to MsgBoxAnswer before scripting. The length
        // of the list is also the number of boxes expected, so an empty list means that no
        // question may appear.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("closed");

        using Answers = QList<int>;
        const int no = static_cast<int>(MsgBoxAnswer::No);
        const int yes = static_cast<int>(MsgBoxAnswer::Yes);
        QTest::newRow("nothing-typed") << QString() << u"esc"_s << Answers{} << true;
        QTest::newRow("password-typed-kept") << u"Secret9"_s << u"esc"_s << Answers{no} << false;
        QTest::newRow("password-typed-dropped") << u"Secret9"_s << u"esc"_s << Answers{yes} << true;
        QTest::newRow("cancel-button") << u"Secret9"_s << u"cancel"_s << Answers{} << true;
    }
    void escapeAsksBeforeDroppingEntries()
    {
        QFETCH(QString, typedPassword);
        QFETCH(QString, closeBy);
        QFETCH(QList<int>, answers);
        QFETCH(bool, closed);

        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        auto user = m_fixture->Reloaded(u"CLERK"_s);
        auto editor = Editor(user);
        editor->show();
        // For the row "nothing-typed" the string is empty and no key is sent, so the editor has no
        // entry to lose.
        QTest::keyClicks(Box(editor.get(), u"txtPassword"_s), typedPassword);
        ScriptedMessagePresenter boxes;
        for (const int answer : answers)
            boxes.ScriptAnswer(static_cast<MsgBoxAnswer>(answer));
        if (closeBy == u"esc"_s)
            QTest::keyClick(Box(editor.get(), u"txtPassword"_s), Qt::Key_Escape);
        else
            QTest::mouseClick(Control<QPushButton>(editor.get(), u"cmdCancel"_s), Qt::LeftButton);

        QCOMPARE(boxes.Boxes().size(), answers.size());
        if (!answers.isEmpty())
            QCOMPARE(boxes.Boxes().first().text, u"Discard the changes to this user?"_s);
        QCOMPARE(editor->isVisible(), !closed);
        // This holds for the closed rows as well, because closing hides the form without emptying
        // the box.
        QCOMPARE(Box(editor.get(), u"txtPassword"_s)->text(), typedPassword);
        QVERIFY(!user->BeenApplied());
    }

    // An editor taller than its owner stays on the owner's screen, its
    // title bar in sight.
    void keptOnTheScreen()
    {
        // The owner is tiny and sits in the top left corner. If an editor 500 pixels high were
        // simply centred on this height of 100, its top would be at 50 - 250 = -200, above the
        // screen.
        QWidget owner;
        owner.setGeometry(0, 0, 200, 100);
        owner.show();
        // Built by hand because Editor() passes no owner. It is declared after the owner and so
        // destroyed first, which takes it out of the owner's children before the owner deletes
        // those.
        frmEditUser editor(&owner);
        editor.SetEnquirers(m_enquirers);
        editor.SetUser(std::make_shared<User>());
        editor.show();
        const QRect available = owner.screen()->availableGeometry();
        // frameGeometry() includes the title bar; geometry() would pass even with the title bar
        // off the screen.
        QVERIFY(editor.frameGeometry().top() >= available.top());
        QVERIFY(editor.frameGeometry().left() >= available.left());
    }

    // The user panel opens the editor modal over its host and refills the
    // list after a save; a cancelled edit leaves it, and the keyboard goes
    // back to the host.
    void openedFromTheUserPanel()
    {
        PanelHost host;
        host.show();
        // The host must really be active before the editor opens, or the later check that
        // activation returns to it would prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        Users users;
        users.SetDataSource(m_fixture->database);
        FillUserList(users, host);

        // Registered before AddUserWithForm(), because that call does not return until the modal
        // editor has closed. The lambda fills and saves the form in the meantime.
        WhenModalShown<frmEditUser>([](frmEditUser *editor) {
            Box(editor, u"txtUserName"_s)->setText(u"TELLER"_s);
            Box(editor, u"txtPassword"_s)->setText(u"Pass1"_s);
            Box(editor, u"txtConfirmPassword"_s)->setText(u"Pass1"_s);
            Box(editor, u"txtDescription"_s)->setText(u"Teller"_s);
            Tick(editor, 0);
            Save(editor);
        });
        AddUserWithForm(m_enquirers, users, host);
        // A list line is the name followed by the description in brackets, so this checks that
        // both reached the refilled list.
        QVERIFY(host.UserLines().contains(u"TELLER (Teller)"_s));
        QVERIFY(m_fixture->Reloaded(u"TELLER"_s));

        host.ChooseUser(u"TELLER"_s);
        // Starts as null, so the comparison with the host fails if the lambda never runs.
        QWidget *seenOwner = nullptr;
        WhenModalShown<frmEditUser>([&seenOwner](frmEditUser *editor) {
            seenOwner = editor->parentWidget();
            QCOMPARE(Box(editor, u"txtUserName"_s)->text(), u"TELLER"_s);
            Box(editor, u"txtDescription"_s)->setText(u"Not saved"_s);
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        // The edit changes the description, so Escape asks before dropping it. One Yes is scripted
        // for that question.
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        EditUserWithForm(m_enquirers, users, host);
        QCOMPARE(seenOwner, &host);
        // The window system hands activation back through events, so the check is repeated for a
        // while instead of made once.
        QTRY_COMPARE(QApplication::activeWindow(), &host);
        QCOMPARE(m_fixture->Reloaded(u"TELLER"_s)->Description(), u"Teller"_s);
        QVERIFY(host.UserLines().contains(u"TELLER (Teller)"_s));
        // Hiding the form is not enough: the panel function must unload it after a cancelled edit
        // too.
        QVERIFY(!IsFormLoaded(u"frmEditUser"_s));
    }

    // An editor that cannot show the user (a group of the four is missing)
    // is reported and unloaded; the list stays as it was.
    void editorThatCannotOpen()
    {
        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        // CLERK belongs to Normal Users, so the missing group is not its own. The editor needs all
        // four groups, whichever one the user is in.
        m_fixture->database->Execute("DELETE FROM USER_GROUPS WHERE Name='Managers'");
        PanelHost host;
        host.show();
        Users users;
        users.SetDataSource(m_fixture->database);
        FillUserList(users, host);
        // Taken before the failed edit, to show at the end that the list was left alone.
        const QStringList before = host.UserLines();
        host.ChooseUser(u"CLERK"_s);
        ScriptedMessagePresenter boxes;
        EditUserWithForm(m_enquirers, users, host);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text,
                 u"Unable to edit the user:\rThe user group Managers is missing from the "
                 "database"_s);
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Exclamation);
        QVERIFY(!IsFormLoaded(u"frmEditUser"_s));
        QCOMPARE(host.UserLines(), before);
    }

private:
    // Prepares an editor without an owner and does not show it, so tests that depend on visibility
    // call show() themselves. The User stays shared with the caller, who can inspect it after a
    // save or a cancel.
    std::unique_ptr<frmEditUser> Editor(const std::shared_ptr<User> &user)
    {
        auto editor = std::make_unique<frmEditUser>();
        editor->SetEnquirers(m_enquirers);
        editor->SetUser(user);
        return editor;
    }

    // Owns the database behind the users and enquirers of a single test.
    std::unique_ptr<AdminFixture> m_fixture;
    std::shared_ptr<Enquirers> m_enquirers;
};

// The .moc file has to be included below because the Q_OBJECT class is defined in a .cpp file and
// not in a header.
QUARN_TEST_MAIN(tst_frmEditUser)
#include "tst_frmEditUser.moc"
