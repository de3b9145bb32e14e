/*
 * Paints the logo in memory, white bold letters centred on a blue rounded box over a transparent
 * ground, and stores its resolution in the image, from which ReportSurface::DrawPicture works out
 * the printed size.
 */
#include "printing/ReportLogo.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace Quarn {

QImage ReportLogo()
{
    constexpr int DotsPerMetre = 11811; // 300 dots an inch
    constexpr double WidthMm = 34;
    constexpr double HeightMm = 13;
    // 34 * 11811 / 1000 is 401.6, so 402 dots across; 13 mm gives 153.5, so 154 dots down.
    const QSize size(qRound(WidthMm * DotsPerMetre / 1000), qRound(HeightMm * DotsPerMetre / 1000));
    QImage logo(size, QImage::Format_ARGB32_Premultiplied);
    logo.setDotsPerMeterX(DotsPerMetre);
    logo.setDotsPerMeterY(DotsPerMetre);
    logo.fill(Qt::transparent);

    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(2, 2), QSizeF(size) - QSizeF(4, 4));
    QPainterPath outline;
    outline.addRoundedRect(frame, size.height() / 6.0, size.height() / 6.0);
    painter.fillPath(outline, QColor(0, 51, 153));

    QFont font;
    font.setFamilies({u"Arial"_s, u"Liberation Sans"_s});
    font.setBold(true);
    font.setPixelSize(qRound(size.height() * 0.55));
    font.setLetterSpacing(QFont::PercentageSpacing, 110);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter, u"QUARN"_s);
    return logo;
}

} // namespace Quarn
