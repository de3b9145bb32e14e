/*
 * Checks the dialog that adds, changes or removes a blacklisted vehicle mark. Entry() prepares an
 * entry, OpenDialog shows the dialog on it without blocking, and the tests type and click, then
 * look at both the widgets and the entry. The dialog works directly on the entry it is given: keys
 * change it at once, Cancel has to undo them, and BeenApplied() and IsDeleted() carry the outcome
 * back. The last test goes through EditBlacklistEntry, which runs the dialog modally.
 */
#include "FreshDatabase.h"
#include "ModalDriver.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "records/BlackListedVRM.h"
#include "screens/operator/frmEditBlackListVrm.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// An entry as the dialog is given it: a new one with its defaults accepted,
// or one stored and read back.
std::shared_ptr<BlackListedVRM> Entry(const QString &vrm, const QString &reason, bool stored)
{
    // A database of its own for each stored entry.
    static std::vector<std::unique_ptr<FreshDatabase>> databases;
    // The static list keeps the database until the program ends, as the entry returned from here
    // may go on using its connection.
    databases.push_back(std::make_unique<FreshDatabase>());
    const std::shared_ptr<CDataBase> database = databases.back()->Connect();
    auto entry = std::make_shared<BlackListedVRM>();
    entry->SetDataSource(database);
    entry->SetVRM(vrm);
    entry->SetReason(reason);
    entry->SetBlacklistedBy(u"ADMIN"_s);
    entry->SetBlacklistedOn(QDateTime(QDate(2016, 5, 20), QTime(9, 30)));
    if (stored) {
        // Saving and loading again gives the state of an entry that came from the database, with
        // no pending changes and its mark as the key.
        entry->Apply();
        entry->Load(vrm);
    } else {
        // Accepts the values set above as the starting values, so the new entry does not count as
        // changed. binding() relies on this when it checks IsDirty().
        entry->EndSetDefaultsEdit();
    }
    return entry;
}

// The dialog as its callers make it: on the heap, gone once it unloads.
struct OpenDialog
{
    QPointer<frmEditBlackListVrm> dialog = new frmEditBlackListVrm;

    OpenDialog(const std::shared_ptr<BlackListedVRM> &entry, bool disableVrm, bool allowDelete)
    {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->SetBlacklistedVRM(*entry, disableVrm, allowDelete);
        // Shown without a modal loop, so the test carries on while the dialog is open. It must be
        // visible for checks such as that of the Delete button, since a child of a hidden window
        // is never visible.
        dialog->show();
    }
    ~OpenDialog() { delete dialog; }
    // A copy would share the dialog, and the destructor of either would delete it for both.
    OpenDialog(const OpenDialog &) = delete;
    OpenDialog &operator=(const OpenDialog &) = delete;

    QLineEdit *Box(const QString &name) const { return dialog->findChild<QLineEdit *>(name); }
    QPushButton *Button(const QString &name) const
    {
        return dialog->findChild<QPushButton *>(name);
    }
    void Click(const QString &name) const { QTest::mouseClick(Button(name), Qt::LeftButton); }
};

} // namespace

