#include "screens/control/CloseOptions.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Quarn {

using namespace Qt::StringLiterals;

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
    options.constFirst()->setChecked(true);
    if (auto *layout = qobject_cast<QBoxLayout *>(dialog->layout()))
        layout->addWidget(frame);
    return options;
}

void MakeCloseDialogWindow(QDialog *dialog, const QString &caption)
{
    dialog->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(caption);
}

} // namespace Quarn
