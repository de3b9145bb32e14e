#include "foundation/VRM.h"

#include "foundation/TrimBlanks.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <memory>

namespace Quarn {

namespace {

std::unique_ptr<VRM> &Instance()
{
    static std::unique_ptr<VRM> instance;
    return instance;
}

bool IsDigit(QChar character)
{
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

bool IsCapital(QChar character)
{
    return character >= QLatin1Char('A') && character <= QLatin1Char('Z');
}

bool IsMarkCharacter(QChar character)
{
    return IsDigit(character) || IsCapital(character);
}

bool ContainsAnyOf(QStringView text, QLatin1StringView set)
{
    return std::any_of(
        text.cbegin(), text.cend(), [set](QChar character) { return set.contains(character); });
}

// The mark without blanks, a-z upper-cased; empty for a blank mark. Only
// a-z is upper-cased: any other character fails the character rule, and a
// wider mapping could turn one (such as the German sharp s) into letters.
// Nearly every mark is given in that form already and is kept as it is.
QString NormalisedMark(const QString &mark)
{
    if (!mark.isEmpty() && std::all_of(mark.cbegin(), mark.cend(), IsMarkCharacter))
        return mark;
    QString normal = TrimBlanks(mark);
    for (QChar &character : normal) {
        if (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
            character = QChar(character.unicode() - u'a' + u'A');
    }
    return normal.remove(QLatin1Char(' '));
}

// Two-letter endings that are issued although they hold I or Z.
bool IsIssuedPair(QStringView pair)
{
    static constexpr std::array<QLatin1StringView, 33> pairs{
        QLatin1StringView("AZ"), QLatin1StringView("BZ"), QLatin1StringView("CZ"),
        QLatin1StringView("DZ"), QLatin1StringView("EZ"), QLatin1StringView("FZ"),
        QLatin1StringView("GZ"), QLatin1StringView("HZ"), QLatin1StringView("IA"),
        QLatin1StringView("IB"), QLatin1StringView("IG"), QLatin1StringView("IJ"),
        QLatin1StringView("IL"), QLatin1StringView("IW"), QLatin1StringView("JI"),
        QLatin1StringView("JZ"), QLatin1StringView("KZ"), QLatin1StringView("LZ"),
        QLatin1StringView("MZ"), QLatin1StringView("NZ"), QLatin1StringView("OI"),
        QLatin1StringView("OZ"), QLatin1StringView("PZ"), QLatin1StringView("RZ"),
        QLatin1StringView("SZ"), QLatin1StringView("TZ"), QLatin1StringView("UI"),
        QLatin1StringView("UZ"), QLatin1StringView("VZ"), QLatin1StringView("WZ"),
        QLatin1StringView("XI"), QLatin1StringView("XZ"), QLatin1StringView("YZ"),
    };
    return std::any_of(
        pairs.cbegin(), pairs.cend(), [pair](QLatin1StringView issued) { return pair == issued; });
}

enum class Form {
    Other,
    Prefix,
    Suffix,
};

// The groups of a mark of digits and capitals that has two or three runs of
// digits or letters, and the rules of its shape. Every text is a view of the
// mark: every enquiry keyed or imported comes through here.
struct MarkGroups
{
    QStringView group1;
    QStringView group2;
    QStringView group3;
    QStringView digits;
    QStringView letters;
    QStringView prefix;
    QStringView suffix;
    Form form = Form::Other;
    bool lettersFirst = false; // two groups, letters before digits
};

// Whether the mark falls into two or three runs of digits or letters, and
// which they are.
bool SplitIntoGroups(QStringView mark, MarkGroups &groups)
{
    std::array<qsizetype, 3> ends{};
    std::size_t group = 0;
    for (qsizetype index = 1; index < mark.size(); ++index) {
        if (IsDigit(mark[index]) != IsDigit(mark[index - 1])) {
            if (group == 2)
                return false;
            ends[group++] = index;
        }
    }
    if (group == 0)
        return false;
    ends[group] = mark.size();
    groups.group1 = mark.first(ends[0]);
    groups.group2 = mark.sliced(ends[0], ends[1] - ends[0]);
    if (group == 2)
        groups.group3 = mark.sliced(ends[1]);
    return true;
}

// Two letters, two digits (not 00 or 01), three letters; no I, Q or Z in the
// first group, no I or Q in the last.
bool IsCurrentFormat(const MarkGroups &groups)
{
    return groups.group1.size() == 2 && groups.group2.size() == 2 && groups.group3.size() == 3
           && !ContainsAnyOf(groups.group1, QLatin1StringView("IQZ"))
           && !ContainsAnyOf(groups.group3, QLatin1StringView("IQ"))
           && groups.group2 != QLatin1StringView("01") && groups.group2 != QLatin1StringView("00");
}

// The shape rules: sets the form and groups of the mark, and the message of
// a broken rule. True for a valid mark of the current format, which needs no
// further rule.
bool CheckShape(MarkGroups &groups, QString &message)
{
    if (groups.group3.isEmpty()) {
        const bool digitsFirst = IsDigit(groups.group1[0]);
        groups.digits = digitsFirst ? groups.group1 : groups.group2;
        groups.letters = digitsFirst ? groups.group2 : groups.group1;
        groups.lettersFirst = !digitsFirst;
        if (groups.digits.size() > 4)
            message = QStringLiteral(":{002}There cannot be more than 4 digits in a VRM group");
        else if (groups.letters.size() > 3)
            message = QStringLiteral(":{003}There cannot be more than 3 letters in a VRM group");
        else if (digitsFirst && groups.digits.size() == 4 && groups.letters.size() == 3)
            message = QStringLiteral(":{004}4 digits followed by letters is not allowed in a VRM");
        return false;
    }

    // A run is all digits or all letters: its first character tells which.
    if (!IsDigit(groups.group2[0])) {
        message = QStringLiteral(":{005}Second group in VRM must be digits");
    } else if (groups.group1.size() == 1 && groups.group3.size() == 1) {
        message = QStringLiteral(
            ":{006}First group and thrid group in a VRM cannot both be single letters");
    } else if (groups.group1.size() > 1 && groups.group3.size() > 1) {
        if (IsCurrentFormat(groups))
            return true;
        message = QStringLiteral(
            ":{007}Either first group or final group of a VRM must be a single letter");
    } else if (groups.group1.size() == 1) {
        groups.form = Form::Prefix;
        groups.prefix = groups.group1;
        groups.digits = groups.group2;
        groups.letters = groups.group3;
    } else {
        groups.form = Form::Suffix;
        groups.suffix = groups.group3;
        groups.digits = groups.group2;
        groups.letters = groups.group1;
    }
    return false;
}

void CheckLetters(const MarkGroups &groups, QString &message)
{
    const QStringView letters = groups.letters;
    if (groups.form != Form::Other) {
        if (ContainsAnyOf(letters, QLatin1StringView("IQZ")))
            message = QStringLiteral(":{010}VRM letter groups cannot contain I, Q or Z");
        if (groups.form == Form::Prefix && ContainsAnyOf(groups.prefix, QLatin1StringView("OU")))
            message = QStringLiteral(":{011}VRM prefix cannot be O or U");
        if (groups.form == Form::Suffix && groups.suffix == QLatin1StringView("Q"))
            message = QStringLiteral(":{012}VRM suffix cannot be Q");
        return;
    }

    if (letters == QLatin1StringView("QNI"))
        return;
    if (letters == QLatin1StringView("JSY")) {
        message = QStringLiteral(":Jersey VRMs cannot be checked");
        return;
    }
    if ((letters.size() == 3 && groups.lettersFirst) || letters.size() == 2) {
        if (IsIssuedPair(letters.last(2)))
            return;
        if (ContainsAnyOf(letters, QLatin1StringView("QIZ")))
            message = QStringLiteral(":{013}VRM letter group cannot contain Q, I or Z");
        return;
    }
    if (ContainsAnyOf(letters, QLatin1StringView("IQZ")))
        message = QStringLiteral(":{014}VRM letter group cannot contain I, Q or Z");
    else if (letters.size() == 1 && ContainsAnyOf(letters, QLatin1StringView("OU")))
        message = QStringLiteral(":{015}VRM single letter group cannot be O or U");
}

} // namespace

VRM &GlobalVRM()
{
    if (!Instance())
        Instance() = std::make_unique<VRM>();
    return *Instance();
}

void ReleaseGlobalVRM()
{
    Instance().reset();
}

bool GlobalVRMExists()
{
    return Instance() != nullptr;
}

// The rules run in a fixed order and a later broken rule's message replaces
// an earlier one's; only the character, grouping and current-format rules end
// the check at once.
QString VRM::Validate(const QString &mark)
{
    const QString normal = NormalisedMark(mark);
    if (normal.isEmpty())
        return QStringLiteral(":VRM cannot be blank");
    const QStringView view(normal);

    QString message;
    if (view.size() > 7 || view.size() < 2)
        message = QStringLiteral(":VRM must be 2 to 7 characters");

    if (!std::all_of(view.cbegin(), view.cend(), IsMarkCharacter))
        return QStringLiteral(":VRM must only contain numbers and letters");

    MarkGroups groups;
    if (!SplitIntoGroups(view, groups))
        return QStringLiteral(":{001}VRM contains invalid grouping");

    if (CheckShape(groups, message))
        return normal;

    if (groups.letters.contains(QLatin1Char('Q')) && groups.letters != QLatin1StringView("QNI"))
        message = QStringLiteral(":{008}VRMs Cannot contain Q in any group");

    if (groups.digits.startsWith(QLatin1Char('0')))
        message = QStringLiteral(":{009}Numeric VRM groups cannot start with a zero");

    if (groups.letters == QLatin1StringView("MAN") || groups.letters == QLatin1StringView("MN")
        || (groups.letters.endsWith(QLatin1StringView("MN"))
            && !groups.letters.startsWith(QLatin1Char('A'))
            && !groups.letters.startsWith(QLatin1Char('Z'))))
        message = QStringLiteral(":Isle of Man VRMs cannot be checked");

    CheckLetters(groups, message);

    return message.isEmpty() ? normal : message;
}

} // namespace Quarn