class tst_frmEditBlackListVrm : public QObject
{
    Q_OBJECT

private slots:
    void binding_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("disableVrm");
        QTest::addColumn<bool>("allowDelete");
        QTest::addColumn<bool>("vrmEditable");
        QTest::newRow("new-entry-editable") << false << false << false << true;
        QTest::newRow("new-entry-disabled") << false << true << false << false;
        // disableVrm is false here and the mark is still read-only: once an entry is stored its
        // mark can't be changed.
        QTest::newRow("stored-entry-always-read-only") << true << false << false << false;
        QTest::newRow("stored-entry-with-delete") << true << true << true << false;
    }
    void binding()
    {
        QFETCH(bool, stored);
        QFETCH(bool, disableVrm);
        QFETCH(bool, allowDelete);
        QFETCH(bool, vrmEditable);
        const auto entry = Entry(u"AB12CDE"_s, u"Stolen plates"_s, stored);
        OpenDialog open(entry, disableVrm, allowDelete);

        QCOMPARE(open.dialog->windowTitle(), u"BLACKLISTED VRM"_s);
        QCOMPARE(open.Box(u"txtVRM"_s)->text(), u"AB12CDE"_s);
        QCOMPARE(open.Box(u"txtReason"_s)->text(), u"Stolen plates"_s);
        QCOMPARE(open.Box(u"txtAddedBy"_s)->text(), u"ADMIN"_s);
        // Only the day is shown; the time of 09:30 that Entry() sets is left out.
        QCOMPARE(open.Box(u"txtAddedOn"_s)->text(), u"20 May 16"_s);
        QCOMPARE(open.Box(u"txtVRM"_s)->isReadOnly(), !vrmEditable);
        QVERIFY(open.Box(u"txtAddedBy"_s)->isReadOnly());
        QVERIFY(open.Box(u"txtAddedOn"_s)->isReadOnly());
        QCOMPARE(open.Button(u"cmdDelete"_s)->isVisible(), allowDelete);
        QVERIFY(open.Button(u"cmdOk"_s)->isDefault());
        // Filling the boxes must not count as an edit.
        QVERIFY(!entry->IsDirty());
    }

    void entryWithoutDateShowsNone()
    {
        // Made without Entry(), so no date is ever set and the box has to stay empty.
        auto entry = std::make_shared<BlackListedVRM>();
        entry->SetVRM(u"AB12CDE"_s);
        OpenDialog open(entry, false, false);
        QCOMPARE(open.Box(u"txtAddedOn"_s)->text(), QString());
    }

    // Letters and digits only, in capitals; each key goes into the entry.
    void typedMark()
    {
        auto entry = std::make_shared<BlackListedVRM>();
        OpenDialog open(entry, false, false);
        // The hyphen and the blank are dropped and the letters raised, so "ab-1 c" leaves AB1C.
        QTest::keyClicks(open.Box(u"txtVRM"_s), u"ab-1 c"_s);
        QCOMPARE(open.Box(u"txtVRM"_s)->text(), u"AB1C"_s);
        QCOMPARE(entry->VRM(), u"AB1C"_s);
    }

    // Both problems in one warning, the mark's first; the dialog stays. A
    // reason of blanks and control characters is empty; one with blanks
    // round it is kept trimmed.
    void saveChecksMarkAndReason()
    {
        ScriptedMessagePresenter boxes;
        // A lone A is not accepted as a registration, and the reason holds only blanks and control
        // characters, so both checks fail at once.
        auto entry = Entry(u"A"_s, u" \x01 \x02 "_s, false);
        OpenDialog open(entry, false, false);
        open.Click(u"cmdOk"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text,
                 u"Cannot save because:\rPlease enter a vehicle registration\r\n"
                 "The reason cannot be blank"_s);
        QVERIFY(open.dialog && open.dialog->isVisible());
        QVERIFY(!entry->BeenApplied());

        // Typed after the A already in the box, which makes AB12CDE.
        QTest::keyClicks(open.Box(u"txtVRM"_s), u"B12CDE"_s);
        open.Box(u"txtReason"_s)->clear();
        QTest::keyClicks(open.Box(u"txtReason"_s), u"  Cloned  "_s);
        open.Click(u"cmdOk"_s);
        // Still the one box from the first attempt, so the second save raised no warning.
        QCOMPARE(boxes.Boxes().size(), 1);
        // Deletion on close can come later than the close itself, so a hidden dialog counts as
        // closed too.
        QVERIFY(!open.dialog || open.dialog->isHidden());
        QVERIFY(entry->BeenApplied());
        QVERIFY(!entry->IsDeleted());
        QCOMPARE(entry->VRM(), u"AB12CDE"_s);
        QCOMPARE(entry->Reason(), u"Cloned"_s);
    }

    void cancelRestoresTheEntry_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("cancel") << false;
        QTest::newRow("close-box") << true;
    }
    void cancelRestoresTheEntry()
    {
        QFETCH(bool, closeBox);
        auto entry = Entry(u"AB12CDE"_s, u"Stolen plates"_s, true);
        OpenDialog open(entry, true, true);
        QTest::keyClicks(open.Box(u"txtReason"_s), u" and more"_s);
        // Shows that the typed text has reached the entry before Cancel, so the old reason below
        // can only come from undoing it.
        QCOMPARE(entry->Reason(), u"Stolen plates and more"_s);
        if (closeBox)
            open.dialog->close();
        else
            open.Click(u"cmdCancel"_s);
        QCOMPARE(entry->Reason(), u"Stolen plates"_s);
        // Entry() applied this entry once to store it; the flag must tell of this edit alone.
        QVERIFY(!entry->BeenApplied());
        QVERIFY(!entry->IsDirty());
    }

    // Delete and Esc (while Delete is offered) ask first; No keeps the
    // dialog open, Yes returns the entry marked deleted and applied.
    void deleteAsks_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<MsgBoxAnswer>("answer");
        QTest::newRow("delete-no") << false << MsgBoxAnswer::No;
        QTest::newRow("delete-yes") << false << MsgBoxAnswer::Yes;
        QTest::newRow("escape-no") << true << MsgBoxAnswer::No;
        QTest::newRow("escape-yes") << true << MsgBoxAnswer::Yes;
    }
    void deleteAsks()
    {
        QFETCH(bool, escape);
        QFETCH(MsgBoxAnswer, answer);
        ScriptedMessagePresenter boxes;
        // Scripted before the key or click, because the question is answered while that event is
        // being handled.
        boxes.ScriptAnswer(answer);
        auto entry = Entry(u"AB12CDE"_s, u"Stolen plates"_s, true);
        OpenDialog open(entry, true, true);
        if (escape)
            QTest::keyClick(open.dialog, Qt::Key_Escape);
        else
            open.Click(u"cmdDelete"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text, u"Remove this vehicle from the blacklist?"_s);
        QCOMPARE(boxes.Boxes().at(0).defaultButton, 2);
        const bool yes = answer == MsgBoxAnswer::Yes;
        // Yes sets both flags, so the caller can tell a removal from a plain save, which sets only
        // BeenApplied().
        QCOMPARE(entry->IsDeleted(), yes);
        QCOMPARE(entry->BeenApplied(), yes);
        QCOMPARE(open.dialog && open.dialog->isVisible(), !yes);
    }

    void escapeWithoutDeleteDoesNothing()
    {
        ScriptedMessagePresenter boxes;
        auto entry = Entry(u"AB12CDE"_s, u"Stolen plates"_s, false);
        // Delete is not offered, so Esc has nothing to ask about, and it must not close the dialog
        // either.
        OpenDialog open(entry, true, false);
        QTest::keyClick(open.dialog, Qt::Key_Escape);
        QVERIFY(boxes.Boxes().isEmpty());
        QVERIFY(open.dialog && open.dialog->isVisible());
        QVERIFY(!entry->BeenApplied());
    }

    // The callers' way in: modal over the owner, the answer in BeenApplied.
    void editReturnsWhetherApplied()
    {
        auto entry = Entry(u"AB12CDE"_s, u"Stolen plates"_s, false);
        // Arranged before the call, which does not return until the dialog has been closed.
        WhenModalShown<frmEditBlackListVrm>([](frmEditBlackListVrm *shown) {
            QTest::mouseClick(shown->findChild<QPushButton *>(u"cmdOk"_s), Qt::LeftButton);
        });
        QVERIFY(EditBlacklistEntry(nullptr, *entry, true, false));
        WhenModalShown<frmEditBlackListVrm>([](frmEditBlackListVrm *shown) {
            QTest::mouseClick(shown->findChild<QPushButton *>(u"cmdCancel"_s), Qt::LeftButton);
        });
        // The entry was applied by the first call; after Cancel the answer must still be false, so
        // it reflects this run and not the one before.
        QVERIFY(!EditBlacklistEntry(nullptr, *entry, true, false));
    }
};

QUARN_TEST_MAIN(tst_frmEditBlackListVrm)
#include "tst_frmEditBlackListVrm.moc"
