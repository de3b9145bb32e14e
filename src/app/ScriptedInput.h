#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAbstractButton;

class QTimer;

namespace Quarn {

// Keyboard and mouse for a run that a program drives from outside (the tests
// of the executable, screenshots of the screens): the file that the
// environment variable QUARN_INPUT_SCRIPT names holds one step a line,
//
//     frmLogon.txtPassword=QuarnAdmin1    types the text into the box (in
//                                         place of what it held)
//     frmEditUser.lstEnquirers=Acme       chooses the list's line of that
//                                         text, ticking its box (or the
//                                         drop-down list's line)
//     frmParameters.sstParameters=Users   opens the tab of that caption
//     frmLogon.cmdOK                      clicks the button or option (a
//                                         row of buttons: the one that
//                                         accepts, OK or Open)
//
// A form that is not one of the program's is found among the shown windows
// by its object or class name: "QFileDialog.fileNameEdit=/in/VQ3A.IMP" then
// "QFileDialog.buttonBox" chooses a file in Qt's own file dialog.
// (blank lines and lines starting with "#" are skipped). Each step waits
// until a shown form of that name holds that control, visible and enabled,
// then acts and writes "Input: <form>.<control>" (never the text typed) to
// standard output. A click runs once control is back in the event loop, so
// the dialog it opens does not hold up the next step. A step waits as a
// person waits: while the handler of the last click runs (only a step for
// the modal window it waits on goes ahead), while a modal window holds the
// form, and while the form's screen is at work.
class ScriptedInput : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *EnvironmentVariable = "QUARN_INPUT_SCRIPT";

    // Reads the script named by the environment; without one, nothing runs.
    // Raises when the file cannot be read or a line is not a step.
    ScriptedInput();
    ~ScriptedInput() override;

    struct Step
    {
        QString form;
        QString control;
        bool typing = false;
        QString text;
    };
    // The steps of a script's text.
    static QList<Step> ParseScript(const QString &script);

    // Whether a step of the script is meant for the form of that name.
    bool Drives(const QString &formName) const;

private:
    // Clicks it from the event loop, once no wait for the database is
    // under way.
    void ClickWhenFree(QAbstractButton *button);
    void TryNextStep();

    QList<Step> m_steps;
    QTimer *m_poll;
    // Clicks whose handlers have not returned yet.
    int m_clicksRunning = 0;
};

} // namespace Quarn
