#include "app/ScriptedInput.h"

#include "foundation/AppError.h"
#include "foundation/CStopWatch.h"
#include "foundation/FormRegistry.h"
#include "foundation/ScreenAtWork.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int PollMilliseconds = 50;

// A loaded form of that name, else a shown window of that object or class
// name: the dialogs that Qt makes, such as "QFileDialog".
QWidget *FindForm(const QString &name)
{
    if (QWidget *form = FindLoadedForm(name))
        return form;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible()
            && (window->objectName() == name
                || QLatin1StringView(window->metaObject()->className()) == name))
            return window;
    }
    return nullptr;
}

// A window that a modal window holds, or whose screen is at work, waits, as
// a person would wait: a click on it would reach nothing, or arrive in the
// middle of what it does.
bool TakesInput(const QWidget *form)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != form->window())
        return false;
    return !IsScreenAtWork(form);
}

// The caption as shown, without the mark of its shortcut key.
QString Caption(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

ScriptedInput::ScriptedInput()
    : m_poll(new QTimer(this))
{
    const QString path = qEnvironmentVariable(EnvironmentVariable);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw AppError(AppErrorBase, u"Could not read the input script "_s + path);
    m_steps = ParseScript(QString::fromUtf8(file.readAll()));
    connect(m_poll, &QTimer::timeout, this, &ScriptedInput::TryNextStep);
    m_poll->start(PollMilliseconds);
}

ScriptedInput::~ScriptedInput() = default;

QList<ScriptedInput::Step> ScriptedInput::ParseScript(const QString &script)
{
    QList<Step> steps;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        Step step;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        const QString target = equals < 0 ? trimmed : trimmed.left(equals);
        step.typing = equals >= 0;
        if (step.typing)
            step.text = trimmed.mid(equals + 1);
        const qsizetype dot = target.indexOf(QLatin1Char('.'));
        if (dot <= 0 || dot == target.size() - 1)
            throw AppError(AppErrorBase, u"Not a step of an input script: "_s + line);
        step.form = target.left(dot);
        step.control = target.mid(dot + 1);
        steps.append(step);
    }
    return steps;
}

bool ScriptedInput::Drives(const QString &formName) const
{
    return std::any_of(m_steps.cbegin(), m_steps.cend(), [&formName](const Step &step) {
        return step.form == formName;
    });
}

void ScriptedInput::TryNextStep()
{
    if (m_steps.isEmpty()) {
        m_poll->stop();
        return;
    }
    const Step step = m_steps.constFirst();
    QWidget *form = FindForm(step.form);
    if (!form || !form->isVisible() || !TakesInput(form))
        return;
    // While the handler of the last click runs (it lets window messages run
    // between its steps), the next step waits for it, unless it is meant for
    // the modal window that handler waits on.
    if (m_clicksRunning > 0 && QApplication::activeModalWidget() != form->window())
        return;
    QWidget *control = form->findChild<QWidget *>(step.control);
    if (!control || !control->isVisible() || !control->isEnabled())
        return;
    m_steps.removeFirst();
    QTextStream(stdout) << "Input: " << step.form << '.' << step.control << Qt::endl;
    if (step.typing) {
        if (auto *line = qobject_cast<QLineEdit *>(control)) {
            // As the keyboard types: over the whole text, and seen as an edit.
            line->selectAll();
            line->insert(step.text);
        } else if (auto *list = qobject_cast<QListWidget *>(control)) {
            // The line of that text is chosen, and ticked when it has a box.
            const QList<QListWidgetItem *> found = list->findItems(step.text, Qt::MatchExactly);
            if (!found.isEmpty()) {
                QListWidgetItem *chosen = found.constFirst();
                list->setCurrentItem(chosen);
                if (chosen->flags().testFlag(Qt::ItemIsUserCheckable))
                    chosen->setCheckState(Qt::Checked);
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            // The line of that text is chosen, as a click on it chooses it.
            const int index = combo->findText(step.text);
            if (index >= 0) {
                combo->setCurrentIndex(index);
                emit combo->activated(index);
            }
        } else if (auto *tabs = qobject_cast<QTabWidget *>(control)) {
            // The tab of that caption is opened.
            for (int index = 0; index < tabs->count(); ++index) {
                if (Caption(tabs->tabText(index)) == step.text)
                    tabs->setCurrentIndex(index);
            }
        } else if (auto *text = qobject_cast<QTextEdit *>(control))
            text->setPlainText(step.text);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
            plain->setPlainText(step.text);
        return;
    }
    // A dialog's row of buttons: its button that accepts (Open, OK).
    if (auto *buttons = qobject_cast<QDialogButtonBox *>(control)) {
        const QList<QAbstractButton *> all = buttons->buttons();
        for (QAbstractButton *candidate : all) {
            if (buttons->buttonRole(candidate) == QDialogButtonBox::AcceptRole) {
                control = candidate;
                break;
            }
        }
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        ClickWhenFree(button);
}

void ScriptedInput::ClickWhenFree(QAbstractButton *button)
{
    QTimer::singleShot(0, button, [this, button = QPointer<QAbstractButton>(button)] {
        if (!button)
            return;
        // A person's click waits while the database is waited for; so does
        // the script's.
        if (StepsKeptOut()) {
            ClickWhenFree(button);
            return;
        }
        ++m_clicksRunning;
        const auto ended = qScopeGuard([this] { --m_clicksRunning; });
        button->click();
    });
}

} // namespace Quarn
