/*
 * Builds the option group of the close dialogs and sets their window flags. The frame owns both
 * the option buttons and the one event filter that watches them, so the filter lives as long as
 * the buttons it points to. The returned pointers are for reading the choice, not for deleting.
 */
#include "screens/control/CloseOptions.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Tab enters a set of options at its first one; the keyboard user is meant
// to land on the option that is checked, so the focus moves on to it.
class TabToCheckedOption : public QObject
{
public:
    TabToCheckedOption(QList<QRadioButton *> options, QObject *parent)
        : QObject(parent)
        , m_options(std::move(options))
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        // The cast holds only because the type was checked first. Focus given by a click or a
        // shortcut stays where it was put.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        for (QRadioButton *option : std::as_const(m_options)) {
            // Moving the focus raises a second FocusIn with the same reason, now on the checked
            // option. There the search finds no other checked one, so it ends.
            if (option != watched && option->isChecked() && option->isVisible()) {
                option->setFocus(reason);
                return false;
            }
        }
        return false;
    }

private:
    QList<QRadioButton *> m_options;
};

} // namespace

QList<QRadioButton *>
AddCloseOptions(QDialog *dialog, const QString &arrayName, const QStringList &captions)
{
    auto *frame = new QGroupBox(u"Shut Down Options"_s, dialog);
    frame->setObjectName(u"fraOptions"_s);
    auto *frameLayout = new QVBoxLayout(frame);
    QList<QRadioButton *> options;
    for (qsizetype index = 0; index < captions.size(); ++index) {
        auto *option = new QRadioButton(captions.at(index), frame);
        option->setObjectName(arrayName + u"(%1)"_s.arg(index));
        frameLayout->addWidget(option);
        options.append(option);
    }
    // Needs at least one caption, since an empty list has no first element.
    options.constFirst()->setChecked(true);
    auto *tabToChecked = new TabToCheckedOption(options, frame);
    for (QRadioButton *option : std::as_const(options))
        option->installEventFilter(tabToChecked);
    if (auto *layout = qobject_cast<QBoxLayout *>(dialog->layout()))
        layout->addWidget(frame);
    return options;
}

void MakeCloseDialogWindow(QDialog *dialog, const QString &caption)
{
    // Replaces all flags and hides a window already shown, so it belongs before showing.
    dialog->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(caption);
}

} // namespace Quarn
