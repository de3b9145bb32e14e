#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <functional>
#include <optional>

namespace Quarn {

// The lines of an import file, read as a stream: a block of the file at a
// time, each line decoded as it is reached, so that memory holds one block
// and one line whatever the size of the file. A file that begins with the
// UTF-8 byte order mark is UTF-8, read without the mark; any other is
// Windows-1252. A line ends at CR LF, at a lone CR or at a lone LF (files
// written on other systems); a last line without an end still counts.
// A CR LF is one line end wherever it falls against the blocks.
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
        // The positions in the file of the line's first byte and of the
        // byte after its line break (after its last byte when it has none).
        qint64 start = 0;
        qint64 end = 0;
        // It ends with a whole line break. A file's last line has none, or
        // ends in a CR that may yet be followed by the LF of a CR LF.
        bool ended = false;
        // The line was longer than LongestLineBytes: text holds its start.
        bool cut = false;
        // For the line that runs over the end of what an earlier import
        // read (SetEarlierEnd): its text as that import read it.
        std::optional<QString> earlierText;
    };

    // Where the lines given so far end in the file, and the SHA-256 of the
    // file's bytes up to there, in hexadecimal.
    struct Span
    {
        qint64 end = 0;
        QByteArray digest;
    };

    static constexpr qsizetype LongestLineBytes = 64 * 1024;

    explicit ImportFileText(Source source);

    // The next line, false at the end of the file (or after a cut line).
    bool Next(Line &line);

    // An earlier import read the file's first bytes up to end: the line
    // that began before it and ends after it carries its earlier text.
    void SetEarlierEnd(qint64 end) { m_earlierEnd = end; }

    // Through the last line given, and through the last line given that
    // ended with a line break.
    Span Given() const;
    Span Ended() const;

private:
    bool Fill();
    void Start();
    bool
    GiveLine(Line &line, const char *rest, qsizetype restBytes, qsizetype textBytes, bool ended);
    QString Decoded(const char *data, qsizetype size) const;

    Source m_source;
    QByteArray m_block;
    qsizetype m_position = 0;
    qsizetype m_filled = 0;
    // The file's position of the block's start.
    qint64 m_blockStart = 0;
    // The bytes of a line that runs over the end of a block, from the
    // blocks before (a CR at a block's end among them, until the next
    // block tells whether an LF follows).
    QByteArray m_carried;
    bool m_started = false;
    bool m_ended = false;
    bool m_utf8 = false;
    qint64 m_earlierEnd = 0;
    // Of the bytes of the lines given.
    QCryptographicHash m_digest{QCryptographicHash::Sha256};
    qint64 m_givenEnd = 0;
    // Taken before a last line without a whole line break was given.
    std::optional<Span> m_lastEnded;
};

} // namespace Quarn
