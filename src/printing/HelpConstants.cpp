/*
 * Ties forms to topics of the help file. The topic number is kept as a dynamic property on the
 * form and on its cmdHelp button. Wiring marks the form with a second property, connects the
 * button's click and puts one key filter on the application. A click or F1 reads the number at
 * that moment and passes it to HHelper, so a number changed while the form is open counts from the
 * next request.
 */
#include "printing/HelpConstants.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "printing/HHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace Quarn {

namespace {

const char *const HelpContextProperty = "helpContextId";
// Set on a form whose help is wired: F1 in its window shows its help.
const char *const HelpFormProperty = "quarnHelpForm";

// Searches the whole tree below the form, not just its direct children, and gives nullptr when no
// button has that name.
QAbstractButton *HelpButtonOf(QWidget *form)
{
    return form->findChild<QAbstractButton *>(QStringLiteral("cmdHelp"));
}

// F1 on a form with help: what the Help button does, or the form's own topic
// when it has none.
void ShowFormHelp(QWidget *form)
{
    QAbstractButton *button = HelpButtonOf(form);
    // The button's id wins even when it is 0; the form's own id counts only when there is no
    // button.
    ShowHelpTopic(HelpContextId(button ? static_cast<QWidget *>(button) : form), form);
}

// The forms' key preview for F1: one filter on the application sees every
// key press first and hands F1 to the help of the window it was pressed in.
class HelpKeyFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application also sees key presses sent to objects that are not widgets,
        // such as a QWindow. They must be passed over here because the cast below relies on a
        // widget.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
            return false;
        // Climbs from the widget that got the key to its window and no further, so F1 in a dialog
        // without wired help does not open the help of the form behind it.
        for (auto *widget = static_cast<QWidget *>(watched); widget;
             widget = widget->parentWidget()) {
            if (widget->property(HelpFormProperty).toBool()) {
                ShowFormHelp(widget);
                return true;
            }
            if (widget->isWindow())
                break;
        }
        return false;
    }
};

void InstallHelpKeyFilter()
{
    static HelpKeyFilter *filter = nullptr;
    // Leaving before the pointer is set lets a later call install the filter once an application
    // exists.
    if (filter || !QCoreApplication::instance())
        return;
    filter = new HelpKeyFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

void WireFormHelp(QWidget *form, QAbstractButton *button)
{
    // A second SetFormHelpContext on the same form must not connect the click again, or one click
    // would show the help twice.
    if (form->property(HelpFormProperty).toBool())
        return;
    form->setProperty(HelpFormProperty, true);
    InstallHelpKeyFilter();
    if (button) {
        QObject::connect(button, &QAbstractButton::clicked, button, [button] {
            ShowHelpTopic(HelpContextId(button), button);
        });
    }
}

} // namespace

const QList<qint32> &HelpContextIds()
{
    using namespace HelpContext;
    // Nothing ties this list to the constants at compile time: a new id has to be added here too,
    // in its numeric place.
    static const QList<qint32> ids{MainMenu,
                                   VehicleEnquiries,
                                   VehicleResponses,
                                   DebitStatements,
                                   ImmediateConnection,
                                   ScheduledConnection,
                                   TransmissionLog,
                                   AdminDataMaintenance,
                                   AdminQuarnService,
                                   AdminEnquirers,
                                   AdminVehicleBlacklist,
                                   AdminUsers,
                                   AdminQuarnClient,
                                   SetupIntroduction,
                                   SetupConnect,
                                   SetupEnquirers,
                                   SetupUsers,
                                   SetupFinish,
                                   AutoExecution,
                                   EditUser,
                                   PrintOptions};
    return ids;
}

QString HelpKeywordId(qint32 helpContextId)
{
    return QString::number(helpContextId);
}

void ShowHelpTopic(qint32 helpContextId, QWidget *callingForm)
{
    try {
        HHelper::Instance().DisplayTopic(helpContextId, callingForm);
    } catch (...) {
        TellUserWarning(QStringLiteral("There was an error reading the help:"),
                        CurrentAppError().Description());
    }
}

void SetFormHelpContext(QWidget *form, qint32 helpContextId)
{
    try {
        QAbstractButton *button = HelpButtonOf(form);
        // Wired before the help file is looked at, so F1 works the same whether there is one or
        // not.
        WireFormHelp(form, button);
        if (HHelper::Instance().HasHelp()) {
            SetHelpContextId(form, helpContextId);
            if (button)
                SetHelpContextId(button, helpContextId);
        } else if (button) {
            SetHelpContextId(button, 0);
            button->setEnabled(false);
        }
    } catch (...) {
        TellUserWarning(QStringLiteral("There was an error reading the help:"),
                        CurrentAppError().Description());
    }
}

void SetHelpContextId(QWidget *widget, qint32 helpContextId)
{
    widget->setProperty(HelpContextProperty, helpContextId);
}

qint32 HelpContextId(const QWidget *widget)
{
    // A property that was never set reads as an invalid QVariant, which toInt turns into 0.
    return widget->property(HelpContextProperty).toInt();
}

} // namespace Quarn
