#include "TestMain.h"
#include "foundation/FormRegistry.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// A form that notes when it is initialised and when it is hidden.
class NotingForm : public QWidget, public NamedForm
{
public:
    NotingForm(const QString &name, QStringList &notes, QWidget *owner)
        : QWidget(owner, Qt::Window)
        , m_notes(notes)
    {
        setObjectName(name);
    }
    void InitialiseForm() override { m_notes.append(objectName() + u" initialised"_s); }

protected:
    void hideEvent(QHideEvent *) override { m_notes.append(objectName() + u" hidden"_s); }

private:
    QStringList &m_notes;
};

void Flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class tst_FormRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_ended = 0;
        m_notes.clear();
        SetProgramEnd([this] { ++m_ended; });
    }
    void cleanup()
    {
        UnloadAllForms();
        Flush();
        SetProgramEnd({});
        RegisterForm(u"frmOne"_s, {});
        RegisterForm(u"frmTwo"_s, {});
    }

    void isFormLoaded()
    {
        QVERIFY(!IsFormLoaded(u"frmLogon"_s));
        {
            QWidget frmLogon; // loaded, never shown
            frmLogon.setObjectName(u"frmLogon"_s);
            QVERIFY(IsFormLoaded(u"frmLogon"_s));
            QVERIFY(!IsFormLoaded(u"frmlogon"_s));
            QVERIFY(!IsFormLoaded(u"frmLogon "_s));
        }
        QVERIFY(!IsFormLoaded(u"frmLogon"_s));
    }

    void registeredFormIsMadeAndInitialised()
    {
        RegisterForm(u"frmOne"_s, [this](QWidget *owner) {
            return new NotingForm(u"frmOne"_s, m_notes, owner);
        });
        QVERIFY(IsFormRegistered(u"frmOne"_s));
        QWidget owner;
        QWidget *form = LoadForm(u"frmOne"_s, &owner);
        QVERIFY(dynamic_cast<NotingForm *>(form));
        QCOMPARE(form->parentWidget(), &owner);
        QVERIFY(!form->isVisible());
        QCOMPARE(FindLoadedForm(u"frmOne"_s), form);
        InitialiseLoadedForm(form);
        QCOMPARE(m_notes, QStringList{u"frmOne initialised"_s});
    }

    // A form not built yet opens as a stand-in of the same name that says so.
    void unregisteredFormOpensAsStandIn()
    {
        QVERIFY(!IsFormRegistered(u"frmNotYet"_s));
        QPointer<QWidget> form = LoadForm(u"frmNotYet"_s);
        QCOMPARE(form->objectName(), u"frmNotYet"_s);
        InitialiseLoadedForm(form);
        QCOMPARE(form->findChild<QLabel *>(u"lblStandIn"_s)->text(),
                 u"The screen frmNotYet is not part of this version of Quarn yet."_s);
        form->show();
        form->findChild<QPushButton *>(u"cmdClose"_s)->click();
        Flush();
        QVERIFY(!form);
        QVERIFY(!IsFormLoaded(u"frmNotYet"_s));
    }

    // Opened modeless over a hidden owner (the menu), the stand-in shows the
    // owner again when it closes, as the screens it stands in for do.
    void standInShowsItsHiddenOwnerWhenClosed()
    {
        QWidget menu;
        menu.setObjectName(u"frmMenu"_s);
        QWidget *form = LoadForm(u"frmNotYet"_s, &menu);
        form->show();
        QVERIFY(menu.isHidden());
        form->close();
        QVERIFY(menu.isVisible());
    }

    // An unloaded form counts as gone at once, before the event loop deletes it.
    void unloadedFormIsGoneAtOnce()
    {
        QPointer<QWidget> form = LoadForm(u"frmNotYet"_s);
        form->show();
        UnloadForm(form);
        QVERIFY(form);
        QVERIFY(!form->isVisible());
        QVERIFY(!IsFormLoaded(u"frmNotYet"_s));
        QVERIFY(!IsAnyFormLoaded());
        Flush();
        QVERIFY(!form);
    }

    void unloadAllFormsGoesFromTheLatest()
    {
        for (const QString &name : {u"frmOne"_s, u"frmTwo"_s}) {
            RegisterForm(name, [this, name](QWidget *owner) {
                return new NotingForm(name, m_notes, owner);
            });
        }
        LoadForm(u"frmOne"_s)->show();
        LoadForm(u"frmTwo"_s)->show();
        m_notes.clear();
        UnloadAllForms();
        QCOMPARE(m_notes, (QStringList{u"frmTwo hidden"_s, u"frmOne hidden"_s}));
        QVERIFY(!IsAnyFormLoaded());
    }

    // The program ends when the last form goes, not while another one takes
    // its place.
    void programEndsWhenNoFormIsLeft()
    {
        QWidget *first = LoadForm(u"frmNotYet"_s);
        first->show();
        LoadForm(u"frmOther"_s)->show();
        UnloadForm(first);
        Flush();
        QCOMPARE(m_ended, 0);

        QWidget *other = FindLoadedForm(u"frmOther"_s);
        QVERIFY(other);
        other->close(); // the close control: deleted by the event loop
        Flush();
        QCOMPARE(m_ended, 1);
    }

    // A window that is not a form (a message box, a tool window) keeps
    // nothing running.
    void onlyFormsCount()
    {
        QWidget box;
        box.setObjectName(u"qt_msgbox"_s);
        box.show();
        QVERIFY(!IsAnyFormLoaded());
        QWidget form;
        form.setObjectName(u"frmAny"_s);
        QVERIFY(IsAnyFormLoaded());
    }

private:
    int m_ended = 0;
    QStringList m_notes;
};

QUARN_TEST_MAIN(tst_FormRegistry)
#include "tst_FormRegistry.moc"
