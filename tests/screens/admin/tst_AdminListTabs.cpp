/*
 * Works the vehicle blacklist and user tabs of the parameters screen through their buttons and
 * lists, then compares the lines shown and, for most changes, the stored rows. Before each test a
 * scripted blacklist editor is installed: it notes how it was called and answers from a queue. A
 * test therefore stores its rows, opens the screen, queues an answer, clicks, and reads the noted
 * calls. One test removes the scripted editor to try the program's own dialog, and the Users tab
 * is driven through its real editor.
 */
#include "ModalDriver.h"
#include "ParametersFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "records/BlackListedVRM.h"
#include "screens/admin/BlacklistEditor.h"
#include "screens/admin/frmEditUser.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// What the blacklist editor was given and how the administrator answers.
struct EditorAnswer
{
    // False stands for an administrator who cancels; the other two fields are then not used.
    bool ok = true;
    // Used only for a new entry, so answers to an edit leave it empty.
    QString vrm;
    QString reason;
};

// Values are copied when the editor is called, before the answer changes the entry, so they show
// what the screen handed over. The owner is only compared, never owned.
struct EditorCall
{
    QWidget *owner = nullptr;
    QString vrm;
    QString blacklistedBy;
    bool lockVrm = false;
    bool allowDelete = false;
    bool isNew = false;
};

// Writes straight to the table, past the screen and its checks. The tests call it before Open, so
// that the rows are there when the screen reads them.
void StoredBlacklisted(CDataBase &database, const QString &vrm, const QString &reason)
{
    database.Execute("INSERT INTO VRM_BLACKLIST (VRM, Reason, BlacklistedBy) VALUES ("
                     + Sql::Text(vrm) + ", " + Sql::Text(reason) + ", 'Admin')");
}

QStringList Texts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const auto &box : boxes.Boxes())
        texts.append(box.text);
    return texts;
}

} // namespace

