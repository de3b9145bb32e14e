#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <memory>

class QKeyEvent;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace Quarn {

class CompiledHelpFile;

// Shows the pages of a compiled help file: links, pictures and style sheets
// come out of the help file itself; nothing is run.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    HelpBrowser(std::shared_ptr<CompiledHelpFile> file, QWidget *parent);
    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Room below a page's end for the section shown, so that a section near
    // the end is scrolled to the top of the view as one higher up is.
    void MakeRoomForSection(const QString &anchor);

    std::shared_ptr<CompiledHelpFile> m_file;
};

// The program's help window, with a help engine of its own (the engine's
// contents, index and search widgets serve one window): the contents, the index and a full-text search
// of one help file on the left, the topic on the right, with Back and
// Forward. A window stands alone unless it is given an owner, above which it
// then stays.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    HelpWindow(std::shared_ptr<CompiledHelpFile> file, QWidget *owner);
    ~HelpWindow() override;

    const CompiledHelpFile &File() const { return *m_file; }
    QUrl CurrentTopic() const;
    QString TopicText() const;

    // Shows a topic of the help file; an empty url shows the default page.
    void ShowTopic(const QUrl &topic);
    // Says that the help file has no topic for a context id.
    void ShowMissingTopic(qint32 helpContextId);
    // Brings a page of the left side to the front.
    void ShowContents();
    void ShowIndex();
    // The search page; runs the query when asked and it is not empty.
    void ShowSearch(const QString &query, bool execute);
    // Shows the window, above the others.
    void Present();
    // The window first opens centred on this window (none: on the screen).
    void OpenCentredOn(QWidget *caller);
    // Gives the window to another owner (none: it stands alone), keeping
    // its place; Present shows it again.
    void SetOwner(QWidget *owner);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildIndexPage();
    void BuildSearchPage();
    void Search(const QString &query);
    void UpdateTitle();
    // Beside the dialog that opened it, when the screen has room there.
    bool PlaceBesideCaller();

    std::shared_ptr<CompiledHelpFile> m_file;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QTabWidget *m_navigation = nullptr;
    QLineEdit *m_lookFor = nullptr;
    HelpBrowser *m_browser = nullptr;
    QPointer<QWidget> m_caller;
    bool m_placed = false;
};

} // namespace Quarn
