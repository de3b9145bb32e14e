#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace Quarn {

// The lines of an import file, read as a stream: a block of the file at a
// time, each line decoded as it is reached, so that memory holds one block
// and one line whatever the size of the file. A file that begins with the
// UTF-8 byte order mark is UTF-8, read without the mark; any other is
// Windows-1252. A line ends at CR LF, at a lone CR or at a lone LF (files
// written on other systems); a last line without an end still counts.
//
// A line longer than LongestLineBytes is cut there and the reading ends:
// the rest of it is never read into memory.
class ImportFileText
{
public:
    // Reads up to the number of bytes asked into the buffer; gives how many,
    // 0 at the end of the file. A failure is raised by the source.
    using Source = std::function<qint64(char *into, qint64 most)>;

    struct Line
    {
        QString text;
        // The position in the file after the line's end.
        qint64 end = 0;
        // The line was longer than LongestLineBytes: text holds its start.
        bool cut = false;
    };

    static constexpr qsizetype LongestLineBytes = 64 * 1024;

    explicit ImportFileText(Source source);

    // The next line, false at the end of the file (or after a cut line).
    bool Next(Line &line);

private:
    bool Fill();
    QString Decoded(const char *data, qsizetype size) const;

    Source m_source;
    QByteArray m_block;
    qsizetype m_position = 0;
    qsizetype m_filled = 0;
    // The file's position of the block's start.
    qint64 m_blockStart = 0;
    // The start of a line that runs over the end of a block.
    QByteArray m_partial;
    bool m_started = false;
    bool m_ended = false;
    bool m_utf8 = false;
    // A CR ended the last line: an LF next belongs to it.
    bool m_afterReturn = false;
};

} // namespace Quarn