class tst_AdminListTabs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new fixture for each test, so entries and users stored by one are not seen by the
        // next.
        m_fixture = std::make_unique<ParametersFixture>();
        // Both lists are members of the one test object and would otherwise carry over, for
        // instance from a test that failed with answers still queued.
        m_calls.clear();
        m_answers.clear();
        SetBlacklistEditor([this](QWidget *owner, BlackListedVRM &entry, bool lock, bool remove) {
            m_calls.append(
                {owner, entry.VRM(), entry.BlacklistedBy(), lock, remove, entry.IsNew()});
            // With no answer queued the editor cancels, so a click the test did not prepare for
            // changes nothing.
            const EditorAnswer answer =
                m_answers.isEmpty() ? EditorAnswer{false, {}, {}} : m_answers.takeFirst();
            if (!answer.ok) {
                entry.CancelEdit();
                return;
            }
            // An existing entry keeps its mark; only its reason is changed.
            if (entry.IsNew())
                entry.SetVRM(answer.vrm);
            entry.SetReason(answer.reason);
            entry.EndEdit();
        });
    }
    void cleanup()
    {
        // The installed editor holds a pointer to this object, so it is taken out first. The forms
        // go next, while the database they were opened on still exists, and the fixture last.
        SetBlacklistEditor({});
        UnloadAllForms();
        m_fixture.reset();
    }

    // Lines of a fixed layout, in mark order; the first one chosen.
    void blacklistShown()
    {
        CDataBase &database = *m_fixture->database;
        // Stored in the opposite order to the one expected, so the list has to sort and cannot
        // just follow the table.
        StoredBlacklisted(database, u"ZZ99ZZZ"_s, u"Stolen"_s);
        // Sixty characters go in; the line below shows fifty.
        StoredBlacklisted(database, u"A1"_s, QString(60, u'r'));
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::VehicleBlacklistTab);
        QListWidget *list = Find<QListWidget>(screen, u"lstBlackList"_s);
        QCOMPARE(Lines(list),
                 (QStringList{u"A1       "_s + QString(50, u'r'), u"ZZ99ZZZ   Stolen"_s}));
        QCOMPARE(list->currentRow(), 0);
    }

    // An empty list: Edit and Remove do nothing.
    void emptyBlacklist()
    {
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::VehicleBlacklistTab);
        ScriptedMessagePresenter boxes;
        Click(screen, u"cmdEditBL"_s);
        Click(screen, u"cmdRemoveBL"_s);
        QCOMPARE(Find<QListWidget>(screen, u"lstBlackList"_s)->count(), 0);
        // Neither the editor nor a message box appears: with no line chosen the buttons stop
        // before either.
        QVERIFY(m_calls.isEmpty());
        QVERIFY(boxes.Boxes().isEmpty());
    }

    // Add: a new entry by the logged-on user, saved at once; a mark already
    // listed is refused; a cancelled editor adds nothing.
    void addingVehicles()
    {
        StoredBlacklisted(*m_fixture->database, u"AB12CDE"_s, u"Police"_s);
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::VehicleBlacklistTab);
        QListWidget *list = Find<QListWidget>(screen, u"lstBlackList"_s);
        ScriptedMessagePresenter boxes;

        // One answer for one click; the editor takes it off the queue.
        m_answers = {{true, u"XY51ABC"_s, u"Fleet car"_s}};
        Click(screen, u"cmdAdd2BL"_s);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.at(0).owner, screen.data());
        QCOMPARE(m_calls.at(0).blacklistedBy, AdminName);
        QVERIFY(m_calls.at(0).isNew);
        // For a new entry the mark is open to typing and no delete is offered.
        QVERIFY(!m_calls.at(0).lockVrm);
        QVERIFY(!m_calls.at(0).allowDelete);
        QCOMPARE(Lines(list), (QStringList{u"AB12CDE   Police"_s, u"XY51ABC   Fleet car"_s}));
        // The three columns are joined so that one compare covers them all; in SQL a null in one
        // would make the whole value null.
        QCOMPARE(QueryColumn(*m_fixture->database,
                             "SELECT Reason || '|' || BlacklistedBy || '|' || BlacklistedOn FROM "
                             "VRM_BLACKLIST WHERE VRM='XY51ABC'"),
                 QStringList{u"Fleet car|Admin|2016-05-20 13:00:00"_s});

        // Typed in small letters on purpose: ab12cde must count as the AB12CDE already listed.
        m_answers = {{true, u"ab12cde"_s, u"Again"_s}};
        Click(screen, u"cmdAdd2BL"_s);
        QCOMPARE(Texts(boxes), QStringList{u"This VRM is already in the blacklist"_s});
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Information);
        QCOMPARE(list->count(), 2);

        // The queue is empty by now, so this click meets a cancelling editor.
        Click(screen, u"cmdAdd2BL"_s);
        QCOMPARE(list->count(), 2);
        // The table is counted as well as the list, so a refused or cancelled entry that was
        // stored unseen would be found.
        QCOMPARE(QueryValue(*m_fixture->database, "SELECT COUNT(*) FROM VRM_BLACKLIST").toInt(), 2);
    }

    // Edit: the chosen entry (also by a double-click) gets its new reason.
    void editingAVehicle()
    {
        StoredBlacklisted(*m_fixture->database, u"AB12CDE"_s, u"Police"_s);
        StoredBlacklisted(*m_fixture->database, u"CD34EFG"_s, u"Sold"_s);
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::VehicleBlacklistTab);
        QListWidget *list = Find<QListWidget>(screen, u"lstBlackList"_s);
        // The second line is chosen, so an edit that always took the first would fail.
        list->setCurrentRow(1);
        m_answers = {{true, QString(), u"Sold abroad"_s}};
        Click(screen, u"cmdEditBL"_s);
        QCOMPARE(m_calls.at(0).vrm, u"CD34EFG"_s);
        QVERIFY(!m_calls.at(0).isNew);
        QCOMPARE(Lines(list), (QStringList{u"AB12CDE   Police"_s, u"CD34EFG   Sold abroad"_s}));
        QCOMPARE(
            QueryValue(*m_fixture->database, "SELECT Reason FROM VRM_BLACKLIST WHERE VRM='CD34EFG'")
                .toString(),
            u"Sold abroad"_s);

        m_answers = {{true, QString(), u"Stolen"_s}};
        QListWidgetItem *first = list->item(0);
        // Emitting the signal by hand does not move the selection as a real double-click would, so
        // the line is chosen first.
        list->setCurrentItem(first);
        emit list->itemDoubleClicked(first);
        QCOMPARE(m_calls.at(1).vrm, u"AB12CDE"_s);
        // The line is fetched again, not read through the earlier pointer, which would dangle if
        // the screen had refilled its list.
        QCOMPARE(list->item(0)->text(), u"AB12CDE   Stolen"_s);
    }

    // A line is found by the mark kept with it, not by its text: a mark of
    // ten characters runs into its reason.
    void entryFoundByItsMark()
    {
        StoredBlacklisted(*m_fixture->database, u"ABCDEFGHIJ"_s, u"Plate"_s);
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::VehicleBlacklistTab);
        QListWidget *list = Find<QListWidget>(screen, u"lstBlackList"_s);
        QCOMPARE(Lines(list), QStringList{u"ABCDEFGHIJPlate"_s});
        m_answers = {{true, QString(), u"Cloned plate"_s}};
        Click(screen, u"cmdEditBL"_s);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.at(0).vrm, u"ABCDEFGHIJ"_s);
        QCOMPARE(Lines(list), QStringList{u"ABCDEFGHIJCloned plate"_s});

        ScriptedMessagePresenter boxes;
        // Scripted before the click, because the question is asked and answered while the click is
        // handled.
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen, u"cmdRemoveBL"_s);
        QCOMPARE(Texts(boxes), QStringList{u"Delete ABCDEFGHIJ from the blacklist?"_s});
        QCOMPARE(QueryValue(*m_fixture->database, "SELECT COUNT(*) FROM VRM_BLACKLIST").toInt(), 0);
    }

    // Remove: asked first; No keeps the entry, Yes deletes it.
    void removingAVehicle()
    {
        StoredBlacklisted(*m_fixture->database, u"AB12CDE"_s, u"Police"_s);
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::VehicleBlacklistTab);
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::No);
        Click(screen, u"cmdRemoveBL"_s);
        QCOMPARE(Texts(boxes), QStringList{u"Delete AB12CDE from the blacklist?"_s});
        // The second button is the default of this question.
        QCOMPARE(boxes.Boxes().at(0).defaultButton, 2);
        QCOMPARE(Find<QListWidget>(screen, u"lstBlackList"_s)->count(), 1);

        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen, u"cmdRemoveBL"_s);
        QCOMPARE(Find<QListWidget>(screen, u"lstBlackList"_s)->count(), 0);
        QCOMPARE(QueryValue(*m_fixture->database, "SELECT COUNT(*) FROM VRM_BLACKLIST").toInt(), 0);
    }

    // The program's own editor of an entry.
    void theEditorDialog()
    {
        // Takes out the editor installed by init, so that the call below opens the real dialog.
        SetBlacklistEditor({});
        QWidget owner;
        owner.show();
        BlackListedVRM entry;
        entry.EndSetDefaultsEdit();
        // Set up before the dialog is opened: the call that opens it returns only once it is
        // closed, so nothing after it could do the typing.
        WhenModalShown([](QWidget *dialog) {
            // False says this is not the dialog waited for; true, below, says it has been dealt
            // with.
            if (dialog->objectName() != u"frmEditBlackListVrm"_s)
                return false;
            // Typed with small letters and a blank; the entry must end up with AB12CDE.
            QTest::keyClicks(dialog->findChild<QLineEdit *>(u"txtVRM"_s), u"ab12 cde"_s);
            QTest::keyClicks(dialog->findChild<QLineEdit *>(u"txtReason"_s), u"Police"_s);
            QTest::keyClick(dialog, Qt::Key_Return);
            return true;
        });
        EditBlacklistedVRM(&owner, entry, false, false);
        QVERIFY(entry.BeenApplied());
        QCOMPARE(entry.VRM(), u"AB12CDE"_s);
        QCOMPARE(entry.Reason(), u"Police"_s);
    }

    // The Users tab lists every user; its buttons work through the editor.
    void usersTab()
    {
        m_fixture->StoredUser(u"CLERK"_s, u"Normal Users"_s, {u"AB123"_s});
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::UsersTab);
        QListWidget *list = Find<QListWidget>(screen, u"lstUsers"_s);
        QCOMPARE(Lines(list),
                 (QStringList{u"Admin (Administrator)"_s,
                              u"AUTOEXECUTE (Unattended runs)"_s,
                              u"CLERK (CLERK description)"_s}));

        // Row 2 is CLERK. It is chosen by hand because the signal emitted below does not select
        // it.
        list->setCurrentRow(2);
        QWidget *editorOwner = nullptr;
        WhenModalShown<frmEditUser>([&editorOwner](frmEditUser *editor) {
            // Noted while the editor is open and compared after it has closed, when the editor
            // itself may be gone.
            editorOwner = editor->parentWidget();
            Box(editor, u"txtDescription"_s)->setText(u"Counter"_s);
            Click(editor, u"cmdOk"_s);
        });
        emit list->itemDoubleClicked(list->item(2));
        QCOMPARE(editorOwner, screen.data());
        QCOMPARE(list->item(2)->text(), u"CLERK (Counter)"_s);

        // Chosen again because the edit may have refreshed the list; Remove has to act on CLERK
        // and not on one of the other two.
        list->setCurrentRow(2);
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen, u"cmdRemoveUser"_s);
        QCOMPARE(Lines(list).size(), 2);
        // The shorter list alone would not prove the deletion, so the user is looked up in the
        // database too.
        QVERIFY(!m_fixture->Reloaded(u"CLERK"_s));
    }

private:
    std::unique_ptr<ParametersFixture> m_fixture;
    QList<EditorCall> m_calls;
    // Taken from the front, one for each call of the editor.
    QList<EditorAnswer> m_answers;
};

// The screens are widgets, so this program needs the main with a full GUI application.
QUARN_TEST_MAIN(tst_AdminListTabs)
#include "tst_AdminListTabs.moc"
