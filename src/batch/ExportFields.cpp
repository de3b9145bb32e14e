#include "batch/ExportFields.h"

#include "batch/CodePage1252.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "platform/OwnFiles.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <optional>

namespace Quarn {

namespace {

// The variant numbers of the predecessor's platform, which the warning for a
// value that cannot be written shows.
constexpr int ObjectKind = 9;
constexpr int TruthValueKind = 11;
constexpr int VariantArrayKind = 8204;
constexpr int ByteArrayKind = 8209;

int UnsupportedKind(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return TruthValueKind;
    case QMetaType::QByteArray:
        return ByteArrayKind;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return VariantArrayKind;
    default:
        return ObjectKind;
    }
}

bool IsDate(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime;
}

// A date is taken as its midnight without the time zone's rules, which
// play no part in how it is written.
QDateTime DateOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                              : value.toDateTime();
}

bool IsNullValue(const QVariant &value)
{
    return !value.isValid() || (IsDate(value) && !DateOf(value).isValid());
}

// The text of a value; none for a kind an export field cannot hold. A date
// also fixes the width.
std::optional<QString> ValueText(const QVariant &value, const QString &pad, int &width)
{
    if (IsNullValue(value))
        return pad;
    if (value.metaType() == QMetaType::fromType<CurrencyAmount>())
        return PlainAmountText(value.value<CurrencyAmount>().TenThousandths);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        width = 8;
        return DateOf(value).toString(QStringLiteral("ddMMyyyy"));
    default:
        return std::nullopt;
    }
}

} // namespace

QString PlainAmountText(qint64 tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Through the unsigned type, so that the lowest value has a magnitude too.
    const quint64 magnitude =
        negative ? 0 - static_cast<quint64>(tenThousandths) : static_cast<quint64>(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

QString PadExportField(const QVariant &value, int width, const QString &pad, int form)
{
    const QString padText = pad.isEmpty() ? QStringLiteral(" ") : pad;
    const std::optional<QString> valueText = ValueText(value, padText, width);
    if (!valueText) {
        TellUserWarning(QStringLiteral("Cannot pad this variant type: ")
                        + QString::number(UnsupportedKind(value)));
        return QString();
    }
    const QString text = AsWrittenCharacters(*valueText);
    switch (form) {
    case ExportForm::CommaSeparated:
        if (text.contains(QLatin1Char(',')))
            return QLatin1Char('"') + text + QStringLiteral("\",");
        return text + QLatin1Char(',');
    case ExportForm::TabDelimited:
        return text + QLatin1Char('\t');
    default:
        if (width <= 0)
            return QString();
        // Padded on the left, or its last characters; every field of every
        // line comes here, so the padding is made only as long as needed.
        if (text.size() >= width)
            return text.right(width);
        return QString(width - text.size(), padText.at(0)) + text;
    }
}

namespace {

// The digits of the date (and time) in the two forms every exported record
// uses, "yyyymmdd" and "yyyymmddhhnnss", written directly: the general
// pattern reader costs more than the rest of the field.
std::optional<QString> DigitsText(const QDateTime &value, const QString &format)
{
    const bool withTime = format == QLatin1String("yyyymmddhhnnss");
    if (!withTime && format != QLatin1String("yyyymmdd"))
        return std::nullopt;
    const QDate date = value.date();
    if (date.year() < 0 || date.year() > 9999)
        return std::nullopt;
    QString text(withTime ? 14 : 8, Qt::Uninitialized);
    QChar *out = text.data();
    const auto put = [&out](int number, int digits) {
        for (int place = digits - 1; place >= 0; --place) {
            out[place] = QChar(u'0' + number % 10);
            number /= 10;
        }
        out += digits;
    };
    put(date.year(), 4);
    put(date.month(), 2);
    put(date.day(), 2);
    if (withTime) {
        const QTime time = value.time();
        put(time.hour(), 2);
        put(time.minute(), 2);
        put(time.second(), 2);
    }
    return text;
}

} // namespace

QString FormatExportField(const QVariant &value, const QString &format, int form)
{
    QString text;
    if (!IsNullValue(value)) {
        const QDateTime dateTime = DateOf(value);
        std::optional<QString> digits = DigitsText(dateTime, format);
        text = digits ? std::move(*digits) : FormatDateText(dateTime, format);
    }
    return PadExportField(text, static_cast<int>(format.size()), QStringLiteral(" "), form);
}

QString MakeExportFileName(const QString &folder, const QString &prefix, qint32 &sequence)
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const QDateTime now = Clock::Now();
    const bool automatic = settings.ProgramRunningMode() == RunningMode::Automatic;
    const QString stem = automatic
                             ? prefix + now.toString(QStringLiteral("ddMM"))
                             : prefix + QLatin1Char('_') + now.toString(QStringLiteral("ddMMyy"))
                                   + QLatin1Char('_') + now.toString(QStringLiteral("HHmm"));
    const int digits = automatic ? 3 : 2;
    const QString extension = QLatin1Char('.') + settings.ExportFileType();
    const QString path = AddTrailingBackslash(ResolveAppPath(folder));
    const auto numbered = [&] {
        return stem + QStringLiteral("%1").arg(sequence, digits, 10, QLatin1Char('0')) + extension;
    };

    // A name something stands at, a link left by another account too, is
    // taken: the file goes beside it.
    QString candidate = automatic ? numbered() : stem + extension;
    while (EntryExists(path + candidate)) {
        ++sequence;
        candidate = numbered();
        if (sequence == 999 && EntryExists(path + candidate)) {
            sequence = 1000;
            return QString();
        }
    }
    return candidate;
}

QString NoFreeExportFileNameText(const QString &folder)
{
    return QStringLiteral("Export path has reached the maximum number of files so no export has "
                          "been done in ")
           + folder;
}

} // namespace Quarn
