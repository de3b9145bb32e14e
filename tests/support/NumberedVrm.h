#pragma once

#include <QString>

// A valid registration mark of its own for each number up to about 230,000
// (letter, "B12", three letters), for import files of many lines.
inline QString NumberedVrm(int number)
{
    static const QString letters = QStringLiteral("ABCDEFGHJKLMNPRSTUVWXY");
    const qsizetype count = letters.size();
    QString mark =
        QString(letters.at(number / (count * count * count) % count)) + QStringLiteral("B12");
    for (qsizetype place = count * count; place >= 1; place /= count)
        mark += letters.at(number / place % count);
    return mark;
}
