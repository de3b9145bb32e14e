#include "TestMain.h"
#include "printing/CompiledHelpFile.h"
#include "printing/HelpConstants.h"

#include <QHelpEngine>
#include <QRegularExpression>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The help file as the build compiles it.
const QString BuiltHelpFile = QString::fromUtf8(QUARN_HELP_FILE);

} // namespace

// The help file as the build compiles it, checked against the program's own
// list of help context ids.
class tst_HelpFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<CompiledHelpFile> m_file;

private slots:
    void initTestCase() { m_file = std::make_unique<CompiledHelpFile>(BuiltHelpFile); }
    void cleanupTestCase() { m_file.reset(); }

    void everyContextIdHasATopic()
    {
        QStringList missing;
        for (qint32 id : HelpContextIds()) {
            const QUrl topic = m_file->TopicOfContextId(id);
            const QString page = QString::fromUtf8(m_file->FileData(topic));
            if (topic.isEmpty() || !page.contains(u"<title>"_s) || !page.contains(u"<h1>"_s))
                missing << QString::number(id);
        }
        QCOMPARE(missing, QStringList{});
    }

    // Every context id has a page of its own.
    void contextIdsLeadToTheirOwnPages()
    {
        QSet<QUrl> topics;
        for (qint32 id : HelpContextIds())
            topics.insert(m_file->TopicOfContextId(id));
        QCOMPARE(topics.size(), HelpContextIds().size());
    }

    void linksBetweenPagesResolve()
    {
        static const QRegularExpression link(u"(?:href|src)=\"([^\"#:]+)"_s);
        const QList<QUrl> pages = m_file->Engine().files(
            QHelpEngineCore::namespaceName(BuiltHelpFile), QString(), u"html"_s);
        // Every page a context id leads to (the set-up wizard's steps lead
        // to sections of one page) is among them.
        QSet<QString> topicPages;
        for (qint32 id : HelpContextIds())
            topicPages.insert(m_file->TopicOfContextId(id).path());
        QVERIFY(pages.size() >= topicPages.size());
        QStringList broken;
        for (const QUrl &page : pages) {
            const QString text = QString::fromUtf8(m_file->FileData(page));
            for (const QRegularExpressionMatch &match : link.globalMatch(text)) {
                const QUrl target = page.resolved(QUrl(match.captured(1)));
                if (m_file->FileData(target).isEmpty())
                    broken << page.fileName() + u" -> "_s + match.captured(1);
            }
        }
        QCOMPARE(broken, QStringList{});
    }

    void keywordsOfTheIndexFindTheirTopics()
    {
        QVERIFY(m_file->TopicsOfKeyword(u"Users"_s)
                    .constFirst()
                    .path()
                    .endsWith(u"admin-users.html"_s));
        QVERIFY(m_file->TopicsOfKeyword(u"no such keyword"_s).isEmpty());
        QVERIFY(m_file->DefaultTopic().path().endsWith(u"/index.html"_s));
    }
};

QUARN_TEST_MAIN(tst_HelpFile)
#include "tst_HelpFile.moc"
