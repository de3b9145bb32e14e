/*
 * Swaps a label's text for a waiting notice while the database is held and puts the earlier text
 * back afterwards.
 */
#include "screens/operator/DatabaseWaitNotice.h"

#include "foundation/HeldInput.h"

#include <QLabel>

#include <memory>

namespace Quarn {

using namespace Qt::StringLiterals;

void ShowDatabaseWaitsOn(QLabel *label)
{
    auto shownBefore = std::make_shared<QString>();
    WatchDatabaseWaits(label, [label, shownBefore](bool waiting) {
        static const QString waitText =
            u"Waiting for the database, which another program is using..."_s;
        // Comparing texts keeps a repeated call from saving the notice itself as the earlier text.
        if (waiting && label->text() != waitText) {
            *shownBefore = label->text();
            label->setText(waitText);
        } else if (!waiting && label->text() == waitText) {
            label->setText(*shownBefore);
        }
    });
}

} // namespace Quarn
