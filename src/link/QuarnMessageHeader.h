#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace Quarn {

// The fields that request and reply headers share. A header remembers its
// fields as they were when it was made, and IsDirty tells whether any has
// changed since (texts ignoring letter case).
class QuarnMessageHeader
{
public:
    // A request's stamp is in UTC, a reply's in local time; invalid for none.
    QDateTime MessageTimeStamp() const { return m_current.messageTimeStamp; }
    void SetMessageTimeStamp(const QDateTime &value);
    QString MessageType() const { return m_current.messageType; }
    void SetMessageType(const QString &value);
    QString MessageVersion() const { return m_current.messageVersion; }
    void SetMessageVersion(const QString &value);
    QString UserName() const { return m_current.userName; }
    void SetUserName(const QString &value);
    // In clear: a header's text must reach only the transport, or be masked.
    QString Password() const { return m_current.password; }
    void SetPassword(const QString &value);
    bool IsTest() const { return m_current.isTest; }
    void SetIsTest(bool value);
    std::int32_t ControlReference() const { return m_current.controlReference; }
    void SetControlReference(std::int32_t value);

    bool IsDirty() const { return m_isDirty; }

protected:
    QuarnMessageHeader() = default;
    ~QuarnMessageHeader() = default;

    // For the fields a kind of header adds.
    void SetText(QString &current, const QString &saved, const QString &value);

private:
    struct Fields
    {
        QDateTime messageTimeStamp;
        QString messageType;
        QString messageVersion;
        QString userName;
        QString password;
        bool isTest = false;
        std::int32_t controlReference = 0;
    };

    Fields m_current;
    Fields m_saved;
    bool m_isDirty = false;
};

} // namespace Quarn
