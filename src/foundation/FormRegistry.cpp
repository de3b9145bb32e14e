#include "foundation/FormRegistry.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/PreservePointer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Set on a form that UnloadForm has unloaded and the event loop has yet to
// delete.
constexpr char UnloadedProperty[] = "quarnUnloaded";

QHash<QString, FormMaker> &Makers()
{
    static QHash<QString, FormMaker> makers;
    return makers;
}

// The forms in the order of their loading.
QList<QPointer<QWidget>> &Loaded()
{
    static QList<QPointer<QWidget>> loaded;
    return loaded;
}

struct EndWatch
{
    std::function<void()> end;
    // A test is waiting for the event loop.
    bool checkPending = false;
    // The end has been called and no form was loaded since.
    bool ended = false;
};

EndWatch &ProgramEnd()
{
    static EndWatch watch;
    return watch;
}

bool IsUnloaded(const QWidget *form)
{
    return form->property(UnloadedProperty).toBool();
}

bool IsLoadedForm(const QWidget *window)
{
    return window->objectName().startsWith(u"frm"_s) && !IsUnloaded(window);
}

QWidgetList TopLevelWindows()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    return QApplication::topLevelWidgets();
}

// The program ends once no form is left; the test waits for the event loop,
// so that a form that replaces the one going (the log-on screen opening the
// menu) is loaded by then.
void ScheduleEndCheck()
{
    EndWatch &watch = ProgramEnd();
    if (!QCoreApplication::instance() || !watch.end || watch.checkPending)
        return;
    watch.checkPending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        EndWatch &pending = ProgramEnd();
        pending.checkPending = false;
        if (pending.ended || IsAnyFormLoaded() || !pending.end)
            return;
        pending.ended = true;
        pending.end();
    });
}

// Stands in for a screen that is not part of the program yet. Opened from the
// menu it hides the menu, as the screen would, and shows it again on Close.
class StandInForm : public QDialog, public NamedForm
{
public:
    StandInForm(const QString &formName, QWidget *owner)
        : QDialog(owner, Qt::Window | Qt::WindowCloseButtonHint)
    {
        setObjectName(formName);
        setWindowTitle(formName);
        auto *text = new QLabel(StandInFormText(formName), this);
        text->setObjectName(u"lblStandIn"_s);
        text->setWordWrap(true);
        auto *cmdClose = new QPushButton(u"&Close"_s, this);
        cmdClose->setObjectName(u"cmdClose"_s);
        cmdClose->setDefault(true);
        connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cmdClose);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(text);
        layout->addLayout(buttons);
        setMinimumWidth(360);
    }

    void InitialiseForm() override
    {
        // Nobody sees the window in an unattended run: the log says it.
        if (ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Automatic)
            TellUserWarning(StandInFormText(objectName()));
    }

protected:
    void reject() override { close(); }

    void closeEvent(QCloseEvent *event) override
    {
        QWidget *owner = parentWidget();
        if (owner && owner->isHidden() && !IsUnloaded(owner))
            owner->show();
        event->accept();
    }
};

// Ends a modal display of a window that is not a dialog when it is hidden.
class HideWatch : public QObject
{
public:
    explicit HideWatch(QEventLoop &loop)
        : m_loop(loop)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

} // namespace

NamedForm::~NamedForm() = default;

void RegisterForm(const QString &formName, FormMaker maker)
{
    if (maker)
        Makers().insert(formName, std::move(maker));
    else
        Makers().remove(formName);
}

bool IsFormRegistered(const QString &formName)
{
    return Makers().contains(formName);
}

QStringList RegisteredFormNames()
{
    QStringList names = Makers().keys();
    names.sort();
    return names;
}

QWidget *LoadForm(const QString &formName, QWidget *owner)
{
    const FormMaker maker = Makers().value(formName);
    QWidget *form = maker ? maker(owner) : new StandInForm(formName, owner);
    if (!form)
        throw AppError(AppErrorBase, u"Could not load "_s + formName);
    if (form->objectName().isEmpty())
        form->setObjectName(formName);
    form->setAttribute(Qt::WA_DeleteOnClose);
    TrackForm(form);
    return form;
}

void InitialiseLoadedForm(QWidget *form)
{
    if (auto *named = dynamic_cast<NamedForm *>(form))
        named->InitialiseForm();
}

void ShowFormModal(QWidget *form)
{
    if (auto *dialog = qobject_cast<QDialog *>(form)) {
        // A dialog deletes itself at the end of exec when it is to be deleted
        // on close; its opener still reads it, then unloads it.
        const QPointer<QDialog> shown = dialog;
        const bool deleteOnClose = dialog->testAttribute(Qt::WA_DeleteOnClose);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->exec();
        if (shown)
            shown->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        return;
    }
    QPointer<QWidget> watched = form;
    QEventLoop loop;
    HideWatch watch(loop);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->installEventFilter(&watch);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    loop.exec();
    if (watched) {
        watched->removeEventFilter(&watch);
        watched->setWindowModality(Qt::NonModal);
    }
}

void UnloadForm(QWidget *form)
{
    if (!form || IsUnloaded(form))
        return;
    form->setProperty(UnloadedProperty, true);
    form->hide();
    form->deleteLater();
    ScheduleEndCheck();
}

void TrackForm(QWidget *form)
{
    QList<QPointer<QWidget>> &loaded = Loaded();
    loaded.removeIf([](const QPointer<QWidget> &kept) { return kept.isNull(); });
    if (loaded.contains(form))
        return;
    loaded.append(form);
    ProgramEnd().ended = false;
    QObject::connect(form, &QObject::destroyed, [] { ScheduleEndCheck(); });
}

bool IsFormLoaded(const QString &formName)
{
    return FindLoadedForm(formName) != nullptr;
}

QWidget *FindLoadedForm(const QString &formName)
{
    const QList<QPointer<QWidget>> &loaded = Loaded();
    for (auto form = loaded.crbegin(); form != loaded.crend(); ++form) {
        if (*form && (*form)->objectName() == formName && !IsUnloaded(*form))
            return *form;
    }
    const QWidgetList windows = TopLevelWindows();
    for (QWidget *window : windows) {
        if (window->objectName() == formName && !IsUnloaded(window))
            return window;
    }
    return nullptr;
}

bool NobodyAtTheScreen()
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    if (settings.ProgramRunningMode() != RunningMode::Automatic)
        return false;
    if (settings.IsInAutoExecuteModeImmediateExecute())
        return true;
    const QWidget *screen = FindLoadedForm(QStringLiteral("frmAutoExecute"));
    return !screen || !screen->isVisible();
}

bool IsAnyFormLoaded()
{
    const QWidgetList windows = TopLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), IsLoadedForm);
}

void UnloadAllForms()
{
    for (;;) {
        QWidget *next = nullptr;
        const QList<QPointer<QWidget>> loaded = Loaded();
        for (auto form = loaded.crbegin(); form != loaded.crend() && !next; ++form) {
            if (*form && IsLoadedForm(*form))
                next = *form;
        }
        if (!next) {
            const QWidgetList windows = TopLevelWindows();
            const auto other = std::find_if(windows.cbegin(), windows.cend(), IsLoadedForm);
            if (other == windows.cend())
                return;
            next = *other;
        }
        UnloadForm(next);
        LetMessagesRun();
    }
}

void SetProgramEnd(std::function<void()> end)
{
    ProgramEnd().end = std::move(end);
    ProgramEnd().ended = false;
}

QString StandInFormText(const QString &formName)
{
    return u"The screen "_s + formName + u" is not part of this version of Quarn yet."_s;
}

} // namespace Quarn
