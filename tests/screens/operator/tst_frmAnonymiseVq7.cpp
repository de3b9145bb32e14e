/*
 * Drives the dialog that anonymises a response with keys and clicks, as a user would, and checks
 * both the dialog and the response it was given. PersonResponse makes the record, and OpenDialog
 * shows the dialog and owns it until the test ends. The dialog works on the caller's own object,
 * so HasChanged on the dialog and IsDirty on the response must agree after each way of leaving it.
 */
#include "ScreenFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "records/VQ7.h"
#include "screens/operator/frmAnonymiseVq7.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<VQ7> PersonResponse()
{
    auto response = std::make_shared<VQ7>();
    response->SetVRM(u"AB12CDE"_s);
    response->SetKeeperName1(u"SMITH"_s);
    response->SetKeeperName2(u"JOHN"_s);
    response->SetKeeperAddress1(u"1 HIGH STREET"_s);
    response->SetKeeperPostCode(u"LS1 1AA"_s);
    response->SetComment(u"Letter sent"_s);
    // Comes after the setters, since the tests count on a response that is not dirty when the
    // dialog opens; otherwise IsDirty could not show a change made by the dialog.
    response->EndSetDefaultsEdit();
    return response;
}

struct OpenDialog
{
    // The pointer becomes null when the dialog is deleted elsewhere, so tests can ask whether it
    // still exists, and the delete in the destructor then does nothing.
    QPointer<frmAnonymiseVq7> dialog = new frmAnonymiseVq7;

    explicit OpenDialog(const std::shared_ptr<VQ7> &response)
    {
        // Asks Qt to delete the dialog once it closes, so a dialog that closes instead of hiding
        // shows up as a null pointer.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->InitialiseForm(response);
        dialog->show();
    }
    ~OpenDialog() { delete dialog; }
    // A copy would delete the same dialog a second time.
    OpenDialog(const OpenDialog &) = delete;
    OpenDialog &operator=(const OpenDialog &) = delete;

    QLineEdit *Reason() const { return dialog->findChild<QLineEdit *>(u"txtReason"_s); }
    void Click(const QString &name) const
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(name), Qt::LeftButton);
    }
};

} // namespace

class tst_frmAnonymiseVq7 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Made anew for each test. The user logged on here is the one named in the comment that
        // anonymising adds.
        m_fixture = std::make_unique<ScreenFixture>();
        m_fixture->LogOn({}, u"CLERK1"_s);
    }
    void cleanup() { m_fixture.reset(); }

    void texts()
    {
        OpenDialog open(PersonResponse());
        QCOMPARE(open.dialog->windowTitle(), u"ANONYMISE RESPONSE"_s);
        QCOMPARE(open.dialog->findChild<QLabel *>(u"lblInst1"_s)->text(),
                 u"The personal information on this repsonse will be over written and you will "
                 "not be able to recover it."_s);
        QCOMPARE(open.Reason()->maxLength(), 100);
        QVERIFY(open.dialog->findChild<QPushButton *>(u"cmdOk"_s)->isDefault());
    }

    // A reason of blanks only: the information box, nothing changed.
    void reasonIsRequired()
    {
        ScriptedMessagePresenter boxes;
        const auto response = PersonResponse();
        OpenDialog open(response);
        QTest::keyClicks(open.Reason(), u"   "_s);
        open.Click(u"cmdOk"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text,
                 u"You must give a reason for making this response anonymous"_s);
        QVERIFY(open.dialog->isVisible());
        QVERIFY(!open.dialog->HasChanged());
        QVERIFY(!response->IsDirty());
    }

    // The response in memory is anonymised, by the logged-on user today
    // (20 May 2016); the dialog only hides, so the caller still reads it.
    void anonymiseChangesTheResponse()
    {
        const auto response = PersonResponse();
        OpenDialog open(response);
        // The blanks round the reason must be gone in the comment checked below, and Return in the
        // text box has to work like the OK button.
        QTest::keyClicks(open.Reason(), u" No longer needed "_s);
        QTest::keyClick(open.Reason(), Qt::Key_Return);
        // A deferred deletion would otherwise still wait in the queue, and the next check would
        // pass for a dialog about to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(open.dialog);
        QVERIFY(open.dialog->isHidden());
        QVERIFY(open.dialog->HasChanged());
        QVERIFY(response->IsDirty());
        // The name is overwritten with a dated mark, the postcode is emptied, and the old comment
        // is kept with a new line after it.
        QCOMPARE(response->KeeperName1(), u"{Anonymised 20-May-16}"_s);
        QCOMPARE(response->KeeperPostCode(), QString());
        QCOMPARE(response->Comment(),
                 u"Letter sent\r\nMade anonymous by CLERK1 on 20-May-16, Reason: No longer "
                 "needed"_s);
    }

    void cancelLeavesTheResponse_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("close-box") << 2;
    }
    void cancelLeavesTheResponse()
    {
        QFETCH(int, how);
        const auto response = PersonResponse();
        OpenDialog open(response);
        // A reason is typed first, so that leaving the dialog has something to discard.
        QTest::keyClicks(open.Reason(), u"Reason"_s);
        if (how == 0)
            open.Click(u"cmdCancel"_s);
        else if (how == 1)
            QTest::keyClick(open.dialog, Qt::Key_Escape);
        else
            open.dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(open.dialog);
        QVERIFY(open.dialog->isHidden());
        QVERIFY(!open.dialog->HasChanged());
        QVERIFY(!response->IsDirty());
    }

private:
    std::unique_ptr<ScreenFixture> m_fixture;
};

QUARN_TEST_MAIN(tst_frmAnonymiseVq7)
#include "tst_frmAnonymiseVq7.moc"
