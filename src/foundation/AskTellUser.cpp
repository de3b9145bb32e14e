#include "foundation/AskTellUser.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/HeldInput.h"
#include "foundation/PreservePointer.h"
#include "foundation/QtMessagePresenter.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "platform/FileNames.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr std::int32_t ButtonSetMask = 0x0F;
constexpr std::int32_t IconMask = 0xF0;
constexpr std::int32_t DefaultButtonMask = 0xF00;

IMessagePresenter *s_installed = nullptr;
bool s_nobodySees = false;

IMessagePresenter &ChoosePresenter()
{
    static UnattendedMessagePresenter unattended;
    static UnseenStartPresenter unseen;
    static QtMessagePresenter interactive;
    // An unattended run has no one to answer: nothing may wait on a box.
    if (ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Automatic)
        return unattended;
    if (s_installed)
        return *s_installed;
    if (s_nobodySees)
        return unseen;
    if (QtMessagePresenter::CanShow())
        return interactive;
    // Without widgets there is no one to ask: log it and take the default.
    return unattended;
}

// An error's words are written to follow a colon in a log line ("Quarn
// ends: the database … is in use …"). Under a prompt that ends its own
// sentence they stand on a line of their own and begin one: a first word of
// plain lower-case letters is given its capital. A first word that is a
// file or program name (a dot, a digit, a slash) is left as it is spelt.
QString AsLineOfItsOwn(const QString &prompt, const QString &detail)
{
    const QString ended = prompt.trimmed();
    if (!ended.endsWith(u'.') && !ended.endsWith(u'!') && !ended.endsWith(u'?'))
        return detail;
    const qsizetype wordEnd = detail.indexOf(u' ');
    if (wordEnd <= 0)
        return detail;
    for (qsizetype i = 0; i < wordEnd; ++i)
        if (detail.at(i) < u'a' || detail.at(i) > u'z')
            return detail;
    return detail.at(0).toUpper() + detail.mid(1);
}

MsgBoxAnswer Present(const QString &prompt, const QString &detail, MsgBoxStyle style)
{
    // The first box after a wait for the database that ran out is the one
    // that tells of it: it says, once, what to do next.
    const QString note = TakeWaitRanOutNote();
    const QString text = note.isEmpty() ? MessageBoxText(prompt, detail)
                                        : MessageBoxText(prompt, detail) + u"\r\n"_s + note;
    // A file name that is not valid UTF-8 is shown by its bytes.
    const MessageBoxRequest box{ApplicationTitle(), LegibleFileNames(text), style};
    return ChoosePresenter().Present(box);
}

} // namespace

QString ApplicationTitle()
{
    return QStringLiteral("Quarn");
}

MsgBoxStyle ButtonSetOf(MsgBoxStyle style)
{
    const std::int32_t set = StyleCode(style) & ButtonSetMask;
    return set <= StyleCode(MsgBoxStyle::RetryCancel) ? static_cast<MsgBoxStyle>(set)
                                                      : MsgBoxStyle::OkOnly;
}

MsgBoxStyle IconOf(MsgBoxStyle style)
{
    switch (static_cast<MsgBoxStyle>(StyleCode(style) & IconMask)) {
    case MsgBoxStyle::Critical:
        return MsgBoxStyle::Critical;
    case MsgBoxStyle::Question:
        return MsgBoxStyle::Question;
    case MsgBoxStyle::Exclamation:
        return MsgBoxStyle::Exclamation;
    case MsgBoxStyle::Information:
        return MsgBoxStyle::Information;
    default:
        return MsgBoxStyle::OkOnly;
    }
}

QList<MsgBoxAnswer> ButtonsOf(MsgBoxStyle style)
{
    using A = MsgBoxAnswer;
    switch (ButtonSetOf(style)) {
    case MsgBoxStyle::OkCancel:
        return {A::Ok, A::Cancel};
    case MsgBoxStyle::AbortRetryIgnore:
        return {A::Abort, A::Retry, A::Ignore};
    case MsgBoxStyle::YesNoCancel:
        return {A::Yes, A::No, A::Cancel};
    case MsgBoxStyle::YesNo:
        return {A::Yes, A::No};
    case MsgBoxStyle::RetryCancel:
        return {A::Retry, A::Cancel};
    default:
        return {A::Ok};
    }
}

