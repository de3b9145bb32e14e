/*
 * Formats a fresh GUID by filling a preallocated string through one advancing pointer, so the
 * order of the writes is the layout of the text.
 */
#include "foundation/MakeGuid.h"

#include "platform/SystemServices.h"

#include <QUuid>

namespace Quarn {

QString NewGuidString()
{
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals, written in one pass.
    const QUuid id = CreateGuid();
    static constexpr char Hex[] = "0123456789ABCDEF";
    // 32 digits, 4 hyphens and 2 braces make 38; the buffer starts uninitialised, so the writes
    // must fill it exactly.
    QString text(38, Qt::Uninitialized);
    QChar *out = text.data();
    const auto write = [&out](quint64 value, int digits) {
        // Highest digit first: 4 digits use shifts 12, 8, 4, 0, which keeps leading zeros.
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            *out++ = QLatin1Char(Hex[(value >> shift) & 0x0F]);
    };
    *out++ = QLatin1Char('{');
    write(id.data1, 8);
    *out++ = QLatin1Char('-');
    write(id.data2, 4);
    *out++ = QLatin1Char('-');
    write(id.data3, 4);
    *out++ = QLatin1Char('-');
    write(id.data4[0], 2);
    write(id.data4[1], 2);
    *out++ = QLatin1Char('-');
    for (int index = 2; index < 8; ++index)
        write(id.data4[index], 2);
    *out = QLatin1Char('}');
    return text;
}

} // namespace Quarn
