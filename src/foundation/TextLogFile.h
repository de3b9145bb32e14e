#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace Quarn {

// An append-only text log: each line is a time stamp, a separator and a
// text, ended by CR LF. Lines are kept in memory and written in batches (the
// file is opened once per batch), optionally into a file named by the date
// of the batch's first line. Writing never raises: lines that cannot be
// written are lost.
class TextLogFile : public QObject
{
    Q_OBJECT

public:
    explicit TextLogFile(QObject *parent = nullptr);
    ~TextLogFile() override;

    bool IsOpen() const { return m_open; }

    QString ID() const { return m_id; }
    void SetID(const QString &id) { m_id = id; }

    // A pattern in the program's date letters (FormatDateText); an empty
    // pattern writes lines without time stamp.
    void SetTimeStampFormat(const QString &format) { m_timeStampFormat = format; }
    // Makes the buffer hold size lines (at least one); buffered lines are discarded.
    void SetBufferSize(int size);

    // The file to write; leaves dated mode.
    void SetPathAndName(const QString &path);
    // The file the buffer was last written to; empty before the first batch.
    QString GetPathAndName() const { return m_lastWrittenPath; }
    // Why a batch could not be written to the file (a link at its name, for
    // one); empty while every batch was.
    QString WriteFailure() const { return m_writeFailure; }
    // Between time stamp and text; with escaping, a text that holds the
    // separator is written in double quotes.
    void SetSeparator(const QString &separator, bool escapeSeparator);
    QString Separator() const { return m_separator; }
    // The file becomes the folder, "/" and the prefix, followed by the date
    // of each batch's first line as "yymmdd" and ".LOG".
    void SetDatedPathAndName(const QString &folder, const QString &prefix);

    // Starts accepting lines (setting the path first when one is given); no file is touched.
    void OpenLogFile(const QString &path = QString());
    // Outside dated mode: closes the log (writing what is buffered) and deletes its file.
    void EraseLogFile();
    // Writes what is buffered; lines are no longer accepted.
    void CloseLogFile();
    // Adds a line; a closed log drops it.
    void WriteToLog(const QString &text);

    // A line that arrives while another is being added (from a handler of
    // MessageWritten) waits for it, letting events run, for up to `attempts`
    // waits of `milliseconds` each, then is dropped. 20 waits of 200 ms unless set.
    void SetBusyWait(int attempts, quint32 milliseconds);

signals:
    // Every line accepted, with its time stamp as written (empty without a
    // time stamp format) and the log's ID.
    void MessageWritten(const QString &text, const QString &timeStamp, const QString &id);

private:
    struct Entry
    {
        QDateTime time;
        QString text;
    };

    void WriteBuffer();
    QString FormatTimeStamp(const QDateTime &time) const;

    QString m_pathAndName;
    QString m_lastWrittenPath;
    QString m_writeFailure;
    QList<Entry> m_buffer;
    int m_bufferSize = 10;
    bool m_busy = false;
    bool m_open = false;
    bool m_dated = false;
    QString m_separator = QStringLiteral("\t");
    bool m_escapeSeparator = true;
    QString m_timeStampFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
    QString m_id;
    int m_busyWaitAttempts = 20;
    quint32 m_busyWaitMilliseconds = 200;
};

} // namespace Quarn
