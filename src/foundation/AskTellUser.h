#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace Quarn {

// Style codes of a message box: one button set, at most one icon and at most
// one default-button code, added together. The numbers are the ones every
// caller and every stored setting uses.
enum class MsgBoxStyle : std::int32_t {
    OkOnly = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
    DefaultButton2 = 256,
    DefaultButton3 = 512,
};

constexpr MsgBoxStyle operator|(MsgBoxStyle a, MsgBoxStyle b)
{
    return static_cast<MsgBoxStyle>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}

constexpr std::int32_t StyleCode(MsgBoxStyle style)
{
    return static_cast<std::int32_t>(style);
}

// The button a box was closed with.
enum class MsgBoxAnswer : std::int16_t {
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
};

// The title of every box: the application title.
QString ApplicationTitle();

// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes" or "No".
QString AnswerName(MsgBoxAnswer answer);

// The parts of a style code.
MsgBoxStyle ButtonSetOf(MsgBoxStyle style); // 0-5; any other set reads as OkOnly
MsgBoxStyle IconOf(MsgBoxStyle style);      // 0 (none), 16, 32, 48 or 64
int DefaultButtonOf(MsgBoxStyle style);     // 1-3, counted from the left
QList<MsgBoxAnswer> ButtonsOf(MsgBoxStyle style);

// The style AskUser shows for a button set and a default answer: the icon
// and the default button follow from the two.
MsgBoxStyle AskUserStyle(MsgBoxStyle buttons, MsgBoxAnswer defaultAnswer);

// Everything a presenter needs to show one box.
struct MessageBoxRequest
{
    QString title;
    QString text; // the prompt, or the prompt, "\r" and the detail
    MsgBoxStyle style = MsgBoxStyle::OkOnly;
    // The box stands alone instead of over the active window (the help
    // wrapper's own boxes).
    bool withoutOwner = false;

    QList<MsgBoxAnswer> Buttons() const { return ButtonsOf(style); }
    int DefaultButton() const { return DefaultButtonOf(style); }
    MsgBoxAnswer DefaultAnswer() const; // the answer of the default button
};

// The one place boxes are shown: a Qt message box for people, a scripted one
// in tests, the log in the automatic running mode.
class IMessagePresenter
{
public:
    virtual ~IMessagePresenter();
    virtual MsgBoxAnswer Present(const MessageBoxRequest &box) = 0;
};

// Puts a presenter in place for every later box and returns the one it
// replaces. The presenter is not owned; nullptr puts back the built-in
// choice (the Qt box under a QApplication, otherwise the log). In the
// automatic running mode (ApplicationSettings::ProgramRunningMode) every box
// goes to the log, with its default answer, whatever is installed.
IMessagePresenter *InstallMessagePresenter(IMessagePresenter *presenter);
// The presenter put in place, nullptr when none is.
IMessagePresenter *InstalledMessagePresenter();

// Whether anybody can see this start and answer its boxes (a display, a
// console that answers them, an input script, a presenter put in place):
// decided once, before the start writes anything. In a start nobody sees no
// box waits, before, at or after the log-on. Outside the automatic running
// mode a box that only tells is its line for the message log sink, and a
// question, whose answer would decide what the start writes, is not answered:
// its line says so and what to do, the question raises, the program's event
// loops end and every later box is left out, so that the line stays the
// start's one line. The start then ends with status 1 (QuestionMetNobody).
void SetNobodySeesThisStart(bool nobodySees);
bool NobodySeesThisStart();
// True once a question of this start met nobody to answer it.
bool QuestionMetNobody();

// Where the boxes of the automatic running mode go. The default writes a
// warning through Qt's message handler; higher layers install their log.
using MessageLogSink = std::function<void(const MessageBoxRequest &box, MsgBoxAnswer answer)>;
void SetMessageLogSink(MessageLogSink sink); // an empty function restores the default

// The text of a box: the prompt alone, or the prompt, a carriage return
// (character 13 alone) and the detail.
QString MessageBoxText(const QString &prompt, const QString &detail);

// Shows a box whose title and style the caller gives whole, through the
// presenter every other box goes through (the help wrapper's own boxes, which
// are not titled with the application title). Returns the button pressed.
MsgBoxAnswer PresentMessageBox(const MessageBoxRequest &box);

// Tells the user something. Callers pass an icon alone, so the box has the
// single OK button.
void TellUser(const QString &prompt,
              const QString &detail = QString(),
              MsgBoxStyle style = MsgBoxStyle::OkOnly);
void TellUserWarning(const QString &prompt, const QString &detail = QString());
void TellUserError(const QString &prompt, const QString &detail = QString());

// Asks a question and returns the button pressed; the icon and the default
// button follow from the button set and the default answer (AskUserStyle).
MsgBoxAnswer AskUser(const QString &prompt,
                     const QString &detail,
                     MsgBoxStyle buttons,
                     MsgBoxAnswer defaultAnswer);

} // namespace Quarn
