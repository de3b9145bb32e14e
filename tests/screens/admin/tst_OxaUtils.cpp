#include "AdminFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "reference/EnquiryReason.h"
#include "reference/EnquiryReasons.h"
#include "reference/RepairEnquirerDefaults.h"
#include "screens/admin/OxaUtils.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Loads what is stored at the moment of the call; rows added later are not in the result. The
// collection also keeps the connection, so a test can save changes with Apply.
std::shared_ptr<Enquirers> AllEnquirers(const std::shared_ptr<CDataBase> &database)
{
    auto enquirers = std::make_shared<Enquirers>();
    enquirers->SetDataSource(database);
    enquirers->Load();
    return enquirers;
}

// Returns the entries in list order, so comparing them checks the sorting as well as the content.
QStringList Entries(const QComboBox *list)
{
    QStringList entries;
    for (int index = 0; index < list->count(); ++index)
        entries.append(list->itemText(index));
    return entries;
}

// One key as the keyboard sends it: the key, the text it types and the
// modifiers held.
void SendKey(
    QWidget *box, QEvent::Type type, int key, const QString &text, Qt::KeyboardModifiers held)
{
    // Key and text are given separately, so a capital can be sent without Shift. The event is
    // delivered before the call returns, which is why it can live on the stack.
    QKeyEvent event(type, key, held, text);
    QApplication::sendEvent(box, &event);
}

// Sends press and release as a pair. The Caps Lock test calls SendKey directly where it has to
// look at the state between the two.
void TypeKey(QWidget *box,
             int key,
             const QString &text,
             Qt::KeyboardModifiers held = Qt::NoModifier)
{
    SendKey(box, QEvent::KeyPress, key, text, held);
    SendKey(box, QEvent::KeyRelease, key, text, held);
}

} // namespace

