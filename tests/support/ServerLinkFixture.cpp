/*
 * Runs the client's link code against a server double from a temporary program folder. The
 * constructor sets the folder, starts the server, installs an account and writes the settings
 * through Configure, which can be called again during a test. The environment variable, the link
 * environment and the program settings are process-wide, so the destructor resets them.
 */
#include "ServerLinkFixture.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/IProperty.h"
#include "link/LinkEnvironment.h"
#include "link/QuarnTransport.h"

#include <memory>
#include <stdexcept>

namespace Quarn {

namespace {
const QString QuarnServer = QStringLiteral("QuarnServer");
}

ServerLinkFixture::ServerLinkFixture(const LinkSettings &settings)
    : m_previousFolder(qgetenv("QUARN_PROGRAM_FOLDER"))
{
    if (!m_folder.isValid())
        throw std::runtime_error("no temporary program folder");
    qputenv("QUARN_PROGRAM_FOLDER", m_folder.path().toUtf8());
    // Started before Configure, which asks the server for its address when the settings name no
    // host.
    m_server.Start();
    UseAccount(UserName, Password);
    Configure(settings);
}

ServerLinkFixture::~ServerLinkFixture()
{
    UnloadHttpComms();
    m_server.Stop();
    LinkEnvironment::Reset();
    ApplicationSettings::ReleaseInstance();
    // qgetenv gives an empty value for an unset variable too, so an empty one is removed rather
    // than set to nothing.
    if (m_previousFolder.isEmpty())
        qunsetenv("QUARN_PROGRAM_FOLDER");
    else
        qputenv("QUARN_PROGRAM_FOLDER", m_previousFolder);
}

void ServerLinkFixture::Configure(const LinkSettings &settings)
{
    m_settings = settings;
    m_server.SetDeclarationRequired(!settings.withoutDeclaration);
    {
        IProperty file;
        file.SetProperty(QStringLiteral("QuarnHost"),
                         settings.host.isEmpty() ? m_server.Address() : settings.host,
                         QuarnServer);
        file.SetLongIntegerProperty(
            QStringLiteral("QuarnTimeOutSecs"), settings.timeOutSecs, QuarnServer);
        file.SetBooleanProperty(
            QStringLiteral("VerboseConnectionLogging"), settings.verbose, QuarnServer);
        // Character 7 opens the debug flags; character 8 asks for the copies,
        // character 9 leaves the declaration out.
        const QString debugMode = QStringLiteral("NNNNNN-")
                                  + QLatin1Char(settings.writeCopies ? 'Y' : 'N')
                                  + QLatin1Char(settings.withoutDeclaration ? 'Y' : 'N');
        // With writeCopies on and withoutDeclaration off the text is "NNNNNN-YN".
        file.SetProperty(QStringLiteral("DebugMode"), debugMode, QStringLiteral("System"));
        file.SetBooleanProperty(
            QStringLiteral("AutomateImport"), settings.automateImport, QStringLiteral("System"));
        if (file.HadError())
            throw std::runtime_error(file.GetLastErrorDesc().toStdString());
    }
    // These three modes belong to the running test and not to LinkSettings, so they are carried
    // over the Load.
    ApplicationSettings &program = ApplicationSettings::Instance();
    const bool testMode = program.RunInTestMode();
    const RunningMode runningMode = program.ProgramRunningMode();
    const bool automatic = program.IsInAutoExecuteMode();
    program.Load();
    program.SetRunInTestMode(testMode);
    program.SetProgramRunningMode(runningMode);
    program.SetIsInAutoExecuteMode(automatic);
}

// Saves the current time-out, then sets it to 0 when the first request reaches the server. From
// 30, m_timeOutSecs keeps 30 while m_settings drops to 0. A second call before RestoreTimeOut
// would save the 0 instead.
void ServerLinkFixture::TimeOutOnceReceived()
{
    m_timeOutSecs = m_settings.timeOutSecs;
    // Held by shared pointer because the lambda needs the connection that connect returns only
    // after the lambda is made.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        &m_server, &QuarnServerDouble::RequestReceived, &m_server, [this, connection] {
            QObject::disconnect(*connection);
            LinkSettings settings = m_settings;
            settings.timeOutSecs = 0;
            Configure(settings);
        });
}

// Needs an earlier TimeOutOnceReceived, which fills m_timeOutSecs.
void ServerLinkFixture::RestoreTimeOut()
{
    LinkSettings settings = m_settings;
    settings.timeOutSecs = m_timeOutSecs;
    Configure(settings);
}

// Gives the same name and password to both ends, the client's environment and the server double,
// so that they agree.
void ServerLinkFixture::UseAccount(const QString &userName, const QString &password)
{
    LinkEnvironment environment;
    environment.ClientVersionText = [] {
        return ClientVersion;
    };
    environment.LoadServerAccount = [userName, password] {
        return ServerAccountCredentials{userName, password};
    };
    LinkEnvironment::Install(environment);
    m_server.State().SetAccount(userName, password);
}

void ServerLinkFixture::UseStoredAccount()
{
    // LoadServerAccount is not set here, unlike in UseAccount, and the double's own account is
    // cleared.
    LinkEnvironment environment;
    environment.ClientVersionText = [] {
        return ClientVersion;
    };
    LinkEnvironment::Install(environment);
    m_server.State().ClearAccount();
}

} // namespace Quarn
