#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace Quarn {

// The help context ids: the number of each screen's topic in the help file.
// This is the one list of them; the help file has a topic for every id here
// (a test checks the built file against it).
namespace HelpContext {
inline constexpr qint32 MainMenu = 1000;            // frmMenu
inline constexpr qint32 VehicleEnquiries = 2000;    // frmVQ3
inline constexpr qint32 VehicleResponses = 3000;    // frmVQ7
inline constexpr qint32 DebitStatements = 4000;     // frmDEB
inline constexpr qint32 ImmediateConnection = 5010; // frmTransmissionControl
inline constexpr qint32 ScheduledConnection = 5020; // frmTransmissionControl
inline constexpr qint32 TransmissionLog = 6000;     // frmTransmissionStatus, frmTransmissionHistory
inline constexpr qint32 AdminDataMaintenance = 7010;  // frmParameters, tab 0
inline constexpr qint32 AdminQuarnService = 7020;     // tab 1
inline constexpr qint32 AdminEnquirers = 7030;        // tab 2
inline constexpr qint32 AdminVehicleBlacklist = 7040; // tab 3
inline constexpr qint32 AdminUsers = 7050;            // tab 4
inline constexpr qint32 AdminQuarnClient = 7060;      // tab 5
inline constexpr qint32 SetupIntroduction = 8010;     // frmSetup, step 0
inline constexpr qint32 SetupConnect = 8020;          // step 1
inline constexpr qint32 SetupEnquirers = 8030;        // step 2
inline constexpr qint32 SetupUsers = 8040;            // step 3
inline constexpr qint32 SetupFinish = 8050;           // step 4
inline constexpr qint32 AutoExecution = 9100;         // frmAutoExecute
inline constexpr qint32 EditUser = 10000;             // frmEditUser
inline constexpr qint32 PrintOptions = 11000;         // frmChoosePrintType
} // namespace HelpContext

// Every id above, in ascending order.
const QList<qint32> &HelpContextIds();

// The keyword id through which the help file leads from a context id to its
// topic: the id's decimal digits.
QString HelpKeywordId(qint32 helpContextId);

// Shows the topic of a context id through the program-wide help front end,
// for the form it was asked from (none: the program as a whole). Nothing
// happens without a help file; a failure is shown as the warning
// "There was an error reading the help:" and goes no further.
void ShowHelpTopic(qint32 helpContextId, QWidget *callingForm = nullptr);

// How a screen gets its help, called once its controls exist (in its load or
// InitialiseForm, as the screen's own description says):
//
//     SetFormHelpContext(this, HelpContext::VehicleEnquiries);
//
// With a help file, the form and its button named "cmdHelp" (if it has one)
// take the id. Without one, the button's id becomes 0 and the button is
// disabled; the form's own id is left alone. The first call for a form also
// wires its help: a click on cmdHelp shows the topic of the button's id, and
// F1 anywhere in the form's window does what the button does, also while the
// button is disabled; a form without cmdHelp (the user editor) shows the
// topic of its own id on F1. So a form connects neither cmdHelp nor F1 itself.
// Any failure is shown as the warning above and never stops the form opening.
void SetFormHelpContext(QWidget *form, qint32 helpContextId);

// The help context id of a form or a button (0 when none was given). A
// screen whose topic changes while it is open (a tab, an option) sets its
// Help button's id directly:
//
//     SetHelpContextId(ui->cmdHelp, HelpContext::AdminUsers);
//
// with or without a help file; without one the button stays disabled.
void SetHelpContextId(QWidget *widget, qint32 helpContextId);
qint32 HelpContextId(const QWidget *widget);

} // namespace Quarn
