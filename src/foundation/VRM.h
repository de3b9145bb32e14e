#pragma once

#include <QString>

namespace Quarn {

// Decides whether a vehicle registration mark has one of the formats the
// enquiry service accepts. Validate returns the normalised mark (no blanks,
// upper case) when it is valid, otherwise a message that begins with ":".
// The working values of a check live in the object, so one object checks one
// mark at a time.
class VRM
{
public:
    QString Validate(const QString &mark);

private:
    enum class Form {
        Other,
        Prefix,
        Suffix,
    };

    void SplitIntoGroups();
    bool IsCurrentFormat() const;
    static bool ContainsAnyOf(const QString &text, const QString &set);
    void CheckShape();
    void CheckLetters();

    QString m_mark;
    QString m_group1;
    QString m_group2;
    QString m_group3;
    QString m_digits;  // D
    QString m_letters; // L
    Form m_form = Form::Other;
    QString m_prefix;
    QString m_suffix;
    QString m_message;
    bool m_lettersFirst = false; // two groups, letters before digits
    bool m_current = false;      // three groups of the current form
};

// The program-wide checker behind ValidateVRM, created on first use.
VRM &GlobalVRM();
// Releases the program-wide checker; ReleaseGlobals does so with the other
// program-wide objects. A later use creates a new one.
void ReleaseGlobalVRM();
bool GlobalVRMExists();

} // namespace Quarn
