#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QHelpEngine;

namespace Quarn {

// Where the program looks for its help file and how to put it back, for a
// box that says the help file is missing or cannot be read.
QString HelpFileRemedy();

// One compiled help file (a Qt help file, ".qch"), read through Qt's help
// engine: its topics by context id and by keyword, and the data of the files
// inside it. The engine keeps its working files in a temporary folder of its
// own for as long as the object lives.
class CompiledHelpFile
{
public:
    // Raises an AppError when the file cannot be read as a help file.
    explicit CompiledHelpFile(const QString &path);
    ~CompiledHelpFile();

    CompiledHelpFile(const CompiledHelpFile &) = delete;
    CompiledHelpFile &operator=(const CompiledHelpFile &) = delete;

    QString Path() const { return m_path; }
    QHelpEngine &Engine() const { return *m_engine; }

    // The topic of a context id (through its keyword id); empty when the file
    // has none.
    QUrl TopicOfContextId(qint32 helpContextId) const;
    // The topics of an index keyword.
    QList<QUrl> TopicsOfKeyword(const QString &keyword) const;
    // The page shown when no topic is asked for: "index.html", else the file's
    // first page.
    QUrl DefaultTopic() const;
    // The file of that path inside the help file (as a topic or pop-up file
    // names it); empty when there is none.
    QUrl FileUrl(const QString &pathInside) const;
    QByteArray FileData(const QUrl &url) const;

    // The full-text search index is built as the file is registered, in the
    // background; a search waits for it here, so that the first search of a
    // new window already finds its pages. Returns false when the index was
    // not ready within the time allowed.
    bool WaitForSearchIndex() const;

private:
    QString m_path;
    QTemporaryDir m_workFolder;
    std::unique_ptr<QHelpEngine> m_engine;
    QList<QUrl> m_files;
    std::shared_ptr<bool> m_searchIndexed = std::make_shared<bool>(false);
};

} // namespace Quarn
