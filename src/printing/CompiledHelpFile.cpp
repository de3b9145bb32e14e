/*
 * Opens one compiled help file through a Qt help engine and answers lookups of topics and file
 * data. The constructor registers the file in a collection inside the temporary folder, takes the
 * list of the files inside it and starts the search indexing. Lookups by context id and keyword
 * ask the engine, while those by path walk the stored list. The indexing reports its end through a
 * shared flag, which WaitForSearchIndex reads.
 */
#include "printing/CompiledHelpFile.h"

#include "foundation/AppError.h"
#include "platform/ProgramFolder.h"
#include "printing/HelpConstants.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHelpEngine>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QTimer>

namespace Quarn {

namespace {

QList<QUrl> UrlsOf(const QList<QHelpLink> &links)
{
    QList<QUrl> urls;
    for (const QHelpLink &link : links)
        urls.append(link.url);
    return urls;
}

} // namespace

QString HelpFileRemedy()
{
    return QStringLiteral("The help file Quarn.qch is looked for in the program folder ")
           + ProgramFolder() + QStringLiteral(", then beside the program in ")
           + QCoreApplication::applicationDirPath()
           + QStringLiteral(". To put it back, install the program again (make install puts "
                            "Quarn.qch beside the program), or copy Quarn.qch from a build's "
                            "help folder (build/help) into the program folder.");
}

CompiledHelpFile::CompiledHelpFile(const QString &path)
    : m_path(path)
{
    const QString unreadable =
        QStringLiteral("The help file ") + path + QStringLiteral(" cannot be read.");
    // The namespace is read before an engine exists; an empty one means the file is no usable help
    // file. It also selects the files listed below.
    const QString nameSpace = QHelpEngineCore::namespaceName(path);
    if (!m_workFolder.isValid() || nameSpace.isEmpty())
        throw AppError(AppErrorBase,
                       unreadable + QLatin1Char('\n') + HelpFileRemedy(),
                       QStringLiteral("CompiledHelpFile"));
    m_engine = std::make_unique<QHelpEngine>(m_workFolder.filePath(QStringLiteral("quarn.qhc")));
    // The engine's own collection is made here, so it must be writable.
    m_engine->setReadOnly(false);
    // The first setupData opens the collection that the registration writes to; the second makes
    // the engine take in the newly registered file.
    if (!m_engine->setupData() || !m_engine->registerDocumentation(path) || !m_engine->setupData())
        throw AppError(AppErrorBase,
                       unreadable + QLatin1Char('\n') + m_engine->error() + QLatin1Char('\n')
                           + HelpFileRemedy(),
                       QStringLiteral("CompiledHelpFile"));
    m_files = m_engine->files(nameSpace, QString());
    QHelpSearchEngine *search = m_engine->searchEngine();
    // Connected before the indexing starts, so its end cannot be missed. The lambda holds its own
    // share of the flag, because m_searchIndexed is destroyed before the engine.
    QObject::connect(search,
                     &QHelpSearchEngine::indexingFinished,
                     m_engine.get(),
                     [indexed = m_searchIndexed] { *indexed = true; });
    search->reindexDocumentation();
}

bool CompiledHelpFile::WaitForSearchIndex() const
{
    if (*m_searchIndexed)
        return true;
    constexpr int IndexingTimeout = 60'000; // milliseconds
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(
        m_engine->searchEngine(), &QHelpSearchEngine::indexingFinished, &loop, &QEventLoop::quit);
    // Either signal ends the loop, so the flag, not the loop's end, decides the result. After a
    // timeout a later call waits afresh.
    timeout.start(IndexingTimeout);
    // The index may have been finished while the connections were made.
    if (!*m_searchIndexed)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return *m_searchIndexed;
}

// Defined here because the header only forward-declares QHelpEngine, and unique_ptr needs the
// complete type to delete it.
CompiledHelpFile::~CompiledHelpFile() = default;

QUrl CompiledHelpFile::TopicOfContextId(qint32 helpContextId) const
{
    const QList<QHelpLink> links = m_engine->documentsForIdentifier(HelpKeywordId(helpContextId));
    return links.isEmpty() ? QUrl() : links.constFirst().url;
}

QList<QUrl> CompiledHelpFile::TopicsOfKeyword(const QString &keyword) const
{
    return UrlsOf(m_engine->documentsForKeyword(keyword.trimmed()));
}

QUrl CompiledHelpFile::DefaultTopic() const
{
    const QUrl index = FileUrl(QStringLiteral("index.html"));
    if (!index.isEmpty())
        return index;
    for (const QUrl &file : m_files) {
        if (file.path().endsWith(QLatin1StringView(".html"), Qt::CaseInsensitive))
            return file;
    }
    return QUrl();
}

QUrl CompiledHelpFile::FileUrl(const QString &pathInside) const
{
    // The leading slash makes whole names match: "index.html" finds "/doc/index.html" but not
    // "/doc/myindex.html". The first match in m_files wins.
    const QString ending = QLatin1Char('/') + pathInside;
    for (const QUrl &file : m_files) {
        if (file.path().endsWith(ending, Qt::CaseInsensitive))
            return file;
    }
    return QUrl();
}

QByteArray CompiledHelpFile::FileData(const QUrl &url) const
{
    return m_engine->fileData(url);
}

} // namespace Quarn
