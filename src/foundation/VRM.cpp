#include "foundation/VRM.h"

#include "foundation/TrimBlanks.h"

#include <QStringList>

#include <algorithm>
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

bool AllDigits(const QString &text)
{
    for (QChar character : text) {
        if (!IsDigit(character))
            return false;
    }
    return !text.isEmpty();
}

// Only a-z is upper-cased: any other character fails the character rule, and
// a wider mapping could turn one (such as the German sharp s) into letters.
QString UpperAscii(const QString &text)
{
    QString upper = text;
    for (QChar &character : upper) {
        if (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
            character = QChar(character.unicode() - u'a' + u'A');
    }
    return upper;
}

// Two-letter endings that are issued although they hold I or Z.
const QStringList &IssuedPairs()
{
    static const QStringList pairs =
        QStringLiteral("AZ,BZ,CZ,DZ,EZ,FZ,GZ,HZ,IA,IB,IG,IJ,IL,IW,JI,JZ,KZ,LZ,MZ,"
                       "NZ,OI,OZ,PZ,RZ,SZ,TZ,UI,UZ,VZ,WZ,XI,XZ,YZ")
            .split(QLatin1Char(','));
    return pairs;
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

QString VRM::Validate(const QString &mark)
{
    m_group1.clear();
    m_group2.clear();
    m_group3.clear();
    m_digits.clear();
    m_letters.clear();
    m_prefix.clear();
    m_suffix.clear();
    m_message.clear();
    m_form = Form::Other;
    m_current = false;
    m_lettersFirst = false;

    m_mark = UpperAscii(TrimBlanks(mark));
    if (m_mark.isEmpty())
        return QStringLiteral(":VRM cannot be blank");
    m_mark.remove(QLatin1Char(' '));

    if (m_mark.size() > 7 || m_mark.size() < 2)
        m_message = QStringLiteral(":VRM must be 2 to 7 characters");

    for (QChar character : std::as_const(m_mark)) {
        if (!IsDigit(character) && !IsCapital(character))
            return QStringLiteral(":VRM must only contain numbers and letters");
    }

    SplitIntoGroups();
    if (m_group1 + m_group2 + m_group3 != m_mark || m_group2.isEmpty())
        return QStringLiteral(":{001}VRM contains invalid grouping");

    CheckShape();
    if (m_current)
        return m_mark;

    if (m_letters.contains(QLatin1Char('Q')) && m_letters != QLatin1String("QNI"))
        m_message = QStringLiteral(":{008}VRMs Cannot contain Q in any group");

    if (m_digits.startsWith(QLatin1Char('0')))
        m_message = QStringLiteral(":{009}Numeric VRM groups cannot start with a zero");

    if (m_letters == QLatin1String("MAN") || m_letters == QLatin1String("MN")
        || (m_letters.endsWith(QLatin1String("MN")) && !m_letters.startsWith(QLatin1Char('A'))
            && !m_letters.startsWith(QLatin1Char('Z'))))
        m_message = QStringLiteral(":Isle of Man VRMs cannot be checked");

    CheckLetters();

    return m_message.isEmpty() ? m_mark : m_message;
}

void VRM::SplitIntoGroups()
{
    QString *groups[] = {&m_group1, &m_group2, &m_group3};
    int group = 0;
    for (qsizetype index = 0; index < m_mark.size(); ++index) {
        if (index > 0 && IsDigit(m_mark.at(index)) != IsDigit(m_mark.at(index - 1))) {
            ++group;
            // A fourth group makes the mark invalid; nothing more to read.
            if (group == 3)
                return;
        }
        groups[group]->append(m_mark.at(index));
    }
}

bool VRM::IsCurrentFormat() const
{
    return m_group1.size() == 2 && m_group2.size() == 2 && m_group3.size() == 3
           && !ContainsAnyOf(m_group1, QStringLiteral("0-9 IQZ"))
           && !ContainsAnyOf(m_group2, QStringLiteral("A-Z"))
           && !ContainsAnyOf(m_group3, QStringLiteral("0-9 IQ")) && m_group2 != QLatin1String("01")
           && m_group2 != QLatin1String("00");
}

bool VRM::ContainsAnyOf(const QString &text, const QString &set)
{
    // "A-Z" and "0-9" in the set stand for their ranges; every other
    // character for itself. Every mark checked comes through here several
    // times, so the set is read as it stands rather than written out.
    const QStringView members(set);
    const auto isMember = [&](QChar character) {
        for (qsizetype index = 0; index < members.size(); ++index) {
            const QStringView rest = members.mid(index);
            if (rest.startsWith(u"A-Z") || rest.startsWith(u"0-9")) {
                if (character >= rest[0] && character <= rest[2])
                    return true;
                index += 2;
            } else if (character == rest[0]) {
                return true;
            }
        }
        return false;
    };
    return std::any_of(text.cbegin(), text.cend(), isMember);
}

void VRM::CheckShape()
{
    if (m_group3.isEmpty()) {
        const bool digitsFirst = IsDigit(m_group1.at(0));
        m_digits = digitsFirst ? m_group1 : m_group2;
        m_letters = digitsFirst ? m_group2 : m_group1;
        m_lettersFirst = !digitsFirst;
        if (m_digits.size() > 4)
            m_message = QStringLiteral(":{002}There cannot be more than 4 digits in a VRM group");
        else if (m_letters.size() > 3)
            m_message = QStringLiteral(":{003}There cannot be more than 3 letters in a VRM group");
        else if (digitsFirst && m_digits.size() == 4 && m_letters.size() == 3)
            m_message =
                QStringLiteral(":{004}4 digits followed by letters is not allowed in a VRM");
        return;
    }

    if (!AllDigits(m_group2)) {
        m_message = QStringLiteral(":{005}Second group in VRM must be digits");
    } else if (m_group1.size() == 1 && m_group3.size() == 1) {
        m_message = QStringLiteral(
            ":{006}First group and thrid group in a VRM cannot both be single letters");
    } else if (m_group1.size() > 1 && m_group3.size() > 1) {
        if (IsCurrentFormat())
            m_current = true;
        else
            m_message = QStringLiteral(
                ":{007}Either first group or final group of a VRM must be a single letter");
    } else if (m_group1.size() == 1) {
        m_form = Form::Prefix;
        m_prefix = m_group1;
        m_digits = m_group2;
        m_letters = m_group3;
    } else {
        m_form = Form::Suffix;
        m_suffix = m_group3;
        m_digits = m_group2;
        m_letters = m_group1;
    }
}

void VRM::CheckLetters()
{
    if (m_form != Form::Other) {
        if (ContainsAnyOf(m_letters, QStringLiteral("IQZ")))
            m_message = QStringLiteral(":{010}VRM letter groups cannot contain I, Q or Z");
        if (m_form == Form::Prefix && ContainsAnyOf(m_prefix, QStringLiteral("OU")))
            m_message = QStringLiteral(":{011}VRM prefix cannot be O or U");
        if (m_form == Form::Suffix && m_suffix == QLatin1String("Q"))
            m_message = QStringLiteral(":{012}VRM suffix cannot be Q");
        return;
    }

    if (m_letters == QLatin1String("QNI"))
        return;
    if (m_letters == QLatin1String("JSY")) {
        m_message = QStringLiteral(":Jersey VRMs cannot be checked");
        return;
    }
    if ((m_letters.size() == 3 && m_lettersFirst) || m_letters.size() == 2) {
        if (IssuedPairs().contains(m_letters.right(2)))
            return;
        if (ContainsAnyOf(m_letters, QStringLiteral("QIZ")))
            m_message = QStringLiteral(":{013}VRM letter group cannot contain Q, I or Z");
        return;
    }
    if (ContainsAnyOf(m_letters, QStringLiteral("IQZ")))
        m_message = QStringLiteral(":{014}VRM letter group cannot contain I, Q or Z");
    else if (m_letters.size() == 1 && ContainsAnyOf(m_letters, QStringLiteral("OU")))
        m_message = QStringLiteral(":{015}VRM single letter group cannot be O or U");
}

} // namespace Quarn
