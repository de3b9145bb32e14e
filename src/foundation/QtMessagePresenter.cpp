#include "foundation/QtMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QMessageBox::StandardButton StandardButtonOf(MsgBoxAnswer answer)
{
    switch (answer) {
    case MsgBoxAnswer::Ok:
        return QMessageBox::Ok;
    case MsgBoxAnswer::Cancel:
        return QMessageBox::Cancel;
    case MsgBoxAnswer::Abort:
        return QMessageBox::Abort;
    case MsgBoxAnswer::Retry:
        return QMessageBox::Retry;
    case MsgBoxAnswer::Ignore:
        return QMessageBox::Ignore;
    case MsgBoxAnswer::Yes:
        return QMessageBox::Yes;
    case MsgBoxAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon QtIconOf(MsgBoxStyle style)
{
    switch (IconOf(style)) {
    case MsgBoxStyle::Critical:
        return QMessageBox::Critical;
    case MsgBoxStyle::Question:
        return QMessageBox::Question;
    case MsgBoxStyle::Exclamation:
        return QMessageBox::Warning;
    case MsgBoxStyle::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

bool HasStyleSheet(const QWidget *owner)
{
    for (const QWidget *widget = owner; widget; widget = widget->parentWidget()) {
        if (!widget->styleSheet().isEmpty())
            return true;
    }
    return false;
}

} // namespace

bool QtMessagePresenter::CanShow()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

std::unique_ptr<QMessageBox> QtMessagePresenter::MakeBox(const MessageBoxRequest &request,
                                                         QWidget *owner)
{
    auto box = std::make_unique<QMessageBox>(owner);
    // An owner's style sheet reaches every widget under it, windows included;
    // rules of the box's own, in the application's colours, override it.
    if (HasStyleSheet(owner)) {
        const QPalette colours = QApplication::palette();
        box->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(
            colours.color(QPalette::WindowText).name()));
    }
    box->setPalette(QApplication::palette());
    box->setWindowTitle(request.title);
    box->setTextFormat(Qt::PlainText);
    // A lone carriage return is no line break to a Qt label, and a carriage
    // return with its line feed is one line break, not two.
    box->setText(QString(request.text)
                     .replace(u"\r\n"_s, u"\n"_s)
                     .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    box->setIcon(QtIconOf(request.style));

    const QList<MsgBoxAnswer> answers = request.Buttons();
    for (MsgBoxAnswer answer : answers)
        box->addButton(StandardButtonOf(answer));
    box->setDefaultButton(StandardButtonOf(answers.at(request.DefaultButton() - 1)));
    return box;
}

MsgBoxAnswer QtMessagePresenter::Present(const MessageBoxRequest &request)
{
    const std::unique_ptr<QMessageBox> box =
        MakeBox(request, request.withoutOwner ? nullptr : QApplication::activeWindow());
    const QList<MsgBoxAnswer> answers = request.Buttons();
    QList<QAbstractButton *> buttons;
    for (MsgBoxAnswer answer : answers)
        buttons.append(box->button(StandardButtonOf(answer)));

    box->exec();

    const qsizetype clicked = buttons.indexOf(box->clickedButton());
    if (clicked >= 0)
        return answers.at(clicked);
    // Closed without a button (the box went away under us): the choice that
    // commits to nothing.
    return answers.contains(MsgBoxAnswer::Cancel) ? MsgBoxAnswer::Cancel : request.DefaultAnswer();
}

} // namespace Quarn
