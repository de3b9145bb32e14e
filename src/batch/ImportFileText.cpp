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

void ImportFileText::Start()
{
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
    if (!m_utf8)
        return;
    m_position = ByteOrderMarkBytes;
    m_digest.addData(QByteArrayView(ByteOrderMark, ByteOrderMarkBytes));
    m_givenEnd = ByteOrderMarkBytes;
}

bool ImportFileText::Next(Line &line)
{
    if (m_ended)
        return false;
    if (!m_started)
        Start();
    m_carried.clear();
    for (;;) {
        if (m_position >= m_filled && !Fill()) {
            m_ended = true;
            if (m_carried.isEmpty())
                return false;
            m_lastEnded = Given();
            const qsizetype textBytes = m_carried.size() - (m_carried.endsWith('\r') ? 1 : 0);
            return GiveLine(line, nullptr, 0, textBytes, false);
        }
        const char *data = m_block.constData();
        if (m_carried.endsWith('\r')) {
            // A CR ended the block before: an LF opening this one is its pair.
            const qsizetype pair = data[m_position] == '\n' ? 1 : 0;
            m_position += pair;
            return GiveLine(line, data, pair, m_carried.size() - 1, true);
        }
        qsizetype end = m_position;
        while (end < m_filled && data[end] != '\r' && data[end] != '\n')
            ++end;
        const qsizetype length = end - m_position;
        if (m_carried.size() + length > LongestLineBytes) {
            const qsizetype kept = LongestLineBytes - m_carried.size();
            m_carried.append(data + m_position, kept);
            m_ended = true;
            line = {Decoded(m_carried.constData(), m_carried.size()),
                    m_givenEnd,
                    m_blockStart + m_position + kept,
                    false,
                    true,
                    std::nullopt};
            return true;
        }
        if (end == m_filled) {
            m_carried.append(data + m_position, length);
            m_position = end;
            continue;
        }
        qsizetype lineBreak = 1;
        if (data[end] == '\r') {
            // Whether an LF follows is for the next block to tell.
            if (end + 1 == m_filled) {
                m_carried.append(data + m_position, length + 1);
                m_position = m_filled;
                continue;
            }
            if (data[end + 1] == '\n')
                lineBreak = 2;
        }
        const char *rest = data + m_position;
        m_position = end + lineBreak;
        return GiveLine(line, rest, length + lineBreak, m_carried.size() + length, true);
    }
}

// The line is the bytes carried from the blocks before and the rest given
// here; its text is their first textBytes, without the line break.
bool ImportFileText::GiveLine(
    Line &line, const char *rest, qsizetype restBytes, qsizetype textBytes, bool ended)
{
    const qint64 start = m_givenEnd;
    const qint64 end = start + m_carried.size() + restBytes;
    QByteArray joined;
    if (!m_carried.isEmpty()) {
        joined = m_carried;
        joined.append(rest, restBytes);
    }
    const char *bytes = m_carried.isEmpty() ? rest : joined.constData();
    line.text = Decoded(bytes, textBytes);
    line.start = start;
    line.end = end;
    line.ended = ended;
    line.cut = false;
    line.earlierText.reset();
    if (start < m_earlierEnd && m_earlierEnd < end) {
        // What the earlier import read ended inside the line, or between
        // the CR and the LF of its end.
        qsizetype earlierBytes = static_cast<qsizetype>(m_earlierEnd - start);
        if (earlierBytes > textBytes)
            earlierBytes = textBytes;
        line.earlierText = Decoded(bytes, earlierBytes);
    }
    m_digest.addData(QByteArrayView(bytes, end - start));
    m_givenEnd = end;
    return true;
}

ImportFileText::Span ImportFileText::Given() const
{
    return {m_givenEnd, m_digest.result().toHex()};
}

ImportFileText::Span ImportFileText::Ended() const
{
    return m_lastEnded ? *m_lastEnded : Given();
}

QString ImportFileText::Decoded(const char *data, qsizetype size) const
{
    if (m_utf8)
        return QString::fromUtf8(QByteArrayView(data, size));
    return DecodeWindows1252(QByteArray::fromRawData(data, size));
}

} // namespace Quarn
