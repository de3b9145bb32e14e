/*
 * Stores the shared header fields and notes whether any departs from its saved value. Every setter
 * goes through SetTracked, which compares by type with a Differs overload. The flag only turns on:
 * putting a field back to its saved value does not clear it.
 */
#include "link/QuarnMessageHeader.h"

namespace Quarn {

namespace {

// Texts differ only when they differ in more than letter case.
template<typename T>
bool Differs(const T &value, const T &saved)
{
    return value != saved;
}

// Has to be declared before SetTracked, or the template above would be chosen for texts and letter
// case would count.
bool Differs(const QString &value, const QString &saved)
{
    return value.compare(saved, Qt::CaseInsensitive) != 0;
}

template<typename T>
void SetTracked(T &current, const T &saved, const T &value, bool &changed)
{
    // Stored even when only the case differs: "ack" over a saved "ACK" is kept but sets no flag.
    current = value;
    if (Differs(value, saved))
        changed = true;
}

} // namespace

void QuarnMessageHeader::SetMessageTimeStamp(const QDateTime &value)
{
    SetTracked(m_current.messageTimeStamp, m_saved.messageTimeStamp, value, m_isDirty);
}

void QuarnMessageHeader::SetMessageType(const QString &value)
{
    SetTracked(m_current.messageType, m_saved.messageType, value, m_isDirty);
}

void QuarnMessageHeader::SetMessageVersion(const QString &value)
{
    SetTracked(m_current.messageVersion, m_saved.messageVersion, value, m_isDirty);
}

void QuarnMessageHeader::SetUserName(const QString &value)
{
    SetTracked(m_current.userName, m_saved.userName, value, m_isDirty);
}

void QuarnMessageHeader::SetPassword(const QString &value)
{
    SetTracked(m_current.password, m_saved.password, value, m_isDirty);
}

void QuarnMessageHeader::SetIsTest(bool value)
{
    SetTracked(m_current.isTest, m_saved.isTest, value, m_isDirty);
}

void QuarnMessageHeader::SetControlReference(std::int32_t value)
{
    SetTracked(m_current.controlReference, m_saved.controlReference, value, m_isDirty);
}

// Lets a derived header track its own texts under the private flag.
void QuarnMessageHeader::SetText(QString &current, const QString &saved, const QString &value)
{
    SetTracked(current, saved, value, m_isDirty);
}

} // namespace Quarn