int DefaultButtonOf(MsgBoxStyle style)
{
    const int button = ((StyleCode(style) & DefaultButtonMask) >> 8) + 1;
    // A default past the last button falls back to the first, as the system
    // box does.
    return button <= ButtonsOf(style).size() ? button : 1;
}

MsgBoxAnswer MessageBoxRequest::DefaultAnswer() const
{
    return Buttons().at(DefaultButton() - 1);
}

QString AnswerName(MsgBoxAnswer answer)
{
    switch (answer) {
    case MsgBoxAnswer::Ok:
        return QStringLiteral("OK");
    case MsgBoxAnswer::Cancel:
        return QStringLiteral("Cancel");
    case MsgBoxAnswer::Abort:
        return QStringLiteral("Abort");
    case MsgBoxAnswer::Retry:
        return QStringLiteral("Retry");
    case MsgBoxAnswer::Ignore:
        return QStringLiteral("Ignore");
    case MsgBoxAnswer::Yes:
        return QStringLiteral("Yes");
    case MsgBoxAnswer::No:
        return QStringLiteral("No");
    }
    return QString::number(static_cast<int>(answer));
}

MsgBoxStyle AskUserStyle(MsgBoxStyle buttons, MsgBoxAnswer defaultAnswer)
{
    using A = MsgBoxAnswer;
    MsgBoxStyle icon = MsgBoxStyle::Question;
    int defaultButton = 1;
    switch (buttons) {
    case MsgBoxStyle::OkCancel:
        defaultButton = defaultAnswer == A::Cancel ? 2 : 1;
        break;
    case MsgBoxStyle::AbortRetryIgnore:
        icon = MsgBoxStyle::Critical;
        defaultButton = defaultAnswer == A::Abort ? 1 : defaultAnswer == A::Retry ? 2 : 3;
        break;
    case MsgBoxStyle::YesNoCancel:
        defaultButton = defaultAnswer == A::Yes ? 1 : defaultAnswer == A::No ? 2 : 3;
        break;
    case MsgBoxStyle::YesNo:
        defaultButton = defaultAnswer == A::Yes ? 1 : 2;
        break;
    case MsgBoxStyle::RetryCancel:
        icon = MsgBoxStyle::Critical;
        defaultButton = defaultAnswer == A::Cancel ? 2 : 1;
        break;
    default:
        break;
    }
    return static_cast<MsgBoxStyle>(StyleCode(buttons) + StyleCode(icon)
                                    + (defaultButton - 1) * StyleCode(MsgBoxStyle::DefaultButton2));
}

IMessagePresenter::~IMessagePresenter() = default;

IMessagePresenter *InstallMessagePresenter(IMessagePresenter *presenter)
{
    IMessagePresenter *previous = s_installed;
    s_installed = presenter;
    return previous;
}

IMessagePresenter *InstalledMessagePresenter()
{
    return s_installed;
}

void SetNobodySeesThisStart(bool nobodySees)
{
    s_nobodySees = nobodySees;
    UnseenStartPresenter::Forget();
}

bool NobodySeesThisStart()
{
    return s_nobodySees;
}

QString MessageBoxText(const QString &prompt, const QString &detail)
{
    if (detail.isEmpty())
        return prompt;
    return prompt + QLatin1Char('\r') + AsLineOfItsOwn(prompt, detail);
}

MsgBoxAnswer PresentMessageBox(const MessageBoxRequest &box)
{
    PreservePointer pointer;
    pointer.SetNormalCursor();
    MessageBoxRequest legible = box;
    legible.text = LegibleFileNames(box.text);
    return ChoosePresenter().Present(legible);
}

void TellUser(const QString &prompt, const QString &detail, MsgBoxStyle style)
{
    PreservePointer pointer;
    pointer.SetNormalCursor();
    Present(prompt, detail, style);
}

void TellUserWarning(const QString &prompt, const QString &detail)
{
    TellUser(prompt, detail, MsgBoxStyle::Exclamation);
}

void TellUserError(const QString &prompt, const QString &detail)
{
    TellUser(prompt, detail, MsgBoxStyle::Critical);
}

MsgBoxAnswer AskUser(const QString &prompt,
                     const QString &detail,
                     MsgBoxStyle buttons,
                     MsgBoxAnswer defaultAnswer)
{
    PreservePointer pointer;
    pointer.SetNormalCursor();
    LetMessagesRun();
    return Present(prompt, detail, AskUserStyle(buttons, defaultAnswer));
}

} // namespace Quarn
