/*
 * Keeps one help front end for the whole program and, apart from it, the name of the chosen help
 * file, so the front end can be dropped and made again with the same file. A display hands the
 * file, topic and window name to HTMLHelp first and then asks it to show them. When no HTMLHelp
 * object exists, displays return silently.
 */
#include "printing/HHelper.h"

#include "foundation/GlobalDeclarations.h"
#include "printing/HTMLHelp.h"

#include <QApplication>
#include <QWidget>

namespace Quarn {

namespace {

const QString MainWindowName = QStringLiteral("Main");

std::unique_ptr<HHelper> &ProgramWideHelper()
{
    static std::unique_ptr<HHelper> helper;
    return helper;
}

QString &ProgramHelpFile()
{
    static QString file;
    return file;
}

// The end of the run: the front end goes, and so does the choice.
void ReleaseProgramHelp()
{
    ProgramHelpFile().clear();
    ReleaseHelp();
}

} // namespace

HHelper::HHelper() = default;

HHelper::~HHelper()
{
    if (m_htmlHelp)
        m_htmlHelp->HHClose();
}

HHelper &HHelper::Instance()
{
    auto &helper = ProgramWideHelper();
    if (!helper) {
        helper = std::make_unique<HHelper>();
        helper->SetHelpFile(ProgramHelpFile());
        // Registered at each creation; this release also forgets the file name, which ReleaseHelp
        // alone keeps.
        RegisterGlobalRelease(GlobalObject::HelpFrontEnd, &ReleaseProgramHelp);
    }
    return *helper;
}

void HHelper::SetHelpFile(const QString &fileName)
{
    // The windows of an earlier file stay open.
    m_htmlHelp.reset();
    // The ending may stand anywhere in the name here, while HTMLHelp itself tests the last three
    // characters before it displays.
    if (fileName.contains(QLatin1StringView(".QCH"), Qt::CaseInsensitive))
        m_htmlHelp = std::make_unique<HTMLHelp>();
    m_helpFile = fileName;
}

QWidget *HHelper::PrepareCaller(QWidget *callingForm)
{
    // Only a program with windows has modal dialogs.
    QWidget *modal = qobject_cast<QApplication *>(QCoreApplication::instance())
                         ? QApplication::activeModalWidget()
                         : nullptr;
    // Set on each display, because HTMLHelp passes the caller on as owner only while this flag is
    // true.
    m_htmlHelp->SetHHShowOnTop(modal != nullptr);
    if (modal)
        return modal;
    return callingForm ? callingForm->window() : nullptr;
}

void HHelper::DisplayTopic(qint32 topicId, QWidget *callingForm)
{
    if (!HasHelp() || !m_htmlHelp)
        return;
    m_htmlHelp->SetCHMFile(m_helpFile);
    m_htmlHelp->SetHHTopicID(topicId);
    m_htmlHelp->SetHHWindow(MainWindowName);
    m_htmlHelp->HHDisplayTopicID(PrepareCaller(callingForm));
}

void HHelper::DisplayContentsPage(QWidget *callingForm)
{
    if (!HasHelp() || !m_htmlHelp)
        return;
    m_htmlHelp->SetCHMFile(m_helpFile);
    m_htmlHelp->SetHHWindow(MainWindowName);
    m_htmlHelp->HHDisplayContents(PrepareCaller(callingForm));
}

void HHelper::CloseHelpWindow()
{
    if (HasHelp() && m_htmlHelp)
        m_htmlHelp->HHClose();
}

void SetProgramHelpFile(const QString &fileName)
{
    // Stored before Instance is called, so a front end made by that call already starts with this
    // file.
    ProgramHelpFile() = fileName;
    HHelper::Instance().SetHelpFile(fileName);
}

void ReleaseHelp()
{
    ProgramWideHelper().reset();
}

} // namespace Quarn
