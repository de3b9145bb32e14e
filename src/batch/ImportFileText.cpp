#include "batch/ImportFileText.h"

#include "batch/CodePage1252.h"

#include <QByteArrayView>

#include <cstring>

namespace Quarn {

namespace {

constexpr qsizetype BlockBytes = 1024 * 1024;
constexpr char ByteOrderMark[] = "\xef\xbb\xbf";
constexpr qsizetype ByteOrderMarkBytes = sizeof ByteOrderMark - 1;

} // namespace

ImportFileText::ImportFileText(Source source)
    : m_source(std::move(source))
{
    m_block.resize(BlockBytes);
}

// Reads the next block; false at the end of the file.
bool ImportFileText::Fill()
{
    m_blockStart += m_filled;
    m_position = 0;
    m_filled = 0;
    const qint64 read = m_source(m_block.data(), m_block.size());
    if (read <= 0)
        return false;
    m_filled = static_cast<qsizetype>(read);
    return true;
}

bool ImportFileText::Next(Line &line)
{
    if (m_ended)
        return false;
    if (!m_started) {
        m_started = true;
        // The mark is told from the first bytes, however the reads cut them.
        while (m_filled < ByteOrderMarkBytes) {
            const qint64 read = m_source(m_block.data() + m_filled, m_block.size() - m_filled);
            if (read <= 0)
                break;
            m_filled += static_cast<qsizetype>(read);
        }
        m_utf8 = m_filled >= ByteOrderMarkBytes
                 && std::memcmp(m_block.constData(), ByteOrderMark, ByteOrderMarkBytes) == 0;
        m_position = m_utf8 ? ByteOrderMarkBytes : 0;
    }
    m_partial.clear();
    for (;;) {
        if (m_position >= m_filled && !Fill()) {
            m_ended = true;
            if (m_partial.isEmpty())
                return false;
            line = {Decoded(m_partial.constData(), m_partial.size()), m_blockStart, false};
            return true;
        }
        if (m_afterReturn) {
            m_afterReturn = false;
            if (m_block.at(m_position) == '\n')
                ++m_position;
            continue;
        }
        const char *data = m_block.constData();
        qsizetype end = m_position;
        while (end < m_filled && data[end] != '\r' && data[end] != '\n')
            ++end;
        const qsizetype length = end - m_position;
        if (m_partial.size() + length > LongestLineBytes) {
            const qsizetype kept = LongestLineBytes - m_partial.size();
            m_partial.append(data + m_position, kept);
            m_ended = true;
            line = {Decoded(m_partial.constData(), m_partial.size()),
                    m_blockStart + m_position + kept,
                    true};
            return true;
        }
        if (end == m_filled) {
            m_partial.append(data + m_position, length);
            m_position = end;
            continue;
        }
        m_afterReturn = data[end] == '\r';
        m_position = end + 1;
        if (m_partial.isEmpty()) {
            line = {Decoded(data + end - length, length), m_blockStart + m_position, false};
        } else {
            m_partial.append(data + end - length, length);
            line = {
                Decoded(m_partial.constData(), m_partial.size()), m_blockStart + m_position, false};
        }
        // A CR LF counts as one end: its LF is taken now when it is at hand.
        if (m_afterReturn && m_position < m_filled) {
            m_afterReturn = false;
            if (data[m_position] == '\n') {
                ++m_position;
                ++line.end;
            }
        }
        return true;
    }
}

QString ImportFileText::Decoded(const char *data, qsizetype size) const
{
    if (m_utf8)
        return QString::fromUtf8(QByteArrayView(data, size));
    return DecodeWindows1252(QByteArray::fromRawData(data, size));
}

} // namespace Quarn
