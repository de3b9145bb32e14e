#include "printing/HelpWindow.h"

#include "foundation/FormUtilities.h"
#include "printing/CompiledHelpFile.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Quarn {

namespace {

const QString WindowTitle = QStringLiteral("Quarn Help");

QToolButton *NavigationButton(const QString &name,
                              const QString &text,
                              QStyle::StandardPixmap icon,
                              QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setEnabled(false);
    return button;
}

} // namespace

HelpBrowser::HelpBrowser(std::shared_ptr<CompiledHelpFile> file, QWidget *parent)
    : QTextBrowser(parent)
    , m_file(std::move(file))
{
    setObjectName(QStringLiteral("txtTopic"));
    // Pages link only to each other; anything outside the help file stays closed.
    setOpenExternalLinks(false);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() == QLatin1StringView("qthelp"))
        return m_file->FileData(name);
    return QTextBrowser::loadResource(type, name);
}

void HelpBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    QTextBrowser::doSetSource(name, type);
    if (name.hasFragment()) {
        MakeRoomForSection(name.fragment());
        scrollToAnchor(name.fragment());
    }
}

void HelpBrowser::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (source().hasFragment())
        MakeRoomForSection(source().fragment());
}

void HelpBrowser::MakeRoomForSection(const QString &anchor)
{
    QTextDocument *page = document();
    QTextFrame *root = page->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // The page's own margin, kept the first time the page is seen.
    static constexpr char OwnMargin[] = "quarnOwnBottomMargin";
    if (!page->property(OwnMargin).isValid())
        page->setProperty(OwnMargin, format.bottomMargin());
    const qreal own = page->property(OwnMargin).toReal();
    qreal top = -1;
    for (QTextBlock block = page->begin(); block.isValid() && top < 0; block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().anchorNames().contains(anchor)) {
                top = page->documentLayout()->blockBoundingRect(block).top();
                break;
            }
        }
    }
    qreal margin = own;
    if (top >= 0) {
        const qreal content =
            page->documentLayout()->documentSize().height() - format.bottomMargin() + own;
        margin = std::max(own, top + viewport()->height() - content + own);
    }
    if (qFuzzyCompare(format.bottomMargin() + 1, margin + 1))
        return;
    format.setBottomMargin(margin);
    root->setFrameFormat(format);
}

namespace {

// A window with an owner (a modal dialog asking for help about itself) gets
// the title bar buttons of a window; one without stands alone.
Qt::WindowFlags HelpWindowFlags(const QWidget *owner)
{
    if (!owner)
        return Qt::Window;
    // A window of its own to the window manager, not a dialog of the owner,
    // which the window manager would keep in front: a click on the owner
    // brings the owner in front of it. Owned, it still takes input while
    // the owner is modal.
    return Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
           | Qt::WindowCloseButtonHint;
}

// What the window manager adds around a window not yet shown: the title bar
// above it and the edges.
constexpr QMargins FrameAllowance(2, 28, 2, 2);
// Less room than this beside the caller makes no help window worth reading.
constexpr QSize SmallestBeside(480, 240);

// The room on the screen on one side of the caller's window, inside the
// frame a window placed there gets.
QRect RoomBeside(const QRect &caller, const QRect &screen, Qt::Edge side)
{
    QRect room = screen;
    switch (side) {
    case Qt::RightEdge:
        room.setLeft(caller.right() + 1);
        break;
    case Qt::LeftEdge:
        room.setRight(caller.left() - 1);
        break;
    case Qt::TopEdge:
        room.setBottom(caller.top() - 1);
        break;
    case Qt::BottomEdge:
        room.setTop(caller.bottom() + 1);
        break;
    }
    return room.marginsRemoved(FrameAllowance);
}

} // namespace

