#include "screens/operator/StoredLengths.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>

#include <cmath>

namespace Quarn {

void FitToStoredLength(QLineEdit *box, int length)
{
    using namespace Qt::StringLiterals;
    static const QString capitals = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    // A stored value shows in bold, whether the box is read-only now or not.
    QFont bold = box->font();
    bold.setBold(true);
    const double capital =
        QFontMetricsF(bold).horizontalAdvance(capitals) / double(capitals.size());
    // The frame of an editable box, and the margin a box keeps inside it on
    // each side: a box keeps its width when it turns editable.
    constexpr int InnerMargin = 2;
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    const QMargins text = box->textMargins();
    box->setMinimumWidth(static_cast<int>(std::ceil(capital * length)) + 2 * (frame + InnerMargin)
                         + text.left() + text.right() + 1);
}

} // namespace Quarn
