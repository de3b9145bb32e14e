#include "screens/control/ScheduleRows.h"

#include "foundation/AskTellUser.h"
#include "screens/control/MiniScheduler.h"
#include "store/CDataBase.h"

#include <QLineEdit>

namespace Quarn {

using namespace Qt::StringLiterals;

void ShowScheduleTime(QLineEdit *box, const QDateTime &value, bool twoBlanks)
{
    box->setText(ScheduleTimeText(value, twoBlanks));
}

void ShowRunOutcome(QLineEdit *box, bool succeeded)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, succeeded ? Qt::black : Qt::red);
    box->setPalette(palette);
}

bool ShowsFailedRun(const QLineEdit *box)
{
    return box->palette().color(QPalette::Text) == QColor(Qt::red);
}

bool LoadStoppedSchedule(MiniScheduler &schedule, const QString &scheduleID)
{
    schedule.SetDataSource(CurrentDatabase);
    schedule.SetScheduleID(scheduleID);
    schedule.Load();
    schedule.SetIsStopped(true);
    if (!schedule.IsNew())
        return true;
    TellUserWarning(u"The schedule "_s + scheduleID + u" is missing from the database."_s,
                    u"It cannot be started or changed until the database holds it again."_s);
    return false;
}

} // namespace Quarn
