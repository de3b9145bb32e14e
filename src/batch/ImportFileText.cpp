#include "batch/ImportFileText.h"

#include "batch/CodePage1252.h"

#include <QByteArrayView>

namespace Quarn {

void ImportFileText::Load(QByteArray bytes)
{
    static constexpr char ByteOrderMark[] = "\xef\xbb\xbf";
    m_bytes = std::move(bytes);
    m_utf8 = m_bytes.startsWith(ByteOrderMark);
    m_start = m_utf8 ? qsizetype(sizeof ByteOrderMark - 1) : 0;
}

QString ImportFileText::Decoded(qsizetype from, qsizetype to) const
{
    const QByteArrayView line(m_bytes.constData() + from, to - from);
    if (m_utf8)
        return QString::fromUtf8(line);
    return DecodeWindows1252(QByteArray::fromRawData(line.data(), line.size()));
}

} // namespace Quarn