HelpWindow::HelpWindow(std::shared_ptr<CompiledHelpFile> file, QWidget *owner)
    : QWidget(owner, HelpWindowFlags(owner))
    , m_file(std::move(file))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowTitle);

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    m_back = NavigationButton(
        QStringLiteral("cmdBack"), QStringLiteral("&Back"), QStyle::SP_ArrowBack, this);
    m_forward = NavigationButton(
        QStringLiteral("cmdForward"), QStringLiteral("&Forward"), QStyle::SP_ArrowForward, this);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    m_navigation = new QTabWidget(splitter);
    m_navigation->setObjectName(QStringLiteral("tabNavigation"));
    m_browser = new HelpBrowser(m_file, splitter);
    splitter->addWidget(m_navigation);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});
    layout->addWidget(splitter);

    QHelpEngine &engine = m_file->Engine();
    QHelpContentWidget *contents = engine.contentWidget();
    contents->setParent(m_navigation);
    m_navigation->addTab(contents, QStringLiteral("&Contents"));
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpWindow::ShowTopic);
    connect(engine.contentModel(), &QHelpContentModel::contentsCreated, contents, [contents] {
        contents->expandAll();
    });
    BuildIndexPage();
    BuildSearchPage();

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::UpdateTitle);
    // The contents follow the page shown.
    connect(m_browser, &QTextBrowser::sourceChanged, contents, [contents](const QUrl &topic) {
        const QModelIndex entry = contents->indexOf(topic);
        if (entry.isValid())
            contents->setCurrentIndex(entry);
    });
    StartAtSize(this, {920, 640});
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    // A tool window with nothing to save: Esc closes it.
    if (!HandleEscape(this, event))
        QWidget::keyPressEvent(event);
}

HelpWindow::~HelpWindow()
{
    // The help engine's widgets use the engine to the end: they go before it.
    delete m_navigation;
}

void HelpWindow::BuildIndexPage()
{
    auto *page = new QWidget(m_navigation);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("&Look for:"), page);
    m_lookFor = new QLineEdit(page);
    m_lookFor->setObjectName(QStringLiteral("txtLookFor"));
    label->setBuddy(m_lookFor);
    QHelpIndexWidget *index = m_file->Engine().indexWidget();
    index->setParent(page);
    layout->addWidget(label);
    layout->addWidget(m_lookFor);
    layout->addWidget(index);
    m_navigation->addTab(page, QStringLiteral("&Index"));
    connect(m_lookFor, &QLineEdit::textChanged, index, [index](const QString &text) {
        index->filterIndices(text);
    });
    connect(m_lookFor, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this, [this](const QHelpLink &document) {
        ShowTopic(document.url);
    });
    connect(index,
            &QHelpIndexWidget::documentsActivated,
            this,
            [this](const QList<QHelpLink> &documents) {
                if (!documents.isEmpty())
                    ShowTopic(documents.constFirst().url);
            });
}

void HelpWindow::BuildSearchPage()
{
    QHelpSearchEngine *search = m_file->Engine().searchEngine();
    auto *page = new QWidget(m_navigation);
    auto *layout = new QVBoxLayout(page);
    QHelpSearchQueryWidget *query = search->queryWidget();
    QHelpSearchResultWidget *results = search->resultWidget();
    query->setParent(page);
    results->setParent(page);
    layout->addWidget(query);
    layout->addWidget(results);
    m_navigation->addTab(page, QStringLiteral("&Search"));
    connect(query, &QHelpSearchQueryWidget::search, this, [this, query] {
        Search(query->searchInput());
    });
    connect(results, &QHelpSearchResultWidget::requestShowLink, this, &HelpWindow::ShowTopic);
}

void HelpWindow::Search(const QString &query)
{
    // The index is built as the help file is registered; a search made
    // before it is ready waits for it instead of finding nothing.
    m_file->WaitForSearchIndex();
    m_file->Engine().searchEngine()->search(query);
}

QUrl HelpWindow::CurrentTopic() const
{
    return m_browser->source();
}

QString HelpWindow::TopicText() const
{
    return m_browser->toPlainText();
}