class tst_OxaUtils : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Database first, then the panel; cleanup takes them down in the opposite order.
        m_fixture = std::make_unique<AdminFixture>();
        m_host = std::make_unique<PanelHost>();
    }
    void cleanup()
    {
        m_host.reset();
        m_fixture.reset();
    }

    // No enquirer: the name label keeps its caption, nothing else is shown.
    void panelWithoutEnquirers()
    {
        PanelHost &host = *m_host;
        // Old values are put in first, so the checks can tell a field that was cleared from one
        // that was never touched.
        host.lblEnquirerName()->setText(u"earlier"_s);
        host.chkIsDefaultEnquirer()->setChecked(true);
        host.lblEnquirerId()->setText(u"old"_s);
        auto enquirers = AllEnquirers(m_fixture->database);

        FillEnquirerCombo(*enquirers, host, host.FolderFrame());

        QVERIFY(host.cboEnquirer()->isHidden());
        QVERIFY(!host.lblEnquirerName()->isHidden());
        QCOMPARE(host.lblEnquirerName()->text(), u"earlier"_s);
        QVERIFY(host.chkIsDefaultEnquirer()->isHidden());
        QVERIFY(!host.chkIsDefaultEnquirer()->isEnabled());
        QVERIFY(!host.chkIsDefaultEnquirer()->isChecked());
        QCOMPARE(host.lblEnquirerId()->text(), QString());
        QCOMPARE(host.lblIntermediaryId()->text(), QString());
        QCOMPARE(host.cboReasonForEnquiry()->count(), 0);
        QVERIFY(host.FolderFrame()->isHidden());

        ScriptedMessagePresenter boxes;
        // Without enquirers there is nothing to complain about; not even the missing default is
        // reported.
        QCOMPARE(EnquirerSettingsProblems(*enquirers), QString());
        // The user collection is never loaded and has no data source, so the refusal has to come
        // before the users are looked at.
        AddUserWithForm(enquirers, *std::make_shared<Users>(), host);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text, u"You cannot add users until you have Enquirers."_s);
    }

    // With a single enquirer there is nothing to choose: its name goes into a label and both the
    // chooser and the default tick stay hidden. Its only reason is treated likewise and appears in
    // a label, as code and description, instead of in a list.
    void panelWithOneEnquirer()
    {
        m_fixture->StoredEnquirer(
            u"AB123"_s, u"Acme Parking"_s, {{u"P"_s, true}}, u"/imports/acme"_s, u"INT9"_s);
        PanelHost &host = *m_host;
        // Hidden beforehand, so that finding it visible later proves that the fill showed it.
        host.FolderFrame()->hide();
        auto enquirers = AllEnquirers(m_fixture->database);

        FillEnquirerCombo(*enquirers, host, host.FolderFrame());

        QVERIFY(host.cboEnquirer()->isHidden());
        QCOMPARE(host.lblEnquirerName()->text(), u"Acme Parking"_s);
        QVERIFY(host.chkIsDefaultEnquirer()->isHidden());
        QCOMPARE(host.lblEnquirerId()->text(), u"AB123"_s);
        QCOMPARE(host.lblIntermediaryId()->text(), u"INT9"_s);
        QVERIFY(host.cboReasonForEnquiry()->isHidden());
        QCOMPARE(host.lblDefaultReason()->text(), u"P, Reason P"_s);
        QCOMPARE(host.txtEnqFolder(0)->text(), u"/imports/acme"_s);
        // A list that has an enquirer again shows its folders.
        QVERIFY(!host.FolderFrame()->isHidden());
    }

    // Several enquirers: the chooser, the first one shown, its default reason
    // chosen; filling the panel changes no flag.
    void panelWithSeveralEnquirers()
    {
        // Stored out of order to show that the chooser sorts by name. Sorted by id, Castle Debt
        // (CD456) would come before Bravo Fleet (EF789); by name it comes last.
        m_fixture->StoredEnquirer(
            u"CD456"_s, u"Castle Debt"_s, {{u"A"_s}, {u"B"_s, true}, {u"C"_s}}, u"/in/castle"_s);
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"P"_s}, {u"Q"_s}});
        m_fixture->StoredEnquirer(u"EF789"_s, u"Bravo Fleet"_s);
        PanelHost &host = *m_host;
        auto enquirers = AllEnquirers(m_fixture->database);
        enquirers->Item(u"CD456"_s)->SetIsDefault(true);
        // Saved here so that the collection starts out unchanged. The check at the end could not
        // otherwise show that filling the panel leaves the flags alone.
        enquirers->Apply();

        FillEnquirerCombo(*enquirers, host, host.FolderFrame());

        QVERIFY(!host.cboEnquirer()->isHidden());
        QVERIFY(host.lblEnquirerName()->isHidden());
        QCOMPARE(Entries(host.cboEnquirer()),
                 (QStringList{u"Acme Parking"_s, u"Bravo Fleet"_s, u"Castle Debt"_s}));
        // The first name is shown, although Castle Debt is the default enquirer.
        QCOMPARE(host.cboEnquirer()->currentIndex(), 0);
        QVERIFY(!host.chkIsDefaultEnquirer()->isHidden());
        QVERIFY(host.chkIsDefaultEnquirer()->isEnabled());
        QVERIFY(!host.chkIsDefaultEnquirer()->isChecked());
        // Acme's reasons are both unflagged: the first enabled one is its
        // default, and it is chosen.
        QCOMPARE(Entries(host.cboReasonForEnquiry()),
                 (QStringList{u"P, Reason P"_s, u"Q, Reason Q"_s}));
        QCOMPARE(host.cboReasonForEnquiry()->currentIndex(), 0);

        // This position counts from one, while the chooser's index counts from zero: 3 is Castle
        // Debt, which the chooser holds at index 2.
        ShowEnquirerDetails(3, *enquirers, host, host.FolderFrame());
        QCOMPARE(host.lblEnquirerId()->text(), u"CD456"_s);
        QVERIFY(host.chkIsDefaultEnquirer()->isChecked());
        QCOMPARE(host.cboReasonForEnquiry()->currentText(), u"B, Reason B"_s);
        QCOMPARE(host.txtEnqFolder(0)->text(), u"/in/castle"_s);
        QVERIFY(!enquirers->IsDirty());
    }

    // Reasons that are all disabled: none is chosen, and the check says so.
    void enquirerWithoutEnabledReason()
    {
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"P"_s}, {u"Q"_s}});
        auto enquirers = AllEnquirers(m_fixture->database);
        const auto acme = enquirers->Item(1);
        // Changed in memory only and never saved; the panel and the check both work on the loaded
        // collection.
        for (const auto &reason : *acme->EnquiryReasons())
            reason->SetIsEnabled(false);
        // The default flag and two usable folders are supplied, so the missing reason is the only
        // problem left to report. The temporary folder is deleted with its object, which therefore
        // has to last until the check has run.
        acme->SetIsDefault(true);
        QTemporaryDir folder;
        acme->SetImportFolder(folder.path());
        acme->SetExportFolder(folder.path());

        ShowEnquirerDetails(1, *enquirers, *m_host, m_host->FolderFrame());
        // Disabled reasons are still listed, but none of them is selected.
        QCOMPARE(m_host->cboReasonForEnquiry()->count(), 2);
        QCOMPARE(m_host->cboReasonForEnquiry()->currentIndex(), -1);
        QCOMPARE(EnquirerSettingsProblems(*enquirers),
                 u"Enqurier Acme Parking does not have a default reason for enquiry"_s);
    }

    // Every missing item, one line each; a folder that can be made is made.
    void enquirerSettingsProblems()
    {
        QTemporaryDir root;
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"P"_s, true}});
        m_fixture->StoredEnquirer(u"CD456"_s, u"Castle Debt"_s, {{u"A"_s, true}});
        auto enquirers = AllEnquirers(m_fixture->database);
        const auto acme = enquirers->Item(u"AB123"_s);
        const auto castle = enquirers->Item(u"CD456"_s);
        // Two levels are missing below the root, so the check has to create both.
        const QString made = root.filePath(u"new/imports"_s);
        acme->SetImportFolder(made);
        acme->SetExportFolder(root.path());
        // An ordinary file is used as the parent, since no folder can be created below a file.
        // This makes the export folder fail without relying on permissions.
        QFile blocker(root.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        castle->SetExportFolder(blocker.fileName() + u"/below"_s);

        const QString problems = EnquirerSettingsProblems(*enquirers);
        const QStringList lines = problems.split(u"\r\n"_s);
        // The missing default comes first, then the problems of the enquirers. Acme adds no line,
        // because its import folder can be created and its export folder exists; Castle adds two,
        // one for the import folder that was never set and one for the blocked export folder.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), u"No default enquirer is set"_s);
        QCOMPARE(lines.at(1), u"Import folder for Castle Debt cannot be blank"_s);
        QVERIFY2(lines.at(2).startsWith(u"Export folder for Castle Debt cannot be written to: "_s),
                 qPrintable(lines.at(2)));
        // The check is not read-only: it has created the folder.
        QVERIFY(QDir(made).exists());

        ScriptedMessagePresenter boxes;
        // Runs the same check again and puts all the lines into one box, not one box for each
        // problem.
        QVERIFY(!CheckEnquirerSettings(*enquirers));
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text, problems);
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Exclamation);
    }

    // Two enabled enquirers both flagged: the last one is the default and
    // nothing is missing.
    void twoFlaggedEnquirersPass()
    {
        QTemporaryDir root;
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"P"_s, true}}, root.path());
        m_fixture->StoredEnquirer(u"CD456"_s, u"Castle Debt"_s, {{u"A"_s, true}}, root.path());
        auto enquirers = AllEnquirers(m_fixture->database);
        for (const auto &enquirer : *enquirers) {
            enquirer->SetIsDefault(true);
            enquirer->SetExportFolder(root.path());
        }
        // The repair leaves both flags in place; it does not reduce them to one.
        RepairEnquirerDefaults(*enquirers);
        QVERIFY(enquirers->Item(1)->IsDefault());
        QVERIFY(enquirers->Item(2)->IsDefault());
        QCOMPARE(EnquirerSettingsProblems(*enquirers), QString());
    }

    // An administrator covers the enquirers only when it holds each one's id.
    void adminCoverage_data()
    {
        // The second row has the right number of enquirers but the wrong one, ZZ999 in place of
        // CD456, so comparing counts would wrongly pass it. The last row shows that a disabled
        // administrator still counts.
        QTest::addColumn<QStringList>("adminEnquirers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("covered");
        QTest::newRow("all") << QStringList{u"AB123"_s, u"CD456"_s} << true << true;
        QTest::newRow("as-many-but-another")
            << QStringList{u"AB123"_s, u"ZZ999"_s} << true << false;
        QTest::newRow("one-short") << QStringList{u"AB123"_s} << true << false;
        QTest::newRow("disabled-counts") << QStringList{u"AB123"_s, u"CD456"_s} << false << true;
    }
    void adminCoverage()
    {
        QFETCH(QStringList, adminEnquirers);
        QFETCH(bool, enabled);
        QFETCH(bool, covered);
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s);
        m_fixture->StoredEnquirer(u"CD456"_s, u"Castle Debt"_s);
        m_fixture->StoredEnquirer(u"ZZ999"_s, u"Zulu"_s);
        m_fixture->StoredUser(u"BOSS"_s, u"Administrators"_s, adminEnquirers, enabled);
        // The clerk holds both enquirers but is no administrator. If group membership were
        // ignored, the clerk would make the failing rows pass.
        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s, u"CD456"_s});
        auto enquirers = std::make_shared<Enquirers>();
        enquirers->SetDataSource(m_fixture->database);
        // Only these two have to be covered. ZZ999 is stored so that it can be granted, but it is
        // left out here.
        enquirers->LoadByIds(u"AB123,CD456"_s);
        Users users;
        users.SetDataSource(m_fixture->database);
        users.Load();

        ScriptedMessagePresenter boxes;
        QCOMPARE(CheckAdminCoversAllEnquirers(users, *enquirers), covered);
        QCOMPARE(boxes.Boxes().size(), covered ? 0 : 1);
        if (!covered)
            QCOMPARE(boxes.Boxes().at(0).text,
                     u"You must have an Admin user that can access all the enquirers."_s);
    }

    // Lines carry their user's id: a name with a bracket is found, and a
    // disabled user is marked.
    void userListAndSelection()
    {
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s);
        m_fixture->StoredUser(u"ANN (X)"_s, u"Normal Users"_s, {u"AB123"_s});
        m_fixture->StoredUser(u"BOB"_s, u"Managers"_s, {u"AB123"_s}, false);
        Users users;
        users.SetDataSource(m_fixture->database);
        // No Load is called on the users here; filling the list is enough to bring them in from
        // the database.
        FillUserList(users, *m_host);
        // The order ignores case: by character code, ANN would come before Admin, because a
        // capital N sorts ahead of a small d.
        QCOMPARE(m_host->UserLines(),
                 (QStringList{u"Admin (Administrator)"_s,
                              u"ANN (X) (ANN (X) description)"_s,
                              u"AUTOEXECUTE (Unattended runs)"_s,
                              u"BOB (BOB description) - Disabled"_s}));

        // Nothing has been chosen yet, and the result is a null pointer that callers have to
        // expect.
        QCOMPARE(GetSelectedUser(users, *m_host), nullptr);
        // The user name itself contains a bracket. Cutting the line at the first bracket would
        // give ANN, which is no user; the id carried by the line finds ANN (X).
        m_host->ChooseUser(u"ANN"_s);
        const auto chosen = GetSelectedUser(users, *m_host);
        QVERIFY(chosen);
        QCOMPARE(chosen->UserName(), u"ANN (X)"_s);
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("refusal");
        // Each row meets a different refusal: the account in use, the unattended account, and an
        // administrator who is still enabled.
        QTest::newRow("own-account") << AdminName << u"You cannot delete your own user account."_s;
        QTest::newRow("system-administrator")
            << u"AUTOEXECUTE"_s << u"You cannot delete the System Administrator"_s;
        QTest::newRow("enabled-admin")
            << u"BOSS"_s << u"You must disable an Admin user before the user can be deleted."_s;
    }
    void deleteRefusals()
    {
        QFETCH(QString, line);
        QFETCH(QString, refusal);
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s);
        m_fixture->StoredUser(u"BOSS"_s, u"Administrators"_s, {u"AB123"_s});
        Users users;
        users.SetDataSource(m_fixture->database);
        FillUserList(users, *m_host);
        m_host->ChooseUser(line);

        ScriptedMessagePresenter boxes;
        // No answer is scripted, because a refusal comes in place of the question and not after
        // it.
        DeleteUserChecked(users, *m_host);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text, refusal);
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Information);
        // The first word of the line is the user name, so the user is looked up again in the
        // database to show that nothing was deleted.
        QVERIFY(m_fixture->Reloaded(line.section(u' ', 0, 0)));
    }

    // The question first; only Yes deletes the user with its links.
    void deleteAsked()
    {
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s);
        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        Users users;
        users.SetDataSource(m_fixture->database);
        FillUserList(users, *m_host);

        ScriptedMessagePresenter boxes;
        m_host->ChooseUser(u"CLERK"_s);
        boxes.ScriptAnswer(MsgBoxAnswer::No);
        DeleteUserChecked(users, *m_host);
        QCOMPARE(boxes.Boxes().at(0).text, u"Delete user 'CLERK' ?"_s);
        // The second button is the default, so a quick Enter does not confirm the deletion.
        QCOMPARE(boxes.Boxes().at(0).defaultButton, 2);
        QVERIFY(m_fixture->Reloaded(u"CLERK"_s));

        // The user is chosen again, so the second attempt does not depend on the selection
        // surviving the first.
        m_host->ChooseUser(u"CLERK"_s);
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        DeleteUserChecked(users, *m_host);
        QVERIFY(!m_fixture->Reloaded(u"CLERK"_s));
        QCOMPARE(m_fixture->EnquirersOf(u"CLERK"_s), QStringList());
        QVERIFY(!m_host->UserLines().join(u'|').contains(u"CLERK"_s));
        // Counts group links whose user no longer exists. The left join gives such links a null
        // user, so any count above zero means that the deletion left links behind.
        QCOMPARE(QueryValue(*m_fixture->database,
                            "SELECT COUNT(*) FROM USER_GROUP_LINK l LEFT JOIN USERS u ON "
                            "u.UserId=l.UserId WHERE u.UserId IS NULL")
                     .toInt(),
                 0);
    }

    // Caps Lock is read from the letters typed: their case against Shift.
    void capsLockFromTypedKeys()
    {
        QWidget window;
        // The window owns the widgets through their parent, so they are destroyed with it when the
        // test ends.
        auto *box = new QLineEdit(&window);
        auto *notice = new QLabel(u"CAPS Lock is ON"_s, &window);
        auto *picture = new QLabel(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(notice);
        layout->addWidget(picture);
        notice->hide();
        picture->hide();
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Watching has to begin before the first key, because the state is worked out from the
        // keys seen.
        WatchCapsLock();

        // A capital without Shift means that the lock is on.
        TypeKey(box, Qt::Key_A, u"A"_s);
        QVERIFY(IsCapsLockOn());
        ShowCapsLockNotice(notice, picture);
        QVERIFY(!notice->isHidden());
        QVERIFY(!picture->isHidden());

        // A small letter with Shift held also means on, since Shift reverses the lock; the small
        // letter without Shift below means off.
        TypeKey(box, Qt::Key_A, u"a"_s, Qt::ShiftModifier);
        QVERIFY(IsCapsLockOn());
        TypeKey(box, Qt::Key_B, u"b"_s);
        QVERIFY(!IsCapsLockOn());
        ShowCapsLockNotice(notice, picture);
        QVERIFY(notice->isHidden());

        // The key itself turns the known state over; held down, it reads off.
        SendKey(box, QEvent::KeyPress, Qt::Key_CapsLock, QString(), Qt::NoModifier);
        QVERIFY(!IsCapsLockOn());
        SendKey(box, QEvent::KeyRelease, Qt::Key_CapsLock, QString(), Qt::NoModifier);
        // The state was off before the press, so the release leaves it on.
        QVERIFY(IsCapsLockOn());
        // A digit has no case and says nothing about the lock, so the last known state stays.
        TypeKey(box, Qt::Key_1, u"1"_s);
        QVERIFY(IsCapsLockOn());
        // A full press and release turns the state over again, from on to off.
        TypeKey(box, Qt::Key_CapsLock, QString());
        QVERIFY(!IsCapsLockOn());
    }

private:
    std::unique_ptr<AdminFixture> m_fixture;
    std::unique_ptr<PanelHost> m_host;
};

QUARN_TEST_MAIN(tst_OxaUtils)
#include "tst_OxaUtils.moc"
