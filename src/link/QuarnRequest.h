#pragma once

#include "link/KeyedList.h"
#include "link/QuarnBodyLine.h"
#include "link/QuarnRequestHeader.h"

#include <QString>

#include <memory>
#include <utility>

namespace Quarn {

class LogLines;

// The namespace of the service's message schema, on every request's root.
extern const QString QuarnSchemaNamespace;

// One message to the server: a header and body lines, sent once by the
// transport. The header is shared with whoever made it, so a change made
// through either (the batch's control reference, the test flag) is sent.
class QuarnRequest
{
public:
    QuarnRequest();

    // Null until AddHeader.
    std::shared_ptr<QuarnRequestHeader> GetHeader() const { return m_header; }
    void AddHeader(std::shared_ptr<QuarnRequestHeader> header) { m_header = std::move(header); }

    // The log of the exchange, owned by the caller; the transport writes to it.
    void SetLogger(LogLines *log) { m_log = log; }
    LogLines *GetLogger() const { return m_log; }

    bool IsDirty() const;

    // Body lines, keyed "BL0", "BL1", ... in the order added; positions count from 1.
    int Count() const { return m_bodyLines.Count(); }
    QuarnBodyLine &Item(int position) { return m_bodyLines.Item(position); }
    const QuarnBodyLine &Item(int position) const { return m_bodyLines.Item(position); }
    QuarnBodyLine &Item(const QString &key) { return m_bodyLines.Item(key); }
    const QuarnBodyLine &Item(const QString &key) const { return m_bodyLines.Item(key); }
    QString Key(int position) const { return m_bodyLines.Key(position); }
    void Clear() { m_bodyLines.Clear(); }
    void Add(const QuarnBodyLine &line) { m_bodyLines.Add(line); }
    void AddNewBodyLine(const QString &xml) { m_bodyLines.Add(QuarnBodyLine(xml)); }

    // Encloses the body lines in an element of this name when there are any.
    void SetBodyStructureElement(const QString &name) { m_bodyStructureElement = name; }

    // The whole document, declaration first unless the settings leave it out.
    QString ToXMLString() const;
    QString ToXMLString(bool writeDeclaration) const;
    // The same with every password masked, for logs and debug copies.
    QString ToMaskedXMLString() const;

private:
    std::shared_ptr<QuarnRequestHeader> m_header;
    LogLines *m_log = nullptr;
    KeyedList<QuarnBodyLine> m_bodyLines{QStringLiteral("BL")};
    QString m_bodyStructureElement;
};

} // namespace Quarn