void HelpWindow::ShowTopic(const QUrl &topic)
{
    const QUrl shown = topic.isEmpty() ? m_file->DefaultTopic() : topic;
    if (!shown.isEmpty())
        m_browser->setSource(shown);
}

void HelpWindow::ShowMissingTopic(qint32 helpContextId)
{
    m_browser->setHtml(QStringLiteral("<h2>No help for this screen</h2>"
                                      "<p>The help file has no topic for help context %1. "
                                      "Choose a topic from the contents or the index.</p>")
                           .arg(helpContextId));
    UpdateTitle();
}

void HelpWindow::ShowContents()
{
    m_navigation->setCurrentIndex(0);
    if (m_browser->source().isEmpty())
        ShowTopic(QUrl());
}

void HelpWindow::ShowIndex()
{
    m_navigation->setCurrentIndex(1);
    m_lookFor->setFocus();
}

void HelpWindow::ShowSearch(const QString &query, bool execute)
{
    m_navigation->setCurrentIndex(2);
    m_file->Engine().searchEngine()->queryWidget()->setSearchInput(query);
    if (execute && !query.isEmpty())
        Search(query);
}

void HelpWindow::OpenCentredOn(QWidget *caller)
{
    m_caller = caller;
}

void HelpWindow::SetOwner(QWidget *owner)
{
    const QPoint place = pos();
    setParent(owner, HelpWindowFlags(owner));
    move(place);
}

void HelpWindow::Present()
{
    if (!m_placed) {
        m_placed = true;
        if (!PlaceBesideCaller())
            CentreOnOwner(this, m_caller);
        // Whatever the window manager makes of the place asked for.
        KeepWholeOnScreen(this);
    }
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool HelpWindow::PlaceBesideCaller()
{
    // A dialog asks for help about itself: the help goes beside it, in the
    // largest room the screen has there, so that it covers none of it.
    if (!m_caller || !m_caller->isVisible() || !qobject_cast<QDialog *>(m_caller->window()))
        return false;
    const QScreen *screen = m_caller->screen();
    if (!screen)
        return false;
    const QRect caller = m_caller->window()->frameGeometry();
    // The least the window's contents take, as its layout will enforce it
    // once they are styled.
    ensurePolished();
    if (layout())
        layout()->activate();
    const QSize smallest = SmallestBeside.expandedTo(minimumSizeHint()).expandedTo(minimumSize());
    // The window and its frame fit the room whether a move places its frame
    // or its inside: a window not yet shown may have either.
    QRect best;
    for (const Qt::Edge side : {Qt::RightEdge, Qt::LeftEdge, Qt::BottomEdge, Qt::TopEdge}) {
        const QRect room = RoomBeside(caller, screen->availableGeometry(), side);
        const QSize fit = room.size().shrunkBy(FrameAllowance);
        if (fit.width() < smallest.width() || fit.height() < smallest.height())
            continue;
        if (best.isNull() || room.width() * room.height() > best.width() * best.height())
            best = room;
    }
    if (best.isNull())
        return false;
    const QSize size = this->size().boundedTo(best.size().shrunkBy(FrameAllowance));
    // Nearest the caller along the side it is on.
    QRect placed(QPoint(0, 0), size.grownBy(FrameAllowance));
    placed.moveCenter(caller.center());
    placed.moveLeft(std::clamp(placed.left(), best.left(), best.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), best.top(), best.bottom() + 1 - placed.height()));
    const QSize before = this->size();
    resize(size);
    // A window that cannot be made that small goes back to being centred.
    if (this->size() != size) {
        resize(before);
        return false;
    }
    move(placed.topLeft());
    return true;
}

void HelpWindow::UpdateTitle()
{
    const QString topic = m_browser->documentTitle();
    setWindowTitle(topic.isEmpty() ? WindowTitle : topic + QStringLiteral(" - ") + WindowTitle);
}

} // namespace Quarn
