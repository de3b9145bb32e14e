#pragma once

#include <QByteArray>
#include <QString>

namespace Quarn {

// The lines of an import file, held as its bytes (one copy of the file) and
// each decoded as it is reached, so that memory grows with the file once and
// with its longest line. A file that begins with the UTF-8 byte order mark
// is UTF-8, read without the mark; any other is Windows-1252. A line ends at
// CR LF, at a lone CR or at a lone LF (files written on other systems); a
// last line without an end still counts.
class ImportFileText
{
public:
    void Load(QByteArray bytes);
    void Release() { m_bytes = QByteArray(); }
    qint64 Size() const { return m_bytes.size(); }

    // Calls visit with each line and the position in the file after its
    // end, in order, while visit returns true.
    template<typename Visit>
    void ForEachLine(Visit visit) const
    {
        const char *data = m_bytes.constData();
        const qsizetype size = m_bytes.size();
        qsizetype start = m_start;
        for (qsizetype position = m_start; position < size; ++position) {
            const char byte = data[position];
            if (byte != '\r' && byte != '\n')
                continue;
            const qsizetype end = position;
            if (byte == '\r' && position + 1 < size && data[position + 1] == '\n')
                ++position;
            if (!visit(Decoded(start, end), position + 1))
                return;
            start = position + 1;
        }
        if (start < size)
            visit(Decoded(start, size), size);
    }

private:
    QString Decoded(qsizetype from, qsizetype to) const;

    QByteArray m_bytes;
    bool m_utf8 = false;
    qsizetype m_start = 0;
};

} // namespace Quarn
