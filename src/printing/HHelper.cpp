#include "printing/HHelper.h"

#include "foundation/GlobalDeclarations.h"
#include "printing/HTMLHelp.h"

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
        RegisterGlobalRelease(GlobalObject::HelpFrontEnd, &ReleaseProgramHelp);
    }
    return *helper;
}

void HHelper::SetHelpFile(const QString &fileName)
{
    // The windows of an earlier file stay open.
    m_htmlHelp.reset();
    if (fileName.contains(QLatin1StringView(".QCH"), Qt::CaseInsensitive))
        m_htmlHelp = std::make_unique<HTMLHelp>();
    m_helpFile = fileName;
}

void HHelper::DisplayTopic(qint32 topicId)
{
    if (!HasHelp() || !m_htmlHelp)
        return;
    m_htmlHelp->SetCHMFile(m_helpFile);
    m_htmlHelp->SetHHTopicID(topicId);
    m_htmlHelp->SetHHWindow(MainWindowName);
    m_htmlHelp->HHDisplayTopicID(nullptr);
}

void HHelper::DisplayContentsPage()
{
    if (!HasHelp() || !m_htmlHelp)
        return;
    m_htmlHelp->SetCHMFile(m_helpFile);
    m_htmlHelp->SetHHWindow(MainWindowName);
    m_htmlHelp->HHDisplayContents(nullptr);
}

void HHelper::CloseHelpWindow()
{
    if (HasHelp() && m_htmlHelp)
        m_htmlHelp->HHClose();
}

void SetProgramHelpFile(const QString &fileName)
{
    ProgramHelpFile() = fileName;
    HHelper::Instance().SetHelpFile(fileName);
}

void ReleaseHelp()
{
    ProgramWideHelper().reset();
}

} // namespace Quarn
